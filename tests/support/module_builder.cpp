/*
 * Builds a module image in one pass: lay out the offset table, extension and sections to learn the
 * sizes, fill a zeroed buffer, then seal it with checksums. Multi-byte numbers are big-endian.
 * sealModule can also be called alone to make an image consistent again after a test has edited
 * it.
 */
#include "support/module_builder.h"

#include <stdexcept>

namespace testsupport {

namespace {

// 127 words of data; with its 4-byte table word each block takes 512 bytes, which is why the block
// count can be regained from the total size as (total + 511) / 512.
constexpr uint32_t kBlock = 508;

uint32_t roundUp4(uint32_t n) { return (n + 3) / 4 * 4; }

uint32_t tableStartOf(const std::vector<uint8_t>& image) {
  const uint32_t total = readBE32(image.data() + 14);
  // Bit 0 of byte 23 marks an image without a block table, so its data runs to the end.
  if (image[23] & 1) return total;
  return total - 4 * ((total + 511) / 512);
}

std::vector<uint8_t> packName(const std::string& name) {
  static const std::string alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz_$";
  if (name.empty() || name.size() > 10) throw std::invalid_argument("packed name length");
  // The top 4 bits hold the length and ten 6-bit codes fill the other 60. The length is needed
  // because unused codes are 0, the same as the character "0". For "abc" the length 3 and code 36
  // for "a" make the first byte 0x39.
  uint64_t bits = (uint64_t)name.size() << 60;
  for (size_t i = 0; i < name.size(); ++i) {
    const size_t code = alphabet.find(name[i]);
    if (code == std::string::npos) throw std::invalid_argument("packed name character");
    bits |= (uint64_t)code << (54 - 6 * i);
  }
  std::vector<uint8_t> out(8);
  for (int i = 0; i < 8; ++i) out[i] = (uint8_t)(bits >> (56 - 8 * i));
  return out;
}

}  // namespace

// The casts come before the shifts so that a high first byte does not overflow a signed int.
uint32_t readBE32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

void writeBE32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = (uint8_t)(v >> (24 - 8 * i));
}

uint16_t builderHeaderChecksum(const uint8_t* header) {
  uint32_t sum = 0;
  for (int i = 0; i < 15; ++i) sum += (uint32_t)header[2 * i] << 8 | header[2 * i + 1];
  // The negated sum makes all 16 header words add up to 0 modulo 0x10000: a sum of 0x12345 gives
  // 0xDCBB.
  return (uint16_t)(0x10000u - (sum & 0xFFFFu));
}

uint32_t builderBlockChecksum(const std::vector<uint8_t>& image, uint32_t block) {
  const uint32_t table = tableStartOf(image);
  uint32_t sum = 0;
  for (uint32_t w = 0; w < 127; ++w) {
    const uint32_t at = block * kBlock + 4 * w;
    // The last block may be short; the table's own words are never summed.
    if (at + 4 > table) break;
    sum += readBE32(image.data() + at);
  }
  return ~sum + 1;
}

void sealModule(std::vector<uint8_t>& image) {
  // The header checksum goes in first because bytes 30 and 31 belong to block 0, whose sum would
  // otherwise be stale.
  const uint16_t h = builderHeaderChecksum(image.data());
  image[30] = (uint8_t)(h >> 8);
  image[31] = (uint8_t)h;
  if (image[23] & 1) return;
  const uint32_t total = readBE32(image.data() + 14);
  const uint32_t blocks = (total + 511) / 512;
  const uint32_t table = total - 4 * blocks;
  for (uint32_t b = 0; b < blocks; ++b) writeBE32(image.data() + table + 4 * b, builderBlockChecksum(image, b));
}

BuiltModule buildModule(const ModuleDesc& desc) {
  const uint32_t count = (uint32_t)desc.sections.size();
  // 32 header bytes plus count + 1 offset words: two sections end the table at 44.
  const uint32_t tableEnd = 36 + 4 * count;

  std::string ext;
  if (desc.longName || desc.scope || desc.extensionXml) {
    // A packed name leaves this part empty, but its terminator is still written so that the XML
    // follows the first NUL.
    ext = desc.longName ? desc.name : std::string();
    ext.push_back('\0');
    if (desc.extensionXml) {
      ext += *desc.extensionXml;
    } else if (desc.scope) {
      ext += "<VlModul Version=\"1.0\">\n\t<HeaderExt Scope=\"" + *desc.scope + "\" />\n</VlModul>";
    }
    ext.push_back('\0');
    ext.resize(roundUp4((uint32_t)ext.size()), '\0');
    // An area of exactly 36 bytes would read as no extension at all.
    if (ext.size() == 36) ext.resize(40, '\0');
  }

  BuiltModule out;
  uint32_t at = tableEnd + (uint32_t)ext.size();
  for (const auto& s : desc.sections) {
    out.sectionStart.push_back(at);
    at += roundUp4((uint32_t)s.size());
  }
  // The extra last entry gives the end of the final section, padding included.
  out.sectionStart.push_back(at);
  const uint32_t dataEnd = at;
  // For one 600-byte section and no extension, dataEnd is 640, which needs 2 blocks and gives a
  // total of 648.
  const uint32_t total = desc.blockTable ? dataEnd + 4 * ((dataEnd + kBlock - 1) / kBlock) : dataEnd;
  out.tableStart = desc.blockTable ? dataEnd : total;

  std::vector<uint8_t>& img = out.bytes;
  img.assign(total, 0);
  img[0] = 0x2B;
  img[1] = 0x97;
  img[2] = desc.type;
  img[3] = desc.attributes;
  if (desc.longName) {
    // No packed name can start like this, as its top 4 bits are a length of at most 10.
    img[4] = 0xBF;
    // This is the position of the last offset word, 4 bytes before the extension.
    writeBE32(&img[8], tableEnd - 4);
  } else {
    const auto packed = packName(desc.name);
    std::copy(packed.begin(), packed.end(), img.begin() + 4);
  }
  img[13] = (uint8_t)count;
  writeBE32(&img[14], total);
  img[23] = desc.blockTable ? 0 : 1;
  for (uint32_t i = 0; i <= count; ++i) writeBE32(&img[32 + 4 * i], out.sectionStart[i]);
  std::copy(ext.begin(), ext.end(), img.begin() + tableEnd);
  for (uint32_t i = 0; i < count; ++i)
    std::copy(desc.sections[i].begin(), desc.sections[i].end(), img.begin() + out.sectionStart[i]);
  // Comes last, since the checksums cover everything written above.
  sealModule(img);
  return out;
}

}  // namespace testsupport
