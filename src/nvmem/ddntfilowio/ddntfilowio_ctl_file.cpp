/*
 * Carries out the controls on an open file, such as size, seek, status, length and flush, and
 * those that delete, copy or rename a file by its path. The first group works on handle->fd and
 * refuses a handle without a descriptor, whereas deleting demands a handle that has none. Results
 * are 32 bits wide, so sizes and positions from 4 GiB upwards need a decision in each control that
 * reports them.
 */
#include <cstring>

#include "nvmem/ddntfilowio/ddntfilowio_controls.h"

namespace {

constexpr uint64_t k4GiB = 0x100000000ull;

// Copies bytewise, so `out` may be unaligned. On false nothing has been written, and the caller
// chooses the status.
bool putU32(void* out, uint32_t outLength, uint32_t* count, uint32_t value) {
  if (out == nullptr || outLength < 4) return false;
  std::memcpy(out, &value, 4);
  if (count != nullptr) *count = 4;
  return true;
}

}  // namespace

FI_CONTROL(fiCtlFileSize) {
  (void)in, (void)inLength;
  if (handle->fd < 0) return FI_E_NO_FILE;
  HostFileStat status{};
  // A size that needs more than 32 bits is an error rather than cut short: 0x100000001 would
  // otherwise be reported as 1.
  if (hostFdStat(handle->fd, &status) != HostFileError::ok || status.size >= k4GiB) return FI_E_OTHER;
  return putU32(out, outLength, count, uint32_t(status.size)) ? 0 : FI_E_PATH;
}

FI_CONTROL(fiCtlCheckRoom) {
  (void)out, (void)outLength, (void)count;
  if (handle->fd < 0) return FI_E_NO_FILE;
  uint32_t size = 0;
  if (in == nullptr || inLength < 4) return FI_E_PATH;
  std::memcpy(&size, in, 4);
  uint64_t freeBytes = 0;
  // A volume that can't be queried counts as full. Otherwise the free space must at least equal
  // the request, so 4096 bytes free satisfy a request for 4096.
  if (hostFileVolume(handle->instance->baseDir, &freeBytes, nullptr, nullptr) != HostFileError::ok) {
    return FI_E_NO_SPACE;
  }
  return freeBytes < size ? FI_E_NO_SPACE : 0;
}

FI_CONTROL(fiCtlSeek) {
  if (handle->fd < 0) return FI_E_NO_FILE;
  // The input is packed into five bytes: a signed 32-bit offset, then the origin at index 4. A
  // struct with both members could be padded to eight bytes and would not describe it.
  if (in == nullptr || inLength < 5) return FI_E_SEEK;
  int32_t offset = 0;
  std::memcpy(&offset, in, 4);
  uint8_t origin = static_cast<const uint8_t*>(in)[4];
  if (origin > 2) return FI_E_SEEK;
  uint64_t position = 0;
  if (hostFdSeek(handle->fd, offset, origin, &position) != HostFileError::ok) return FI_E_SEEK;
  // The file position has already moved, so a missing or short output is no error; the caller just
  // doesn't learn the new position.
  if (out == nullptr || outLength < 4) return 0;
  putU32(out, outLength, count, position >= k4GiB ? 0xFFFFFFFFu : uint32_t(position));
  return 0;
}

FI_CONTROL(fiCtlStatus) {
  (void)in, (void)inLength;
  if (handle->fd < 0) return FI_E_NO_FILE;
  HostFileStat s{};
  if (hostFdStat(handle->fd, &s) != HostFileError::ok) return FI_E_OTHER;
  if (out == nullptr || outLength < sizeof(FiFileStatus)) return FI_E_OTHER;
  // The size saturates here instead of failing as in fiCtlFileSize, so the other fields still
  // reach the caller. The values must stand in the field order of FiFileStatus.
  FiFileStatus record = {s.device, s.inode, s.mode, s.links, s.user, s.group, s.specialDevice,
                         s.size >= k4GiB ? 0xFFFFFFFFu : uint32_t(s.size), fiLocalSeconds(s.accessSec),
                         fiLocalSeconds(s.modifySec), fiLocalSeconds(s.changeSec)};
  std::memcpy(out, &record, sizeof record);
  if (count != nullptr) *count = sizeof record;
  return 0;
}

FI_CONTROL(fiCtlDelete) {
  (void)out, (void)outLength, (void)count;
  if (handle->fd >= 0) return FI_E_FILE_HANDLE;
  char rel[kFiPathMax];
  // The input is plain text, not a record, so its terminator must be found within inLength before
  // the path is parsed.
  const char* text = fiInputText(in, inLength);
  if (text == nullptr || fiPathRelative(handle->instance, text, rel, sizeof rel) != 0 || rel[0] == '\0') {
    return FI_E_PATH;
  }
  static constexpr FiErrorMap kMap = {FI_E_NOT_FOUND, FI_E_ACCESS, FI_E_OTHER, FI_E_NOT_FOUND,
                                      FI_E_NO_ENTRY, FI_E_OTHER, FI_E_OTHER, FI_E_OTHER};
  HostFileError removed = hostFileUnlink(handle->instance->baseDir, rel);
  // A directory is reported as denied, as openFile does; left alone, isDir would take the default
  // branch of fiStatus and give FI_E_OTHER.
  if (removed == HostFileError::isDir) removed = HostFileError::denied;
  return fiStatus(rel, removed, kMap);
}

// Performs no operation: the status depends only on whether the handle has an open file.
FI_CONTROL(fiCtlUnavailable) {
  (void)in, (void)inLength, (void)out, (void)outLength, (void)count;
  return handle->fd < 0 ? FI_E_OTHER : FI_E_FILE_HANDLE;
}

FI_CONTROL(fiCtlCopyFile) {
  (void)out, (void)outLength, (void)count;
  if (in == nullptr || inLength < sizeof(FiCopyFileInput)) return FI_E_PATH;
  FiCopyFileInput request;
  std::memcpy(&request, in, sizeof request);
  FiHandle* target = nullptr;
  char source[kFiPathMax];
  char destination[kFiPathMax];
  // The target handle only selects the destination's device, so a device handle serves as well as
  // an open file; both are FI_KIND_FILE.
  if (DmStatus refused = fiCopyEnds(handle, request.source, request.target, request.targetHandle, FI_KIND_FILE, &target,
                                    source, destination)) {
    return refused;
  }
  // A file copied onto itself is left untouched and counts as success. fiPathRelative has
  // normalised both paths, so "a//b" and "a\b" are equal here.
  if (std::strcmp(handle->instance->baseDir, target->instance->baseDir) == 0 &&
      std::strcmp(source, destination) == 0) {
    return 0;
  }
  static constexpr FiErrorMap kMap = {FI_E_NOT_FOUND, FI_E_ACCESS, FI_E_EXISTS, FI_E_COPY,
                                      FI_E_COPY, FI_E_COPY, FI_E_COPY, FI_E_COPY};
  return fiStatus(source,
                  hostFileCopy(handle->instance->baseDir, source, target->instance->baseDir, destination,
                               request.overwrite == 1),
                  kMap);
}

FI_CONTROL(fiCtlRenameFile) {
  (void)out, (void)outLength, (void)count;
  if (in == nullptr || inLength < sizeof(FiRenameInput)) return FI_E_PATH;
  FiRenameInput request;
  std::memcpy(&request, in, sizeof request);
  char from[kFiPathMax];
  char to[kFiPathMax];
  if (fiPathRelative(handle->instance, request.oldPath, from, sizeof from) != 0 ||
      fiPathRelative(handle->instance, request.newPath, to, sizeof to) != 0 || from[0] == '\0' || to[0] == '\0') {
    return FI_E_PATH;
  }
  // An existing target and a denied access keep statuses of their own; the other failures all read
  // as FI_E_NOT_FOUND.
  static constexpr FiErrorMap kMap = {FI_E_NOT_FOUND, FI_E_ACCESS, FI_E_RENAME_EXISTS, FI_E_NOT_FOUND,
                                      FI_E_NOT_FOUND, FI_E_NOT_FOUND, FI_E_NOT_FOUND, FI_E_NOT_FOUND};
  return fiStatus(from, hostFileRename(handle->instance->baseDir, from, to), kMap);
}

FI_CONTROL(fiCtlSetLength) {
  (void)out, (void)outLength, (void)count;
  uint32_t length = 0;
  // A missing descriptor, a short input and a host failure share one status, so the caller can't
  // tell them apart.
  if (handle->fd < 0 || in == nullptr || inLength < 4) return FI_E_SET_LENGTH;
  std::memcpy(&length, in, 4);
  return hostFdTruncate(handle->fd, length) == HostFileError::ok ? 0 : FI_E_SET_LENGTH;
}

// What the NV storage writes must be on the disk when the flush returns:
// its transactions count a partition as written only after this.
FI_CONTROL(fiCtlFlush) {
  (void)in, (void)inLength, (void)out, (void)outLength, (void)count;
  if (handle->fd < 0) return FI_E_NO_FILE;
  // A host may notice a full disk only when buffered data is written out, so the flush keeps
  // FI_E_NO_SPACE distinct just as fiWrite does.
  static constexpr FiErrorMap kMap = {FI_E_WRITE, FI_E_ACCESS, FI_E_WRITE, FI_E_WRITE,
                                      FI_E_WRITE, FI_E_NO_SPACE, FI_E_WRITE, FI_E_WRITE};
  return fiStatus(handle->path, hostFdSync(handle->fd), kMap);
}
