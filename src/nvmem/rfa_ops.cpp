/*
 * Puts the path check in front of each host file operation. An operation states the access it
 * needs, and the host is called only if the check returns the path.
 */
#include <cstdio>
#include <cstring>

#include "host/host_dir.h"
#include "nvmem/rfa.h"

namespace {

int accessOfMode(const char* mode) {
  // "r" and "rb" only read; "r+", "w" and "a" count as writing.
  return mode && std::strpbrk(mode, "wa+") ? RFA_READ_WRITE : RFA_READ;
}

}  // namespace

extern "C" {

FILE* rfaFopen(const char* path, const char* mode) {
  return rfaCheckPath(path, accessOfMode(mode)) ? std::fopen(path, mode) : nullptr;
}

int rfaMkdir(const char* path) { return rfaCheckPath(path, RFA_WRITE) && hostDirMake(path) ? 0 : -1; }

kodirListing* rfaOpendir(const char* path) { return rfaCheckPath(path, RFA_READ) ? kodirOpendir(path) : nullptr; }

int rfaRemove(const char* path) { return rfaCheckPath(path, RFA_WRITE) ? std::remove(path) : -1; }

int rfaUnlink(const char* path) { return rfaRemove(path); }

int rfaRename(const char* oldPath, const char* newPath) {
  // Both names need write access, since a rename changes both places. The old path is checked
  // first, so its watched write may be logged even when the new path is then refused.
  if (!rfaCheckPath(oldPath, RFA_WRITE) || !rfaCheckPath(newPath, RFA_WRITE)) return -1;
  return std::rename(oldPath, newPath);
}

}  // extern "C"
