#include "eventlog/evlog_image.h"

#include <cstdio>
#include <cstring>

#include "kernel/base/kovlstr.h"
#include "startup/module/mo_checksum.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"

namespace {

constexpr uint32_t kSections = 4;
constexpr uint32_t kTableEnd = MO_HEADER_SIZE + 4 * (kSections + 1);
constexpr uint32_t kDescriptorSize = 28;
constexpr uint32_t kInfoMax = 640;

uint32_t infoText(char* out, uint32_t size, uint32_t ringSize) {
  int n = std::snprintf(out, size,
                        "<InfoSection><Group ID=\"Environment\">"
                        "<Kovara Type=\"STRING\" Value=\"\"/>"
                        "<CpuFamily Type=\"UDINT\" Value=\"0\"/>"
                        "<CpuType Type=\"UDINT\" Value=\"0\"/>"
                        "<Endianness Type=\"STRING\" Value=\"little\"/>"
                        "<Architecture Type=\"STRING\" Value=\"i386\"/></Group>"
                        "<Group ID=\"Logdata\"><Version Type=\"STRING\" Value=\"V%1d.%1d%1d.%1d\"/>"
                        "<StorageSize Type=\"UDINT\" Value=\"%lu\"/></Group></InfoSection>",
                        1, 0, 2, 0, static_cast<unsigned long>(ringSize));
  return n < 0 ? 0 : static_cast<uint32_t>(n) + 1;
}

// The long name sits after the offset table, zero-terminated and padded
// so that the sections start on a 4-byte boundary.
uint32_t nameArea(const char* name) { return (static_cast<uint32_t>(std::strlen(name)) + 1 + 3) & ~3u; }

}  // namespace

extern "C" {

uint32_t evlogImageLength(const char* name, uint32_t ringSize) {
  char info[kInfoMax];
  return kTableEnd + nameArea(name) + kDescriptorSize + sizeof(EventLogControl) + ringSize +
         infoText(info, sizeof info, ringSize);
}

void evlogImageBuild(void* image, const char* name, uint32_t ringSize, int16_t timeZone) {
  auto* p = static_cast<uint8_t*>(image);
  char info[kInfoMax];
  uint32_t infoLength = infoText(info, sizeof info, ringSize);
  uint32_t start[kSections + 1];
  start[0] = kTableEnd + nameArea(name);
  start[1] = start[0] + kDescriptorSize;
  start[2] = start[1] + sizeof(EventLogControl);
  start[3] = start[2] + ringSize;
  start[4] = start[3] + infoLength;
  p[0] = MO_MAGIC >> 8;
  p[1] = MO_MAGIC & 0xFF;
  p[2] = EVLOG_MODULE_TYPE;
  p[3] = 1;
  // Long name reference: the mark, then in bytes 9-11 the offset (counted
  // from byte 4) of the name that follows the offset table. Every reader
  // of module names looks there; anywhere else the name reads as garbage.
  p[4] = MO_LONG_NAME_MARK;
  uint32_t nameOffset = kTableEnd - 4;
  p[9] = static_cast<uint8_t>(nameOffset >> 16);
  p[10] = static_cast<uint8_t>(nameOffset >> 8);
  p[11] = static_cast<uint8_t>(nameOffset);
  p[13] = kSections;
  moPutLong(p + 14, start[kSections]);
  p[23] = MO_OPT_NO_BLOCK_TABLE;
  for (uint32_t i = 0; i <= kSections; ++i) moPutLong(p + MO_HEADER_SIZE + 4 * i, start[i]);
  std::memcpy(p + kTableEnd, name, std::strlen(name));
  uint8_t* d = p + start[0];
  d[0] = 16;
  d[6] = 32;
  conv_asc2vlstr("EvLogSys", d + 12);
  std::memcpy(d + 20, d + 12, 8);
  EventLogControl control;
  evlogControlInit(&control, ringSize, timeZone, 0);
  std::memcpy(p + start[1], &control, sizeof control);
  std::memcpy(p + start[3], info, infoLength);
  uint16_t sum = MO_hdr_checksum(p);
  p[30] = static_cast<uint8_t>(sum >> 8);
  p[31] = static_cast<uint8_t>(sum);
}

bool evlogImageSections(void* image, EventLogControl** control, uint8_t** ring) {
  const auto* p = static_cast<const uint8_t*>(image);
  uint32_t total = 0, controlLength = 0, ringLength = 0;
  void* c = nullptr;
  void* r = nullptr;
  if (!image || p[2] != EVLOG_MODULE_TYPE) return false;
  total = moGetLong(p + 14);
  if (MO_chk_image(image, total) != 0 || MO_section_lng(image, 1, &controlLength) != 0 ||
      MO_section_lng(image, 2, &ringLength) != 0 || controlLength != sizeof(EventLogControl) ||
      MO_read(image, 1, 0, &c) != 0 || MO_read(image, 2, 0, &r) != 0)
    return false;
  EventLogControl copy;
  std::memcpy(&copy, c, sizeof copy);
  if (copy.DataSize != ringLength) return false;
  *control = static_cast<EventLogControl*>(c);
  *ring = static_cast<uint8_t*>(r);
  return true;
}

}  // extern "C"
