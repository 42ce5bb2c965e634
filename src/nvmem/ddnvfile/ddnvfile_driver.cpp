// Entry points of the DdNvFile driver.
#include "dd_io/dm_param.h"
#include "dd_io/dm_records.h"
#include "kernel/base/kmalloc.h"
#include "nvmem/ddnvfile/ddnvfile_int.h"

// Each device instance gets one cell, which starts without a repository. While the pointer is
// null, openFile refuses both data and device opens with NVFILE_E_OPEN; nvFileSetRepository fills
// it in later.
static DmStatus init(const char*, DmContext* instanceContext) {
  auto* cell = static_cast<NvFileCell*>(kmalloc(sizeof(NvFileCell)));
  if (cell == nullptr) return NVFILE_E_NO_MEMORY;
  cell->repository = nullptr;
  *instanceContext = reinterpret_cast<DmContext>(cell);
  return 0;
}

// Frees the cell but not the repository, which this driver does not own. Open handles keep a
// pointer to the cell, so they must be closed first.
static DmStatus deinit(DmContext instanceContext) {
  kofree(reinterpret_cast<NvFileCell*>(instanceContext));
  return 0;
}

static const char* createText(const NvFileOpen* open) { return open->createAllowed ? "create" : ""; }

static DmStatus openFile(DmContext instanceContext, const void* argument, DmContext* openContext) {
  auto* cell = reinterpret_cast<NvFileCell*>(instanceContext);
  if (cell == nullptr || cell->repository == nullptr) return NVFILE_E_OPEN;
  const char* text = static_cast<const char*>(argument);
  char name[NVFILE_NAME_SIZE] = "";
  ParseStrParameter(text, "DATA", name, sizeof name);
  // Allocated before the kind of handle is known. On the data path a failed allocation leaves file
  // null, so the repository is not asked and the call ends in the shared error branch.
  auto* open = static_cast<NvFileOpen*>(kmalloc(sizeof(NvFileOpen)));
  if (name[0] == 0) {
    if (open == nullptr) return NVFILE_E_OPEN;
    *open = NvFileOpen{cell, 1, nullptr, 0, 0};
    *openContext = reinterpret_cast<DmContext>(open);
    return 0;
  }
  // Must match the translation in deleteData, or an item could be created but not deleted by the
  // same name. "a::b::c" is stored as "a##b::c".
  nvFileSwapFirst(name, "::", "##");
  char mode[8] = "";
  ParseStrParameter(text, "MODE", mode, sizeof mode);
  bool create = strcmp(mode, "C") == 0;
  const char* how = create ? "create" : "";
  NVFILE_LOG(create ? 1 : 2, "openFile(%s %s)", how, name);
  NvRepository* repo = cell->repository;
  NvRepoFile* file = open != nullptr ? repo->nvRepoFileOpen(repo->record, name) : nullptr;
  // Opening is tried first, so "/MODE=C" on an existing item opens that item and creates nothing.
  if (open != nullptr && file == nullptr && create) file = repo->nvRepoFileCreate(repo->record, name);
  if (file == nullptr) {
    kofree(open);
    NVFILE_LOG(create ? 1 : 2, "openFile(%s %s) -> ERROR", how, name);
    return NVFILE_E_OPEN;
  }
  *open = NvFileOpen{cell, 0, file, 0, (uint8_t)create};
  *openContext = reinterpret_cast<DmContext>(open);
  NVFILE_LOG(create ? 1 : 2, "openFile(%s %s) -> ok", how, name);
  return 0;
}

// The record is freed even when the repository reports a failed close, so the handle is gone after
// either result and must not be closed again.
static DmStatus closeFile(DmContext openContext) {
  auto* open = reinterpret_cast<NvFileOpen*>(openContext);
  if (open->deviceLevel) {
    kofree(open);
    return 0;
  }
  NVFILE_LOG(1, "closeFile(%s)", createText(open));
  NvRepository* repo = open->cell->repository;
  bool ok = repo->nvRepoFileClose(open->file);
  if (ok) NVFILE_LOG(1, "closeFile(%s) -> ok", createText(open));
  else NVFILE_LOG(0, "closeFile(%s) -> ERROR", createText(open));
  kofree(open);
  return ok ? 0 : NVFILE_E_CLOSE;
}

// A device handle has no file and is refused. On failure *count is not written here, so the caller
// must look at the status before the count.
static DmStatus deviceRead(DmContext openContext, void* buffer, uint32_t length, uint32_t* count) {
  auto* open = reinterpret_cast<NvFileOpen*>(openContext);
  uint32_t got = 0;
  if (open->deviceLevel) return NVFILE_E_READ;
  NVFILE_LOG(2, "deviceRead() data -/%u", length);
  NvRepository* repo = open->cell->repository;
  if (!repo->nvRepoFileRead(open->file, buffer, length, &got)) {
    NVFILE_LOG(0, "deviceRead() data -/%u -> ERROR", length);
    return NVFILE_E_READ;
  }
  if (count != nullptr) *count = got;
  NVFILE_LOG(2, "deviceRead() data %u/%u -> ok", got, length);
  return 0;
}

static DmStatus deviceWrite(DmContext openContext, const void* data, uint32_t length, uint32_t* count) {
  auto* open = reinterpret_cast<NvFileOpen*>(openContext);
  uint32_t put = 0;
  if (open->deviceLevel) return NVFILE_E_WRITE;
  NVFILE_LOG(1, "deviceWrite() data -/%u", length);
  NvRepository* repo = open->cell->repository;
  if (!repo->nvRepoFileWrite(open->file, data, length, &put)) {
    NVFILE_LOG(0, "deviceWrite() data -/%u -> ERROR", length);
    return NVFILE_E_WRITE;
  }
  if (count != nullptr) *count = put;
  NVFILE_LOG(1, "deviceWrite() data %u/%u -> ok", put, length);
  return 0;
}

// The handlers store through count without testing it, so a null pointer is replaced by a local.
// Zeroing it first makes a failed or answerless control report 0 bytes.
static DmStatus ioctl(DmContext openContext, uint32_t code, const void* in, uint32_t inLength, void* out,
                      uint32_t outLength, uint32_t* count) {
  uint32_t ignored = 0;
  if (count == nullptr) count = &ignored;
  *count = 0;
  auto* open = reinterpret_cast<NvFileOpen*>(openContext);
  return open->deviceLevel ? ioctlDevice(open, code, in, inLength, out, outLength, count)
                           : ioctlFile(open, code, in, inLength, out, outLength, count);
}

static const DmDriverFunctions kFunctions = {init, deinit, nullptr, openFile, closeFile, deviceRead, deviceWrite, ioctl};

DmStatus DdNvFileInstall(int32_t phase) {
  if (phase != -5) return 0;
  return DmInstallDDriver("DdNvFile", DM_TYPE_NV, &kFunctions, nullptr);
}

// The address of init identifies this driver's instances, because init is private to this source
// file. Open handles read the repository through the cell on each call, so attaching another one
// affects them at once.
bool nvFileSetRepository(DmHandle instance, NvRepository* repository) {
  if (instance == 0 || repository == nullptr) return false;
  auto* record = static_cast<DmInstanceRecord*>(DmHandleGetRecord(instance, DM_KIND_DEVICE));
  // Another driver's instance context is not a cell: never write into it.
  if (record == nullptr || record->driver == nullptr || record->driver->functions.init != init) return false;
  auto* cell = reinterpret_cast<NvFileCell*>(record->context);
  if (cell == nullptr) return false;
  cell->repository = repository;
  return true;
}
