// Start-up loading of the module blocks of one memory type.
#include <string.h>
#include <strings.h>

#include "startup/module/mo_checksum.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"
#include "startup/module/mofi_names.h"
#include "startup/module/vlm_int.h"

namespace {

enum : uint8_t { kFlagOnDemand = 0x80 };

// Removed means the block was deleted and does not count as an error. Refused leaves the block in
// NV, and the load goes on but answers an error. Failed stops the load.
enum class Outcome { Taken, Removed, Refused, Failed };

bool isModuleFileName(const char* name) {
  const size_t n = strlen(name), ext = strlen(MOFI_EXTENSION);
  // The strict comparison turns down a name that is nothing but the extension, and keeps the
  // subtraction from pointing before the name.
  return n > ext && strcasecmp(name + n - ext, MOFI_EXTENSION) == 0;
}

// The header, read from the device, and the checks that can be made
// without the whole image: a block whose device holds fewer bytes than its
// header claims would otherwise be read past its end.
Outcome checkHeader(NvBlock* block, uint8_t* head) {
  const int32_t got = NvRead(block, head, 0, MO_HEADER_SIZE, 1);
  // A read error says nothing about the contents, so the block is kept; a readable block that is
  // too short or lacks the magic is removed.
  if (got < 0) return Outcome::Refused;
  if (got < static_cast<int32_t>(MO_HEADER_SIZE) || moGetWord(head) != MO_MAGIC) return Outcome::Removed;
  const uint32_t total = moGetLong(head + 14);
  uint8_t last = 0;
  // The byte at total - 1 shows that the device holds the whole claimed length. The minimum is
  // tested first, because a total of 0 would wrap that offset to 0xFFFFFFFF.
  if (MO_hdr_checksum(head) != moGetWord(head + 30) || total < MO_HEADER_SIZE ||
      NvRead(block, &last, total - 1, 1, 1) != 1)
    return Outcome::Refused;
  return Outcome::Taken;
}

Outcome loadBlock(NvBlock* block, const char* fileName, uint32_t memType) {
  uint8_t head[MO_HEADER_SIZE];
  const Outcome header = checkHeader(block, head);
  if (header == Outcome::Removed) NvRemove(block);
  if (header != Outcome::Taken) return header;
  const uint32_t total = moGetLong(head + 14);
  const uint32_t seqNo = VlmStripPrefix(fileName);
  // Each failure after this point undoes it with NvReleaseByName; success keeps it.
  if (NvGet(fileName, nullptr, nullptr, nullptr) != 0) return Outcome::Failed;
  NvSetBlockSize(block, total);
  void* image = nullptr;
  // An on-demand module is inserted with a null image and without the full check;
  // VlmGetImageFromNv makes that check when it reads the image.
  if (!(head[26] & kFlagOnDemand)) {
    if (!(image = NvReadBlockFromDevice(block))) {
      NvReleaseByName(fileName);
      return Outcome::Failed;
    }
    if (vlmCheckImage(image, total) != 0) {
      // Damaged, but it may be all there is of the module: left in NV.
      NvDetachData(block);
      NvReleaseByName(fileName);
      return Outcome::Refused;
    }
  }
  // vlmReadFQName needs an entry, and none exists before the insert. With a null image this
  // temporary one is read through nvBlock.
  VlmEntry probe{};
  probe.nvBlock = block;
  probe.image = static_cast<uint8_t*>(image);
  probe.memType = memType;
  probe.size = total;
  char name[VLM_NAME_BYTES];
  const bool named = vlmReadFQName(&probe, name);
  if (!vlmInsert(block, image, memType, total, named ? name : nullptr, seqNo, true)) {
    if (image) NvDetachData(block);
    NvReleaseByName(fileName);
    return Outcome::Failed;
  }
  return Outcome::Taken;
}

}  // namespace

extern "C" {

uint16_t VlmLoadFromNv(uint32_t memType, uint32_t prefixKind) {
  if (!g_vlm.ready) return VLM_E_FAILED;
  uint16_t result = 0;
  NvLock();
  for (NvBlock* block = NvGetFirst(); block;) {
    // Fetched before loadBlock, which may remove the current block.
    NvBlock* next = NvGetNext(block);
    char fileName[NV_NAME_SIZE];
    NvGetName(block, fileName, sizeof fileName);
    if (NvGetMemoryType(block) == memType && isModuleFileName(fileName) &&
        (prefixKind == VLM_PREFIX_ALL || VlmFileNamePrefixKind(fileName) == prefixKind)) {
      const Outcome outcome = loadBlock(block, fileName, memType);
      if (outcome == Outcome::Failed) {
        result = VLM_E_FAILED;
        break;
      }
      if (outcome == Outcome::Refused) result = VLM_E_FAILED;
    }
    block = next;
  }
  NvUnlock();
  NvClearMemory(memType);
  return result;
}

uint16_t VlmLoadFromNvAll(uint32_t memType) { return VlmLoadFromNv(memType, VLM_PREFIX_ALL); }

}  // extern "C"
