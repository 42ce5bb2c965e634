/*
 * Installs the host-file driver in the device manager and looks after the life of its instances.
 * Installation hands over a function table; fiInit then builds an instance from the parameter
 * text, and fiOpen hangs handles on its list. fiShutdown closes and frees the handles still there,
 * then lets fiDeinit delete the lock and the memory. The magic number marks a usable instance and
 * is checked by the functions that receive one from the manager.
 */
#include <cctype>
#include <cstring>
#include <new>

#include "dd_io/dm_param.h"
#include "kernel/base/kmalloc.h"
#include "kernel/base/kopath_dirs.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_time_shared.h"
#include "nvmem/ddntfilowio/ddntfilowio_int.h"

DmStatus fiOpen(DmContext instanceContext, const void* argument, DmContext* openContext);
DmStatus fiClose(DmContext openContext);
DmStatus fiRead(DmContext openContext, void* buffer, uint32_t length, uint32_t* count);
DmStatus fiWrite(DmContext openContext, const void* data, uint32_t length, uint32_t* count);
DmStatus fiIoctl(DmContext openContext, uint32_t code, const void* in, uint32_t inLength, void* out,
                 uint32_t outLength, uint32_t* count);

namespace {

constexpr int32_t kPhaseInstall = -5;

// A relative base names a directory below the instance's base directory,
// which the loader left in the instance's shared memory.
bool prefixInstanceBase(char* base, uint32_t size) {
  if (base[0] == '/') return true;
  const auto* shared = reinterpret_cast<const char*>(RtkGetTimeShared());
  if (shared == nullptr) return true;
  const char* instanceBase = shared + RTK_TIME_SHARED_BASE_DIR_OFFSET;
  // The field may be filled to its last byte without a terminator, hence the bounded length.
  size_t instanceLength = strnlen(instanceBase, RTK_TIME_SHARED_BASE_DIR_SIZE);
  if (instanceLength == 0) return true;
  if (instanceLength >= kFiPathMax) return false;
  char joined[2 * kFiPathMax + 2];
  bool slash = instanceBase[instanceLength - 1] == '/' || instanceBase[instanceLength - 1] == '\\';
  std::memcpy(joined, instanceBase, instanceLength);
  if (!slash) joined[instanceLength++] = '/';
  size_t baseLength = std::strlen(base);
  // instanceLength now includes an added slash. "/data/a" and "nv" give 8 + 2 = 10 characters, and
  // the comparison keeps one more byte for the terminator.
  if (instanceLength + baseLength >= size) return false;
  std::memcpy(joined + instanceLength, base, baseLength + 1);
  std::memcpy(base, joined, instanceLength + baseLength + 1);
  return true;
}

DmStatus prepareBase(FiInstance* instance, const char* parameters) {
  char* base = instance->baseBuffer;
  constexpr uint32_t size = sizeof instance->baseBuffer;
  base[0] = '\0';
  ParseQuotedStrParameter(parameters, "DEVICE", base, size);
  if (base[0] == '\0') return FI_E_NOT_AVAILABLE;
  if (std::strlen(base) >= kFiPathMax) return FI_E_INIT;
  // fiCtlCopyFile compares base directories exactly, so "c:" and "C:" must lead to the same text.
  if (base[1] == ':') base[0] = char(std::toupper(static_cast<unsigned char>(base[0])));
  // Logical names are resolved before the separators are unified, so that backslashes in the
  // resolved text are turned as well.
  koPathResolveLogical(base, size);
  for (char* p = base; *p != '\0'; ++p) {
    if (*p == '\\') *p = '/';
  }
  if (!prefixInstanceBase(base, size)) return FI_E_INIT;
  size_t length = std::strlen(base);
  // The closing "/" lets a full path be formed by simply appending the relative one.
  if (base[length - 1] != '/') {
    base[length++] = '/';
    base[length] = '\0';
  }
  if (length >= kFiPathMax) return FI_E_INIT;
  instance->baseDir = base;
  instance->baseLength = uint32_t(length);
  return 0;
}

DmStatus fiInit(const char* parameters, DmContext* instanceContext) {
  if (instanceContext == nullptr) return FI_E_INIT;
  auto* instance = static_cast<FiInstance*>(kmalloc(sizeof(FiInstance)));
  if (instance == nullptr) return FI_E_INIT;
  std::memset(instance, 0, sizeof *instance);
  DmStatus status = prepareBase(instance, parameters);
  // The lock comes last among the steps that can fail, so the error path has only the memory to
  // release.
  if (status == 0 && RtkCreateCriticalSection(nullptr, &instance->lock) != RTK_OK) status = FI_E_INIT;
  if (status != 0) {
    kofree(instance);
    return status;
  }
  // When set, this replaces the MODE item of every later fiOpen on the instance.
  ParseStrParameter(parameters, "CREATEMODE", instance->createMode, sizeof instance->createMode);
  instance->restrictedAccess = ParseNumParameter(parameters, "RESTRICTED_ACCESS", 1) != 0 ? 1 : 0;
  kolistHeadInit(&instance->handles);
  instance->controls = kFiControls;
  // Set once the other fields are ready, since fiOpen takes the magic as proof of a complete
  // instance.
  instance->magic = kFiMagic;
  *instanceContext = reinterpret_cast<DmContext>(instance);
  return 0;
}

DmStatus fiDeinit(DmContext instanceContext) {
  auto* instance = reinterpret_cast<FiInstance*>(instanceContext);
  if (instance == nullptr || instance->magic != kFiMagic) return FI_E_INSTANCE;
  // If the lock can't be deleted, the instance keeps its memory and magic. Handles are not looked
  // at here; fiShutdown empties the list beforehand.
  if (RtkDeleteCriticalSection(instance->lock) != RTK_OK) return FI_E_INSTANCE;
  instance->magic = 0;
  kofree(instance);
  return 0;
}

DmStatus fiShutdown(DmContext instanceContext, uint32_t) {
  auto* instance = reinterpret_cast<FiInstance*>(instanceContext);
  if (instance == nullptr || instance->magic != kFiMagic) return FI_E_INSTANCE;
  DmStatus last = 0;
  RtkEnterCriticalSection(instance->lock);
  // Taking the node off the list here replaces the kolistDelete of fiClose. The cast below relies
  // on `node` being the first member of FiHandle.
  while (kolistNode* node = kolistDeleteFirst(&instance->handles)) {
    auto* handle = reinterpret_cast<FiHandle*>(node);
    // Leaves the registry before the memory is freed, so that fiHandleLookup no longer returns
    // this handle.
    fiHandleUnregister(handle);
    if (handle->kind == FI_KIND_FILE) {
      // A failed close is remembered but doesn't end the loop, so the remaining handles are still
      // released.
      if (handle->fd >= 0 && hostFdClose(handle->fd) != HostFileError::ok) last = FI_E_CLOSE;
    } else if (handle->kind != FI_KIND_DIR) {
      last = FI_E_HANDLE_KIND;
    }
    kofree(handle);
  }
  // The lock must be free again before fiDeinit deletes it.
  RtkLeaveCriticalSection(instance->lock);
  DmStatus status = fiDeinit(instanceContext);
  return status != 0 ? status : last;
}

constexpr DmDriverFunctions kFunctions = {fiInit, fiDeinit, fiShutdown, fiOpen, fiClose, fiRead, fiWrite, fiIoctl};

}  // namespace

extern "C" const DmDriverFunctions* DdNtFiLowioDriverFunctions(void) { return &kFunctions; }

extern "C" DmStatus DdNtFiLowioInstall(int32_t phase) {
  // Other phases succeed without doing anything.
  if (phase != kPhaseInstall) return 0;
  return DmInstallDDriver("DdNtFiLowio", DM_TYPE_LOWIO, &kFunctions, nullptr);
}
