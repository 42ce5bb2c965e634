#pragma once
// Writes module images from a small description for the tests. Layout and
// checksum rules are written out here a second time from the format, on
// purpose apart from the code under test, so that a bug in one shows up as
// a disagreement with the other.
#include <stdint.h>

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct ModuleDesc {
  uint8_t type = 17;
  // Packed when `longName` is false (1-10 letters, digits, "_", "$").
  std::string name = "Prog1";
  bool longName = false;
  // With a scope the extension carries the scope XML.
  std::optional<std::string> scope;
  // Replaces the scope XML (for damaged or foreign extensions).
  std::optional<std::string> extensionXml;
  std::vector<std::vector<uint8_t>> sections;
  bool blockTable = true;
  uint8_t attributes = 0;
};

struct BuiltModule {
  std::vector<uint8_t> bytes;
  std::vector<uint32_t> sectionStart;  // N + 1 words as in the offset table
  uint32_t tableStart = 0;             // start of the block checksum table
};

BuiltModule buildModule(const ModuleDesc& desc);

// Recomputes the header checksum and, unless header byte 23 bit 0 is set,
// every block checksum of the image in place.
void sealModule(std::vector<uint8_t>& image);

// The header checksum word and one block's table word by the builder's
// own reading of the rules.
uint16_t builderHeaderChecksum(const uint8_t* header);
uint32_t builderBlockChecksum(const std::vector<uint8_t>& image, uint32_t block);

uint32_t readBE32(const uint8_t* p);
void writeBE32(uint8_t* p, uint32_t v);

}  // namespace testsupport
