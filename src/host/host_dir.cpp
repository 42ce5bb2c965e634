/*
 * Lists, checks and creates directories through the POSIX calls. A listing starts with
 * hostDirFindFirst, which already reads one entry, and must end with hostDirFindClose, which frees
 * the stream and the search object.
 */
#include "host/host_dir.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <new>

struct HostDirSearch {
  DIR* dir;
};

static bool readEntry(DIR* dir, HostDirEntry* entry) {
  const dirent* d = readdir(dir);
  if (!d) return false;
  // NAME_MAX bounds d_name, so the copy is never cut; strncpy would not
  // terminate on exactly 255 bytes, hence the explicit terminator.
  std::strncpy(entry->name, d->d_name, kHostDirNameBytes - 1);
  entry->name[kHostDirNameBytes - 1] = '\0';
  return true;
}

HostDirSearch* hostDirFindFirst(const char* directory, HostDirEntry* first) {
  if (!directory || !first) return nullptr;
  DIR* dir = opendir(directory);
  if (!dir) return nullptr;
  auto* search = new (std::nothrow) HostDirSearch{dir};
  // The caller gets null and has nothing to close, so both are released here; deleting a null
  // search does nothing.
  if (!search || !readEntry(dir, first)) {
    delete search;
    closedir(dir);
    return nullptr;
  }
  return search;
}

bool hostDirFindNext(HostDirSearch* search, HostDirEntry* next) {
  return search && next && readEntry(search->dir, next);
}

void hostDirFindClose(HostDirSearch* search) {
  if (!search) return;
  closedir(search->dir);
  delete search;
}

bool hostDirStat(const char* path, bool* isDirectory) {
  struct stat st;
  // stat follows symbolic links, so a link to a directory counts as a directory.
  if (!path || !isDirectory || stat(path, &st) != 0) return false;
  *isDirectory = S_ISDIR(st.st_mode);
  return true;
}

bool hostDirMake(const char* path) { return path && mkdir(path, 0777) == 0; }
