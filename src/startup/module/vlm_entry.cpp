// Accessors of store entries and the header fields they cache.
#include <string.h>

#include "kernel/base/kodsv.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"
#include "startup/module/vlm_int.h"

namespace {

enum : uint32_t { kTypeByte = 2, kChecksumOption = 23, kDepSection = 25, kFlags = 26 };
enum : uint8_t { kFlagNoInstall = 0x40, kFlagsInventory = 0x30 };
constexpr const char kUpdateModule[] = "::koupdate";

// Returns the entry's cached fields, reading them on first use. The values start as 0xFF and a
// zero date, and are replaced only as far as the image can be read, so a getter always has
// something to return.
const VlmCachedHeader& cachedHeader(VlmEntry* e) {
  VlmCachedHeader& h = e->header;
  if (h.valid) return h;
  VlmCachedHeader fresh{};
  fresh.type = 0xFF;
  fresh.version = 0xFF;
  fresh.revision = 0xFF;
  uint8_t info[12];
  // A type of MO_TYPE_NO_INFO ends the reading here, which leaves version and revision at 0xFF.
  if (VlmReadImage(e, &fresh.type, kTypeByte, 1) == 1 && fresh.type != MO_TYPE_NO_INFO) {
    const int32_t at = VlmGetSectionInfo(e, 0, 0);
    if (at >= 0 && VlmReadImage(e, info, static_cast<uint32_t>(at), sizeof info) == sizeof info) {
      fresh.version = info[0];
      fresh.revision = info[6];
      memcpy(fresh.mtime, info + 7, sizeof fresh.mtime);
    }
  }
  // Marked valid even after a failed read, so a damaged image is read once.
  fresh.valid = 1;
  // The result is built aside and stored in one assignment, because the section lookup above works
  // on the same entry.
  h = fresh;
  return h;
}

bool headerByte(VlmEntry* e, uint32_t offset, uint8_t* value) { return VlmReadImage(e, value, offset, 1) == 1; }

}  // namespace

extern "C" {

void* VlmEntryGetImage(VlmEntry* e) { return e ? e->image : nullptr; }
uint32_t VlmEntryGetSize(VlmEntry* e) { return e ? e->size : 0; }
// Memory type 241 is reported as 0, the same value a null entry gives. Code that must tell them
// apart has to look at memType itself.
uint32_t VlmEntryGetMemType(VlmEntry* e) {
  return !e || e->memType == VLM_MEM_PLAIN ? 0 : e->memType;
}
NvBlock* VlmEntryGetNvObject(VlmEntry* e) { return e ? e->nvBlock : nullptr; }
MoHandle* VlmEntryGetInstance(VlmEntry* e) { return e ? e->moHandle : nullptr; }
uint32_t VlmEntryGetSeqNo(VlmEntry* e) { return e ? e->seqNo : 0; }
uint16_t VlmEntryGetIndex(VlmEntry* e) { return e ? e->index : 0; }
uint8_t VlmEntryGetType(VlmEntry* e) { return e ? cachedHeader(e).type : 0xFF; }
uint8_t VlmEntryGetVersion(VlmEntry* e) { return e ? cachedHeader(e).version : 0xFF; }
uint8_t VlmEntryGetRevision(VlmEntry* e) { return e ? cachedHeader(e).revision : 0xFF; }
// Needed after the image bytes change; otherwise the getters go on returning the old type,
// version, revision and date.
void VlmEntryInvalidateHeader(VlmEntry* e) {
  if (e) e->header.valid = 0;
}

// The cachedHeader call in the condition also fills e->header.mtime, so it must come before the
// conversion.
bool VlmEntryGetMTime(VlmEntry* e, RtkRtcTime* time) {
  if (!e || !time || cachedHeader(e).type == MO_TYPE_NO_INFO) return false;
  DSV_pack2rtk(e->header.mtime, time);
  return true;
}

// 0 stands for a failed read as well as for no dependency section, the value moCreatePlan writes
// in that case.
uint8_t VlmEntryGetDepSection(VlmEntry* e) {
  uint8_t value = 0;
  return e && headerByte(e, kDepSection, &value) ? value : 0;
}

// Works only for types 17 and 22 with an image in memory. The array receives the addresses of
// sections 0, 4 and 6 in that order; one that cannot be read becomes null without failing the
// call.
void* VlmEntryGetInitInfo(VlmEntry* e, void* addresses[3]) {
  if (!e || !e->image || !addresses) return nullptr;
  const uint8_t type = VlmEntryGetType(e);
  if (type != 17 && type != 22) return nullptr;
  const uint8_t sections[3] = {0, 4, 6};
  for (int i = 0; i < 3; ++i) {
    void* at = nullptr;
    addresses[i] = MO_read(e->image, sections[i], 0, &at) == 0 ? at : nullptr;
  }
  return addresses;
}

// An unreadable flag byte does not block installation, and neither does a missing name.
// moCreatePlan sets the same 0x40 bit in the headers it prepares.
bool VlmEntryIsInstallable(VlmEntry* e) {
  if (!e) return false;
  uint8_t flags = 0;
  if (headerByte(e, kFlags, &flags) && (flags & kFlagNoInstall)) return false;
  const char* name = VlmEntryGetName(e);
  return !name || strcmp(name, kUpdateModule) != 0;
}

bool VlmEntryIsRealModule(VlmEntry* e) {
  return e && e->memType != VLM_MEM_PLAIN && VlmEntryGetType(e) != 137;
}

// Answers true in doubt: for a null entry, for an unreadable flag byte, or when either of the two
// bits is set.
bool VlmEntryTestFlags30(VlmEntry* e) {
  uint8_t flags = 0;
  return !e || !headerByte(e, kFlags, &flags) || (flags & kFlagsInventory) != 0;
}

// Returns a position counted from the image start, or -1. For a section from 100 to 152, offset 39
// gives 139 and the length is 52; offset 52, just past the end, is still accepted.
int32_t VlmGetSectionOffset(VlmEntry* e, uint32_t section, uint32_t offset, uint32_t* length) {
  if (length) *length = 0;
  uint8_t head[MO_HEADER_SIZE];
  if (!e || VlmReadImage(e, head, 0, sizeof head) != sizeof head || moGetWord(head) != MO_MAGIC) return -1;
  if (section >= head[13]) return -1;
  uint8_t words[8];
  // Reads the section's entry and the one after it. For the last section the second word is the
  // table's closing entry.
  if (VlmReadImage(e, words, MO_HEADER_SIZE + 4 * section, sizeof words) != sizeof words) return -1;
  const uint32_t total = moGetLong(head + 14);
  const uint32_t start = moGetLong(words);
  const uint32_t end = moGetLong(words + 4);
  if (end < start || end > total) return -1;
  // Set before the offset is checked, so a caller whose offset is too large still learns the
  // length.
  if (length) *length = end - start;
  if (offset > end - start) return -1;
  return static_cast<int32_t>(start + offset);
}

int32_t VlmGetSectionInfo(VlmEntry* e, uint32_t section, uint32_t offset) {
  return VlmGetSectionOffset(e, section, offset, nullptr);
}

}  // extern "C"
