#include "kernel/base/kodir.h"

#include <cstring>
#include <new>

#include "host/host_dir.h"

struct kodirEntry {
  HostDirEntry host;
};

// The host is read one entry ahead, so that the end is known one call
// early: the entry to give next sits in one buffer while the following one
// is fetched into the other.
struct kodirListing {
  HostDirSearch* search;
  kodirEntry entries[2];
  uint8_t next;  // buffer of the entry to hand out next, or kEnd
};

static constexpr uint8_t kEnd = 0xFF;

extern "C" {

kodirListing* kodirOpendir(const char* path) {
  if (!path || !*path || std::strlen(path) + 2 >= KODIR_PATTERN_MAX) return nullptr;
  auto* listing = new (std::nothrow) kodirListing{};
  if (!listing) return nullptr;
  listing->search = hostDirFindFirst(path, &listing->entries[0].host);
  if (!listing->search) {
    delete listing;
    return nullptr;
  }
  listing->next = 0;
  return listing;
}

kodirEntry* kodirReaddir(kodirListing* listing) {
  if (!listing || listing->next == kEnd) return nullptr;
  kodirEntry* entry = &listing->entries[listing->next];
  uint8_t other = listing->next ^ 1;
  listing->next = hostDirFindNext(listing->search, &listing->entries[other].host) ? other : kEnd;
  return entry;
}

const char* kodirGetFilename(const kodirEntry* entry) { return entry ? entry->host.name : nullptr; }

int kodirClosedir(kodirListing* listing) {
  if (!listing) return -1;
  hostDirFindClose(listing->search);
  delete listing;
  return 0;
}

int kodirMakePath(const char* path, int flag) {
  if (!path) return -1;
  size_t length = strnlen(path, KODIR_MAKEPATH_MAX);
  if (length == KODIR_MAKEPATH_MAX) return -1;
  char prefix[KODIR_MAKEPATH_MAX];
  std::memcpy(prefix, path, length + 1);
  // Each creation may fail because the directory exists; only the deepest
  // one asked for decides the answer.
  size_t deepest = 0;
  for (size_t i = 1; i < length; ++i) {
    if (prefix[i] != '/') continue;
    prefix[i] = '\0';
    hostDirMake(prefix);
    prefix[i] = '/';
    deepest = i;
  }
  if (flag == KODIR_FLAG_DIRECTORY && length > 0) {
    hostDirMake(prefix);
    deepest = length;
  }
  if (deepest == 0) return 0;
  prefix[deepest] = '\0';
  return kodirIsDirectory(prefix);
}

int kodirIsDirectoryStat(const char* path, int* flag) {
  bool isDirectory = false;
  if (!flag || !hostDirStat(path, &isDirectory)) return -1;
  *flag = isDirectory ? KODIR_FLAG_DIRECTORY : 0;
  return 0;
}

int kodirIsDirectory(const char* path) {
  int flag = 0;
  return kodirIsDirectoryStat(path, &flag) == 0 && flag == KODIR_FLAG_DIRECTORY ? 0 : -1;
}

}  // extern "C"
