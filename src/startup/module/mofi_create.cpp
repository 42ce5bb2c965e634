#include "kernel/rtk_memory.h"
#include "startup/module/mo_checksum.h"
#include "startup/module/mofi_int.h"
#include "startup/module/vlm_create_layout.h"

// The module is laid out in memory first, so the file receives it in one
// write with its checksums already right, and a failure anywhere leaves
// no file behind.
MoFiHandle* moFiCreate(const char* path, const char* name, const void* headerTemplate, const MoSectionPart* sections,
                       uint32_t mode, uint32_t flags) {
  MoCreatePlan plan;
  if (moCreatePlan(name, headerTemplate, sections, flags & (MOFI_CREATE_NO_DEPENDENCY), &plan) != 0) return nullptr;
  void* memory = nullptr;
  if (RtkAllocateMemory(plan.total, 0, &memory) != 0) return nullptr;
  auto* image = static_cast<uint8_t*>(memory);
  moCreateFill(plan, sections, image);
  if (flags & MOFI_CREATE_SET_DATES) moCreateSetDates(image);
  uint8_t ok = 0;
  MO_chk_checksum(image, 1, &ok);

  MoFiHandle* handle = moFiOpen(path, plan.total, mode);
  bool written = handle && moFiWrite(handle, image, 0, plan.total) == (int32_t)plan.total;
  RtkFreeMemory(memory);
  if (written && (mode == MOFI_MODE_HEADER || mode == MOFI_MODE_FULL))
    written = moCsFixAll(handle, moFiTransferRead, moFiTransferWrite) != 0;
  if (handle && !written) {
    moFiClose(handle);
    moFiRemovePath(path);
    return nullptr;
  }
  return handle;
}
