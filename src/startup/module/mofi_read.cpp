/*
 * Reads a whole file into runtime memory and hands images over to the module store. A buffer from
 * VlmReadFile belongs to the caller, who ends it with VlmFreeFileImage or gives it to
 * moFiTakeImage, not both.
 */
#include <string.h>

#include "host/host_fileops.h"
#include "kernel/rtk_memory.h"
#include "startup/module/mo_image.h"
#include "startup/module/mofi_dir.h"
#include "startup/module/mofi_dir_int.h"
#include "startup/module/vlm.h"

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

bool readAll(int fd, uint8_t* buffer, uint32_t length) {
  uint32_t done = 0;
  while (done < length) {
    uint32_t count = 0;
    // A read may deliver less than asked, so the loop goes on; zero bytes before `length` means
    // the file ended early and counts as failure.
    if (hostFdRead(fd, buffer + done, length - done, &count) != HostFileError::ok || count == 0) return false;
    done += count;
  }
  return true;
}

}  // namespace

bool moFiHasEnding(const char* name, const char* ending) {
  const size_t n = strlen(name), e = strlen(ending);
  if (n < e) return false;
  for (size_t i = 0; i < e; ++i)
    if (lower(name[n - e + i]) != lower(ending[i])) return false;
  return true;
}

// Takes over the image in either case: the store keeps it on success, and it is freed here on
// failure, so the caller must not touch it after false.
bool moFiTakeImage(void* image, uint32_t size) {
  if (MO_chk_image(image, size) == 0 && VlmList_Insert(nullptr, image, VLM_MEM_PLAIN, size, nullptr, 0)) return true;
  RtkFreeMemory(image);
  return false;
}

void* VlmReadFile(const char* path, uint32_t* size) {
  if (!path || !*path) return nullptr;
  const char* slash = strrchr(path, '/');
  char dir[MOFI_PATH_MAX];
  const char* name = path;
  if (slash) {
    // "/a.vl" keeps the slash as its directory, "x/y/a.vl" gives "x/y", and a bare name is opened
    // in ".".
    const size_t length = slash == path ? 1 : (size_t)(slash - path);
    if (length >= sizeof dir) return nullptr;
    memcpy(dir, path, length);
    dir[length] = '\0';
    name = slash + 1;
  } else {
    memcpy(dir, ".", 2);
  }
  int fd = -1;
  if (hostFileOpen(dir, name, HOST_OPEN_READ, false, &fd) != HostFileError::ok) return nullptr;
  HostFileStat status{};
  void* buffer = nullptr;
  if (hostFdStat(fd, &status) == HostFileError::ok && status.isFile && status.size < 0xFFFFFFFFull &&
      RtkAllocateMemory((uint32_t)status.size, 0, &buffer) == 0 &&
      !readAll(fd, static_cast<uint8_t*>(buffer), (uint32_t)status.size)) {
    RtkFreeMemory(buffer);
    buffer = nullptr;
  }
  hostFdClose(fd);
  // `size` is written on success alone.
  if (buffer && size) *size = (uint32_t)status.size;
  return buffer;
}

void VlmFreeFileImage(void* image) {
  if (image) RtkFreeMemory(image);
}
