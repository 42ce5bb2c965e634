// The archive packer's file table over the host's files.
#include "update/kozip_files.h"

#include <cstring>
#include <new>
#include <string>

#include "host/host_fileops.h"
#include "kernel/base/kodir.h"

namespace {

// Implements the packer's file table with the host's descriptor calls. Paths are split into a
// directory and a leaf, as the host expects, and an open file travels through the table as a
// HostFile pointer. openWith creates that handle and closeFile frees it, so each opened file needs
// exactly one close. Host errors are reduced to missing, null, -1 or false.
struct HostFile {
  int fd;
};

// The directory the host opens and the name below it.
struct Split {
  std::string dir;
  // Points into the caller's path, which must outlive the Split.
  const char* leaf;
};

// "/data/x" gives "/data" and "x", "/x" gives "/" and "x", and a bare "x" gives "." and "x".
Split split(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) return {".", path};
  return {slash == path ? std::string("/") : std::string(path, static_cast<size_t>(slash - path)), slash + 1};
}

KoZipKind status(const char* path, uint64_t* size) {
  Split s = split(path);
  HostFileStat st{};
  // Every host error counts as missing, including a refused access.
  if (hostFileStat(s.dir.c_str(), s.leaf, &st) != HostFileError::ok) return KoZipKind::missing;
  if (st.isDir) return KoZipKind::directory;
  if (!st.isFile || st.isLink) return KoZipKind::other;
  // Written only for a regular file; in the other cases the caller's value stays as it was.
  if (size) *size = st.size;
  return KoZipKind::file;
}

void* openWith(const char* path, uint32_t flags) {
  Split s = split(path);
  int fd = -1;
  if (hostFileOpen(s.dir.c_str(), s.leaf, flags, false, &fd) != HostFileError::ok) return nullptr;
  auto* file = new (std::nothrow) HostFile{fd};
  // Without a handle nobody could close the descriptor later.
  if (!file) hostFdClose(fd);
  return file;
}

void* openRead(const char* path) { return openWith(path, HOST_OPEN_READ); }

void* openWrite(const char* path) { return openWith(path, HOST_OPEN_WRITE | HOST_OPEN_CREATE | HOST_OPEN_TRUNC); }

int32_t readFile(void* file, void* bytes, uint32_t length) {
  uint32_t count = 0;
  if (hostFdRead(static_cast<HostFile*>(file)->fd, bytes, length, &count) != HostFileError::ok) return -1;
  return static_cast<int32_t>(count);
}

// May return fewer bytes than asked; the caller has to compare the count with its length.
int32_t writeFile(void* file, const void* bytes, uint32_t length) {
  uint32_t count = 0;
  if (hostFdWrite(static_cast<HostFile*>(file)->fd, bytes, length, &count) != HostFileError::ok) return -1;
  return static_cast<int32_t>(count);
}

bool closeFile(void* file) {
  auto* f = static_cast<HostFile*>(file);
  bool ok = hostFdClose(f->fd) == HostFileError::ok;
  // The handle is gone even when closing failed, so a close must not be repeated.
  delete f;
  return ok;
}

bool makeDirs(const char* path, bool includingLast) {
  return kodirMakePath(path, includingLast ? KODIR_FLAG_DIRECTORY : 0) == 0;
}

struct ListVisit {
  bool (*visit)(void* user, const char* name);
  void* user;
  // Records that the visitor asked to stop, so that list returns false whatever hostFileList
  // reports.
  bool stopped;
};

bool listEntry(void* user, const char* name, const HostFileStat&) {
  auto* v = static_cast<ListVisit*>(user);
  // Following these two would make addDirectory walk the same directory again or climb above the
  // source.
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return true;
  if (v->visit(v->user, name)) return true;
  v->stopped = true;
  return false;
}

bool list(const char* directory, bool (*visit)(void* user, const char* name), void* user) {
  ListVisit v{visit, user, false};
  return hostFileList(directory, ".", listEntry, &v) == HostFileError::ok && !v.stopped;
}

const KoZipFileOps kHostFiles = {status, openRead, openWrite, readFile, writeFile, closeFile, makeDirs, list};

}  // namespace

const KoZipFileOps& koZipFiles() { return kHostFiles; }
