/*
 * Keeps a module image in a host file behind a handle that joins a descriptor, a lock, a checksum
 * mode and a dirty mark. Reads and writes go through the two transfer functions, which are also
 * passed as callbacks to the checksum routines, so those work on the file through the same lock. A
 * successful seek for writing sets the dirty mark, and closing uses it together with the mode to
 * decide whether the checksums are renewed before the descriptor goes away.
 */
#include <string.h>

#include <new>

#include "host/host_fileops.h"
#include "kernel/rtk_lock.h"
#include "nvmem/fdisk_services.h"
#include "startup/module/mo_checksum.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"
#include "startup/module/mofi_int.h"

namespace {

constexpr size_t kDirMax = 1024;

// The host opens files below a directory, so a path is split at its last
// "/" into that directory and the name inside it.
struct SplitPath {
  char dir[kDirMax];
  // Points into the caller's path and is valid only as long as that string.
  const char* name;
};

bool splitPath(const char* path, SplitPath* split) {
  if (!path || !*path) return false;
  const char* slash = strrchr(path, '/');
  if (!slash) {
    memcpy(split->dir, ".", 2);
    split->name = path;
    return true;
  }
  // A slash in first place is itself the directory: "/x" gives "/" and "x", while "/a/b" gives
  // "/a" and "b".
  const size_t length = slash == path ? 1 : (size_t)(slash - path);
  // The directory needs one byte for its terminator, and a path ending in "/" names no file.
  if (length >= kDirMax || !slash[1]) return false;
  memcpy(split->dir, path, length);
  split->dir[length] = '\0';
  split->name = slash + 1;
  return true;
}

bool openFile(const char* path, uint32_t flags, int* fd) {
  SplitPath split;
  return splitPath(path, &split) && hostFileOpen(split.dir, split.name, flags, false, fd) == HostFileError::ok;
}

bool renewalDue(const MoFiHandle* handle) {
  if (handle->mode == MOFI_MODE_ALWAYS) return true;
  // MOFI_MODE_NEVER falls through to false here even when the file was written.
  return handle->dirty && (handle->mode == MOFI_MODE_HEADER || handle->mode == MOFI_MODE_FULL);
}

bool openCheckPasses(MoFiHandle* handle) {
  switch (handle->mode) {
    case MOFI_MODE_HEADER: return moCsVerifyHeader(handle, moFiTransferRead) != 0;
    case MOFI_MODE_FULL: return VlmFileWalk(handle, moFiTransferRead) != 0;
    case MOFI_MODE_NEVER:
    case MOFI_MODE_ALWAYS: return true;
    default: return false;
  }
}

// Needs both the lock and an open descriptor, so moFiOpen undoes its earlier failures by hand
// instead.
void release(MoFiHandle* handle) {
  RtkDeleteCriticalSection(handle->lock);
  hostFdClose(handle->fd);
  delete handle;
}

bool seekTo(int fd, uint32_t offset) {
  uint64_t at = 0;
  return hostFdSeek(fd, offset, 0, &at) == HostFileError::ok && at == offset;
}

}  // namespace

bool moFiRemovePath(const char* path) {
  SplitPath split;
  return splitPath(path, &split) && hostFileUnlink(split.dir, split.name) == HostFileError::ok;
}

int32_t moFiTransferRead(void* user, uint32_t offset, uint32_t length, void* buffer) {
  auto* handle = static_cast<MoFiHandle*>(user);
  // The byte count is returned as int32_t with -1 kept for errors, hence the upper limit on
  // length.
  if (!handle || (!buffer && length) || length > INT32_MAX) return -1;
  // Seek and transfer share the descriptor's one file position, so both must happen under the same
  // hold of the lock.
  RtkEnterCriticalSection(handle->lock);
  int32_t done = -1;
  if (seekTo(handle->fd, offset)) {
    done = 0;
    // The host may deliver less than asked, so the loop goes on until the length is reached, an
    // error occurs or nothing more comes. The caller then gets the count so far, and a short count
    // is how end of file shows.
    while ((uint32_t)done < length) {
      uint32_t count = 0;
      if (hostFdRead(handle->fd, static_cast<uint8_t*>(buffer) + done, length - done, &count) != HostFileError::ok ||
          count == 0)
        break;
      done += (int32_t)count;
    }
  }
  RtkLeaveCriticalSection(handle->lock);
  return done;
}

int32_t moFiTransferWrite(void* user, uint32_t offset, uint32_t length, const void* buffer) {
  auto* handle = static_cast<MoFiHandle*>(user);
  if (!handle || (!buffer && length) || length > INT32_MAX) return -1;
  RtkEnterCriticalSection(handle->lock);
  int32_t done = -1;
  if (seekTo(handle->fd, offset)) {
    // Set before the first byte goes out, so a write that breaks off halfway still leads to
    // renewal at close.
    handle->dirty = 1;
    done = 0;
    while ((uint32_t)done < length) {
      uint32_t count = 0;
      if (hostFdWrite(handle->fd, static_cast<const uint8_t*>(buffer) + done, length - done, &count) !=
              HostFileError::ok ||
          count == 0)
        break;
      done += (int32_t)count;
    }
  }
  RtkLeaveCriticalSection(handle->lock);
  return done;
}

MoFiHandle* moFiOpen(const char* path, uint32_t size, uint32_t mode) {
  auto* handle = new (std::nothrow) MoFiHandle{-1, 0, mode, 0};
  if (!handle) return nullptr;
  if (RtkCreateCriticalSection(nullptr, &handle->lock) != 0) {
    delete handle;
    return nullptr;
  }
  if (size == 0) {
    if (!openFile(path, HOST_OPEN_READ | HOST_OPEN_WRITE, &handle->fd)) {
      RtkDeleteCriticalSection(handle->lock);
      delete handle;
      return nullptr;
    }
    if (!openCheckPasses(handle)) {
      release(handle);
      return nullptr;
    }
    return handle;
  }
  // HOST_OPEN_EXCL makes an existing file fail here, before the clean-up below that removes the
  // path; that clean-up therefore only meets a file this call created.
  if (!openFile(path, HOST_OPEN_READ | HOST_OPEN_WRITE | HOST_OPEN_CREATE | HOST_OPEN_EXCL, &handle->fd)) {
    RtkDeleteCriticalSection(handle->lock);
    delete handle;
    return nullptr;
  }
  uint8_t header[MO_HEADER_SIZE] = {};
  header[0] = MO_MAGIC >> 8;
  header[1] = MO_MAGIC & 0xFF;
  moPutLong(header + 14, size);
  // This write marks the handle dirty, so in the header and full modes the checksums are renewed
  // at close even if the caller writes nothing more.
  if (!fsCheckFreeSpace(path, size, 0) || moFiTransferWrite(handle, 0, sizeof header, header) != MO_HEADER_SIZE) {
    // Released directly rather than through moFiClose, which could start renewing checksums on a
    // file about to be removed.
    release(handle);
    moFiRemovePath(path);
    return nullptr;
  }
  return handle;
}

void moFiClose(MoFiHandle* handle) {
  if (!handle) return;
  // Must come before release, since the renewal reads and writes through the descriptor and lock
  // that release gives up.
  if (renewalDue(handle)) moCsFixAll(handle, moFiTransferRead, moFiTransferWrite);
  release(handle);
}

int32_t moFiRead(MoFiHandle* handle, void* buffer, uint32_t offset, uint32_t length) {
  return moFiTransferRead(handle, offset, length, buffer);
}

int32_t moFiWrite(MoFiHandle* handle, const void* buffer, uint32_t offset, uint32_t length) {
  return moFiTransferWrite(handle, offset, length, buffer);
}

uint8_t moFiCheckChksum(MoFiHandle* handle, uint8_t repair, uint8_t headerOnly) {
  if (!handle) return 0;
  // The lock is taken for each transfer and not for the whole run, so writes by another task on
  // this handle can fall between the steps of a check or repair.
  if (repair)
    return headerOnly ? moCsFixHeader(handle, moFiTransferRead, moFiTransferWrite)
                      : moCsFixAll(handle, moFiTransferRead, moFiTransferWrite);
  return headerOnly ? moCsVerifyHeader(handle, moFiTransferRead) : VlmFileWalk(handle, moFiTransferRead);
}
