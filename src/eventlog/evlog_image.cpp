/*
 * Builds the pieces from which a logbook module is made and, in the other direction, finds the
 * control block and ring inside a finished module image. For building, the information text is
 * generated first, then the fixed header and descriptor bytes are filled in and the section table
 * is pointed at them. For opening, the image must pass type, structure and length checks before
 * any pointer is handed out.
 */
#include "eventlog/evlog_image.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kernel/base/kovlstr.h"
#include "kernel/base/koxml_writer.h"
#include "kernel/sysstate.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"
#include "startup/module/mo_version.h"

namespace {

constexpr uint32_t kSections = 4;
constexpr uint32_t kVersionTextMax = 32;

void* xmlAlloc(uint32_t size) { return std::malloc(size); }
void xmlFree(void* memory) { std::free(memory); }

// One empty element with its Type and Value attributes.
void entry(koxmlWriter* w, const char* name, const char* type, const char* value) {
  // Attributes are written ahead of the tag they belong to, as with the ID before each Group
  // below; swapping the calls would put them on the wrong element.
  koxmlWrAttrText(w, "Type", type);
  koxmlWrAttrText(w, "Value", value);
  koxmlWrTag(w, name, nullptr, nullptr);
}

bool infoText(uint32_t ringSize, std::string* out) {
  char version[kVersionTextMax + 1] = {};
  bootGetSysSwVersion(version, sizeof version);
  unsigned family = 0, type = 0;
  // Without a system state block both CPU numbers stay 0 and the text is still built.
  void** anchor = GetRpsAnchorAddress(0);
  if (anchor && *anchor) {
    const auto* block = static_cast<const SysStateBlock*>(*anchor);
    family = block->cpuFamily;
    type = block->cpuModno;
  }
  char familyText[12], typeText[12], dataVersion[16], sizeText[12];
  std::snprintf(familyText, sizeof familyText, "%u", family);
  std::snprintf(typeText, sizeof typeText, "%u", type);
  std::snprintf(dataVersion, sizeof dataVersion, "V%1d.%1d%1d.%1d", 1, 0, 2, 0);
  std::snprintf(sizeText, sizeof sizeText, "%lu", static_cast<unsigned long>(ringSize));

  koxmlWriter* w = nullptr;
  if (koxmlWrDocBegin(xmlAlloc, xmlFree, &w) != 0) return false;
  koxmlWrTagBegin(w, "InfoSection", nullptr, nullptr);
  koxmlWrAttrText(w, "ID", "Environment");
  koxmlWrTagBegin(w, "Group", nullptr, nullptr);
  entry(w, "Kovara", "STRING", version);
  entry(w, "CpuFamily", "UDINT", familyText);
  entry(w, "CpuType", "UDINT", typeText);
  entry(w, "Endianness", "STRING", "little");
  entry(w, "Architecture", "STRING", "i386");
  koxmlWrTagEnd(w, "Group");
  koxmlWrAttrText(w, "ID", "Logdata");
  koxmlWrTagBegin(w, "Group", nullptr, nullptr);
  entry(w, "Version", "STRING", dataVersion);
  entry(w, "StorageSize", "UDINT", sizeText);
  koxmlWrTagEnd(w, "Group");
  koxmlWrTagEnd(w, "InfoSection");
  char* text = nullptr;
  uint32_t length = 0;
  if (koxmlWrDocEnd(w, &text, &length) != 0 || !text) return false;
  out->assign(text, length);
  // The zero becomes part of the string's size, so the length of section 3 includes it.
  out->push_back('\0');
  xmlFree(text);
  return true;
}

}  // namespace

// The section table points into the caller's structure and its info string, so the structure must
// not be copied, moved or changed while the table is in use. If the text cannot be built, the
// header, descriptor and sections are left untouched.
bool evlogModuleParts(uint32_t ringSize, EvlogModuleParts* parts) {
  if (!infoText(ringSize, &parts->info)) return false;
  std::memset(parts->header, 0, sizeof parts->header);
  parts->header[2] = EVLOG_MODULE_TYPE;
  parts->header[3] = 1;
  parts->header[13] = kSections;
  parts->header[23] = MO_OPT_NO_BLOCK_TABLE;
  std::memset(parts->descriptor, 0, sizeof parts->descriptor);
  parts->descriptor[0] = 16;
  parts->descriptor[6] = 32;
  conv_asc2vlstr("EvLogSys", parts->descriptor + 12);
  // The packed name takes bytes 12 to 19, and its copy fills 20 to 27, the end of the descriptor.
  std::memcpy(parts->descriptor + 20, parts->descriptor + 12, 8);
  parts->sections[0] = {parts->descriptor, sizeof parts->descriptor};
  // No data is given for the control block, so its DataSize must be set to the ring size before
  // evlogImageSections will accept the module.
  parts->sections[1] = {nullptr, sizeof(EventLogControl)};
  parts->sections[2] = {nullptr, ringSize};
  parts->sections[3] = {parts->info.data(), static_cast<uint32_t>(parts->info.size())};
  return true;
}

bool evlogImageSections(void* image, EventLogControl** control, uint8_t** ring) {
  const auto* p = static_cast<const uint8_t*>(image);
  uint32_t controlLength = 0, ringLength = 0;
  void* c = nullptr;
  void* r = nullptr;
  if (!image || p[2] != EVLOG_MODULE_TYPE) return false;
  // The length passed here comes from the image's own header, so the caller must already have
  // compared it with the real size, as evlogOpenImage does.
  if (MO_chk_image(image, moGetLong(p + 14)) != 0 || MO_section_lng(image, 1, &controlLength) != 0 ||
      MO_section_lng(image, 2, &ringLength) != 0 || controlLength != sizeof(EventLogControl) ||
      MO_read(image, 1, 0, &c) != 0 || MO_read(image, 2, 0, &r) != 0)
    return false;
  EventLogControl copy;
  std::memcpy(&copy, c, sizeof copy);
  // Ring walks take DataSize as the end of the ring; a value larger than the section would lead
  // them past it.
  if (copy.DataSize != ringLength) return false;
  *control = static_cast<EventLogControl*>(c);
  *ring = static_cast<uint8_t*>(r);
  return true;
}
