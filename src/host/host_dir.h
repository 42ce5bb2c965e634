#pragma once
// Host directories: entry-by-entry listing, status and creation.
//
// Promises:
// - A listing hands out every entry of one directory in host order, "."
//   and ".." included, one entry per call; it never blocks beyond the file
//   system's own access. Entries are names only (no path).
// - Names longer than kHostDirNameBytes - 1 do not exist on this host
//   (NAME_MAX is 255), so an entry is always complete and terminated.
// - Nothing here keeps a lock; one listing belongs to one caller at a time.
// - Failures are answered (null, false); errno is not part of the promise.
#include <cstddef>

inline constexpr size_t kHostDirNameBytes = 256;

struct HostDirEntry {
  char name[kHostDirNameBytes];
};

struct HostDirSearch;

// Opens the listing of `directory` and stores its first entry; null when
// the path is no directory or cannot be read.
HostDirSearch* hostDirFindFirst(const char* directory, HostDirEntry* first);
// Stores the following entry; false at the end or on a read error.
bool hostDirFindNext(HostDirSearch* search, HostDirEntry* next);
void hostDirFindClose(HostDirSearch* search);

// Host status of a path: false when it cannot be read (missing, no
// access); otherwise true and whether it is a directory.
bool hostDirStat(const char* path, bool* isDirectory);
// Creates one directory (mode 0777 before the umask); false when the host
// refuses, including when it already exists.
bool hostDirMake(const char* path);
