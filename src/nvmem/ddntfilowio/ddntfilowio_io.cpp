/*
 * Closes handles, reads and writes open files and dispatches device controls by their code. Each
 * function first checks the handle's kind; reading and writing also refuse directories and device
 * handles, which have no descriptor.
 */
#include "kernel/base/kmalloc.h"
#include "kernel/rtk_lock.h"
#include "nvmem/ddntfilowio/ddntfilowio_int.h"

DmStatus fiClose(DmContext openContext) {
  auto* handle = reinterpret_cast<FiHandle*>(openContext);
  if (handle == nullptr || (handle->kind != FI_KIND_FILE && handle->kind != FI_KIND_DIR)) return FI_E_HANDLE_KIND;
  DmStatus status = 0;
  // A failed close only sets the status. The handle is released regardless, so the caller must not
  // use it again after an error.
  if (handle->kind == FI_KIND_FILE && handle->fd >= 0 && hostFdClose(handle->fd) != HostFileError::ok) {
    status = FI_E_CLOSE;
  }
  // Must precede the free, so that a copy request naming this handle no longer finds it.
  fiHandleUnregister(handle);
  FiInstance* instance = handle->instance;
  RtkEnterCriticalSection(instance->lock);
  kolistDelete(&handle->node);
  RtkLeaveCriticalSection(instance->lock);
  kofree(handle);
  return status;
}

DmStatus fiRead(DmContext openContext, void* buffer, uint32_t length, uint32_t* count) {
  auto* handle = reinterpret_cast<FiHandle*>(openContext);
  if (handle == nullptr || (handle->kind != FI_KIND_FILE && handle->kind != FI_KIND_DIR)) return FI_E_HANDLE_KIND;
  if (handle->kind == FI_KIND_DIR || handle->fd < 0) return FI_E_NO_FILE;
  uint32_t got = 0;
  // A null buffer is accepted only together with a zero length.
  if (buffer == nullptr && length != 0) return FI_E_ACCESS;
  if (hostFdRead(handle->fd, buffer, length, &got) != HostFileError::ok) return FI_E_ACCESS;
  if (count != nullptr) *count = got;
  return 0;
}

DmStatus fiWrite(DmContext openContext, const void* data, uint32_t length, uint32_t* count) {
  auto* handle = reinterpret_cast<FiHandle*>(openContext);
  if (handle == nullptr || (handle->kind != FI_KIND_FILE && handle->kind != FI_KIND_DIR)) return FI_E_HANDLE_KIND;
  if (handle->kind == FI_KIND_DIR || handle->fd < 0) return FI_E_NO_FILE;
  if (data == nullptr && length != 0) return FI_E_ACCESS;
  uint32_t put = 0;
  static constexpr FiErrorMap kMap = {FI_E_WRITE, FI_E_ACCESS, FI_E_WRITE, FI_E_WRITE,
                                      FI_E_WRITE, FI_E_NO_SPACE, FI_E_WRITE, FI_E_WRITE};
  // The count is stored only after success; on an error the caller's variable keeps its value.
  if (DmStatus status = fiStatus(handle->path, hostFdWrite(handle->fd, data, length, &put), kMap); status != 0) {
    return status;
  }
  if (count != nullptr) *count = put;
  return 0;
}

DmStatus fiIoctl(DmContext openContext, uint32_t code, const void* in, uint32_t inLength, void* out,
                 uint32_t outLength, uint32_t* count) {
  auto* handle = reinterpret_cast<FiHandle*>(openContext);
  if (handle == nullptr || (handle->kind != FI_KIND_FILE && handle->kind != FI_KIND_DIR)) return FI_E_HANDLE_KIND;
  // The range check guards the table access: 0x1201 takes slot 0 and 0x1218 slot 23, so
  // kFiControls needs 24 entries in code order.
  if (code < kFiControlFirst || code > kFiControlLast) return FI_E_NOT_SUPPORTED;
  // Cleared up front, so controls that fail or return no data leave a count of 0.
  if (count != nullptr) *count = 0;
  return handle->instance->controls[code - kFiControlFirst](handle, in, inLength, out, outLength, count);
}
