// Device controls of the DdNvFile driver: data items and whole devices.
#include "nvmem/ddnvfile/ddnvfile_int.h"

// Accepts exactly four bytes. The copy avoids any demand on the alignment of the caller's buffer.
static bool readU32(const void* in, uint32_t inLength, uint32_t* value) {
  if (in == nullptr || inLength != 4) return false;
  memcpy(value, in, 4);
  return true;
}

// Start and finish differ only in the repository function and the logged name. A refusal by the
// repository is reported as NVFILE_E_ARGUMENT, the same code as for bad input.
static DmStatus transaction(NvFileOpen* open, bool start) {
  const char* name = start ? "DMIOCTL_NV_TRANSACTION_START" : "DMIOCTL_NV_TRANSACTION_FINISH";
  NVFILE_LOG(1, "ioctlFile(%s)", name);
  NvRepository* repo = open->cell->repository;
  bool ok = start ? repo->nvRepoFileTransactionStart(open->file) : repo->nvRepoFileTransactionFinish(open->file);
  NVFILE_LOG(1, ok ? "ioctlFile(%s) -> ok" : "ioctlFile(%s) -> ERROR", name);
  return ok ? 0 : NVFILE_E_ARGUMENT;
}

DmStatus ioctlFile(NvFileOpen* open, uint32_t code, const void* in, uint32_t inLength, void* out,
                   uint32_t outLength, uint32_t* count) {
  NvRepository* repo = open->cell->repository;
  uint32_t value = 0;
  switch (code) {
    case DMIOCTL_NV_GETDATALENGTH:
      // The size comes from the repository each time; cachedLength is neither used nor filled
      // here.
      if (out == nullptr || outLength != 4 || !repo->nvRepoFileGetSize(open->file, &value)) return NVFILE_E_ARGUMENT;
      memcpy(out, &value, 4);
      *count = 4;
      return 0;
    case DMIOCTL_NV_SETDATALENGTH: {
      // Serves the log alone, so that the request is logged before it is checked. Input of a wrong
      // size is logged as 0 and then refused by readU32.
      int32_t shown = 0;
      if (in != nullptr && inLength == 4) memcpy(&shown, in, 4);
      NVFILE_LOG(1, "ioctlFile(DMIOCTL_NV_SETDATALENGTH) %d", (int)shown);
      if (!readU32(in, inLength, &value)) return NVFILE_E_ARGUMENT;
      if (!repo->nvRepoFileSetSize(open->file, value)) {
        NVFILE_LOG(1, "ioctlFile(DMIOCTL_NV_SETDATALENGTH) %d -> ERROR", (int)shown);
        return NVFILE_E_LENGTH;
      }
      // Stored after the repository has accepted the size, so a failed change keeps the old value.
      // A new length of 0 reads as "not known" in DMIOCTL_NV_SETDATAOFFSET, which then asks the
      // repository again.
      open->cachedLength = value;
      NVFILE_LOG(1, "ioctlFile(DMIOCTL_NV_SETDATALENGTH) %d -> ok", (int)shown);
      return 0;
    }
    case DMIOCTL_NV_SETDATAOFFSET:
      if (!readU32(in, inLength, &value)) return NVFILE_E_ARGUMENT;
      if (open->cachedLength == 0 && !repo->nvRepoFileGetSize(open->file, &open->cachedLength)) {
        // Puts back the "not known" mark in case the failed call wrote something, so the next
        // offset request asks again.
        open->cachedLength = 0;
        return NVFILE_E_OFFSET;
      }
      // The offset must lie inside the item: with a length of 100, 99 is accepted and 100 refused.
      // An empty item refuses every offset, 0 included.
      if (value >= open->cachedLength || !repo->nvRepoFileSeek(open->file, value)) return NVFILE_E_OFFSET;
      return 0;
    case DMIOCTL_NV_TRANSACTION_START: return transaction(open, true);
    case DMIOCTL_NV_TRANSACTION_FINISH: return transaction(open, false);
    default: return NVFILE_E_NOT_SUPPORTED;
  }
}

// The handle holds no list position; the repository is simply asked for its first or next name.
// The buffer must be exactly NVFILE_NAME_SIZE bytes, and the count includes the final zero, so
// "a::b" gives 5.
static DmStatus listName(NvFileOpen* open, bool first, void* out, uint32_t outLength, uint32_t* count) {
  if (out == nullptr || outLength != NVFILE_NAME_SIZE) return NVFILE_E_ARGUMENT;
  NvRepository* repo = open->cell->repository;
  char* name = static_cast<char*>(out);
  bool ok = first ? repo->nvRepoFirstFileName(repo->record, name, outLength)
                  : repo->nvRepoNextFileName(repo->record, name, outLength);
  if (!ok) return NVFILE_E_NO_DATA;
  nvFileSwapFirst(name, "##", "::");
  *count = (uint32_t)strlen(name) + 1;
  return 0;
}

static DmStatus deleteData(NvFileOpen* open, const void* in, uint32_t inLength) {
  if (in == nullptr || inLength == 0) return NVFILE_E_ARGUMENT;
  // The input need not be terminated: never read past its length.
  size_t length = strnlen(static_cast<const char*>(in), inLength);
  // At most 40 characters pass, which leaves room for the zero added below. 41 bytes of input are
  // fine if the last one is a zero, and refused if none is.
  if (length == 0 || length >= NVFILE_NAME_SIZE) return NVFILE_E_ARGUMENT;
  char name[NVFILE_NAME_SIZE];
  memcpy(name, in, length);
  name[length] = 0;
  nvFileSwapFirst(name, "::", "##");
  NVFILE_LOG(1, "ioctlFile(DMIOCTL_NV_DELETEDATA) %s", name);
  NvRepository* repo = open->cell->repository;
  if (!repo->nvRepoDeleteFile(repo->record, name)) {
    NVFILE_LOG(1, "ioctlFile(DMIOCTL_NV_DELETEDATA) %s -> ERROR", name);
    return NVFILE_E_NO_DATA;
  }
  NVFILE_LOG(1, "ioctlFile(DMIOCTL_NV_DELETEDATA) %s -> ok", name);
  return 0;
}

// Deletes the first item until no first name is left, so no list position has to survive a
// deletion. The names come in stored form and go back without translation. A failed deletion must
// end the loop, since the same name could come up again without end; items deleted before that
// stay deleted.
static DmStatus clear(NvFileOpen* open) {
  NVFILE_LOG(1, "ioctlFile(DMIOCTL_NV_CLEAR)");
  NvRepository* repo = open->cell->repository;
  char name[NVFILE_NAME_SIZE];
  while (repo->nvRepoFirstFileName(repo->record, name, sizeof name)) {
    if (!repo->nvRepoDeleteFile(repo->record, name)) {
      NVFILE_LOG(1, "ioctlFile(DMIOCTL_NV_CLEAR) -> ERROR");
      return NVFILE_E_ARGUMENT;
    }
  }
  NVFILE_LOG(1, "ioctlFile(DMIOCTL_NV_CLEAR) -> ok");
  return 0;
}

// The answer is built locally and copied out after the repository has replied, so a failure leaves
// the caller's buffer untouched. The field zero keeps its value from the initialiser.
static DmStatus info(NvFileOpen* open, void* out, uint32_t outLength, uint32_t* count) {
  if (out == nullptr || outLength != sizeof(NvDeviceInfo)) return NVFILE_E_ARGUMENT;
  NvRepository* repo = open->cell->repository;
  NvDeviceInfo record = {};
  uint64_t first = 0, second = 0;
  if (!repo->nvRepoInfo(repo->record, &first, &second)) return NVFILE_E_ARGUMENT;
  record.first = first;
  record.second = second;
  record.secondCopy = second;
  memcpy(out, &record, sizeof record);
  *count = sizeof record;
  return 0;
}

DmStatus ioctlDevice(NvFileOpen* open, uint32_t code, const void* in, uint32_t inLength, void* out,
                     uint32_t outLength, uint32_t* count) {
  switch (code) {
    case DMIOCTL_NV_GETFIRSTDATA: return listName(open, true, out, outLength, count);
    case DMIOCTL_NV_GETNEXTDATA: return listName(open, false, out, outLength, count);
    case DMIOCTL_NV_DELETEDATA: return deleteData(open, in, inLength);
    case DMIOCTL_NV_CLEAR: return clear(open);
    case DMIOCTL_NV_GETINFO: return info(open, out, outLength, count);
    default: return NVFILE_E_NOT_SUPPORTED;
  }
}
