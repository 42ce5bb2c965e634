/*
 * Builds a module image in module memory and makes it permanent. VlmCreateModule plans the layout,
 * allocates, fills, seals and flushes; CreateVlmModule and CopyVlmModule only prepare its
 * arguments. On success the caller gets the image address, on failure a status and a null `image`.
 */
#include "startup/module/vlm_create.h"

#include <string.h>

#include "startup/module/mo_checksum.h"
#include "startup/module/mo_handle.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"
#include "startup/module/scp.h"
#include "startup/module/vlm.h"

namespace {

constexpr uint16_t kNoNvBlock = 27051;
constexpr uint32_t kMaxSections = 255;

}  // namespace

uint16_t VlmCreateModule(const char* name, const char* fileName, const void* headerTemplate,
                         const MoSectionPart* sections, uint32_t memType, uint32_t flags, void** image) {
  if (image) *image = nullptr;
  MoCreatePlan plan;
  if (uint16_t status = moCreatePlan(name, headerTemplate, sections, flags, &plan)) return status;
  const char* memoryName = (flags & MO_CREATE_FILE_NAME) ? fileName : nullptr;
  void* address = nullptr;
  if (uint16_t status = VlmAllocEntry(plan.header[2], memType, plan.total, memoryName, &address)) return status;
  auto* bytes = static_cast<uint8_t*>(address);
  memset(bytes, 0, plan.total);
  moCreateFill(plan, sections, bytes);
  if (flags & MO_CREATE_SET_DATES) moCreateSetDates(bytes);
  uint8_t ok = 0;
  // The sums are rebuilt after the dates, which change the bytes, and before the flush, which
  // refuses an image with wrong sums.
  MO_chk_checksum(bytes, 1, &ok);
  const uint16_t status = VlmFlushSyncModuleMemory(address);
  // Plain memory has no NV block to flush to, so this one status counts as success there; for
  // other memory types it fails and the entry is freed.
  if (status != 0 && !(status == kNoNvBlock && memType == VLM_MEM_PLAIN)) {
    VlmFreeModuleMemory(address);
    return status;
  }
  if (image) *image = address;
  return 0;
}

uint16_t CreateVlmModule(const char* name, const void* headerTemplate, const MoSectionPart* sections,
                         uint32_t memType, uint32_t flags, void** image) {
  return VlmCreateModule(name, nullptr, headerTemplate, sections, memType, flags, image);
}

uint16_t CopyVlmModule(const void* source, const char* newName, uint32_t memType, uint32_t flags, void** image) {
  if (image) *image = nullptr;
  const auto* src = static_cast<const uint8_t*>(source);
  // The size comes from the image's own header, so the caller must pass a pointer to a complete
  // image.
  if (!src || MO_chk_image(src, moGetLong(src + 14)) != 0) return VLM_E_COPY;
  char installedName[SCP_FQ_NAME_BYTES];
  const char* name = newName;
  if (!name) {
    // Without a new name the source must be the image of an installed module in the store, because
    // the name is taken from its handle.
    VlmEntry* entry = VlmListFindByImage(source);
    MoHandle* handle = entry ? VlmEntryGetInstance(entry) : nullptr;
    name = handle ? moGetName(handle, installedName, sizeof installedName) : nullptr;
    if (!name) return VLM_E_COPY;
  }
  uint8_t header[MO_HEADER_SIZE];
  memcpy(header, src, sizeof header);
  // The two ROM types keep the block table even when the flag asks to drop it.
  const bool noTable = (flags & MO_CREATE_NO_BLOCK_TABLE) && memType != VLM_MEM_SYSROM && memType != VLM_MEM_USERROM;
  header[3] = noTable ? 1 : 3;
  header[23] = noTable ? MO_OPT_NO_BLOCK_TABLE : 0;
  // header[13] is one byte, so 255 entries hold any section count.
  MoSectionPart parts[kMaxSections];
  for (uint32_t i = 0; i < header[13]; ++i) {
    const uint32_t start = moGetLong(src + 32 + 4 * i);
    // The parts point into the source, not at copies, so it must stay in place until the call
    // returns. Starts of 0x60 and 0x90 give a length of 0x30.
    parts[i] = {src + start, moGetLong(src + 36 + 4 * i) - start};
  }
  return VlmCreateModule(name, (flags & MO_CREATE_FILE_NAME) ? newName : nullptr, header, parts, memType,
                         flags | MO_CREATE_NO_DEPENDENCY, image);
}
