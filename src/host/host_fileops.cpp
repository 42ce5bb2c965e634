// Large-file interfaces: sizes and inode numbers of a 32-bit build
// would otherwise overflow (EOVERFLOW) on big files and file systems.
#define _FILE_OFFSET_BITS 64
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstring>

#include "host/host_fileops_int.h"

using namespace hostfile;

HostFileError hostFileOpen(const char* base, const char* rel, uint32_t flags, bool createReadOnly, int* fd) {
  if (fd == nullptr) return HostFileError::invalid;
  Parent parent;
  if (HostFileError e = openParent(base, rel, &parent); e != HostFileError::ok) return e;
  int access = O_RDONLY;
  // Write alone gives O_WRONLY, write with read O_RDWR, and neither flag leaves O_RDONLY.
  if ((flags & HOST_OPEN_WRITE) != 0) access = (flags & HOST_OPEN_READ) != 0 ? O_RDWR : O_WRONLY;
  // O_NOFOLLOW makes the open fail when the leaf itself is a symbolic link.
  int hostFlags = access | O_NOFOLLOW | O_CLOEXEC;
  if ((flags & HOST_OPEN_CREATE) != 0) hostFlags |= O_CREAT;
  if ((flags & HOST_OPEN_EXCL) != 0) hostFlags |= O_EXCL;
  if ((flags & HOST_OPEN_TRUNC) != 0) hostFlags |= O_TRUNC;
  struct stat before;
  // openat does not tell whether it created the file, so the name is looked up beforehand to
  // decide on the directory sync below.
  bool existed = ::fstatat(parent.dir.get(), parent.leaf.c_str(), &before, AT_SYMLINK_NOFOLLOW) == 0;
  int opened = ::openat(parent.dir.get(), parent.leaf.c_str(), hostFlags, createReadOnly ? 0444 : 0666);
  if (opened < 0) return lastError();
  Fd file(opened);
  struct stat st;
  if (::fstat(file.get(), &st) != 0) return lastError();
  if (S_ISDIR(st.st_mode)) return HostFileError::isDir;
  // Only regular files are handed out; pipes, sockets and devices are refused.
  if (!S_ISREG(st.st_mode)) return HostFileError::denied;
  if (!existed) {
    // A new name is an entry of the parent directory, so that is synced too. If this fails the
    // caller gets an error, yet the file stays created.
    if (HostFileError e = syncDir(parent.dir.get()); e != HostFileError::ok) return e;
  }
  *fd = file.release();
  return HostFileError::ok;
}

HostFileError hostFileStat(const char* base, const char* rel, HostFileStat* status) {
  Parent parent;
  if (HostFileError e = openParent(base, rel, &parent); e != HostFileError::ok) return e;
  struct stat st;
  // A symbolic link is described itself, not its target.
  if (::fstatat(parent.dir.get(), parent.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
  statFrom(&st, status);
  return HostFileError::ok;
}

HostFileError hostFileMakeDir(const char* base, const char* rel) {
  Parent parent;
  if (HostFileError e = openParent(base, rel, &parent); e != HostFileError::ok) return e;
  if (::mkdirat(parent.dir.get(), parent.leaf.c_str(), 0777) != 0) return lastError();
  // An error from here does not undo the mkdirat: the directory exists.
  return syncDir(parent.dir.get());
}

HostFileError hostFileUnlink(const char* base, const char* rel) {
  Parent parent;
  if (HostFileError e = openParent(base, rel, &parent); e != HostFileError::ok) return e;
  // With flags of 0, unlinkat refuses to remove a directory.
  if (::unlinkat(parent.dir.get(), parent.leaf.c_str(), 0) != 0) return lastError();
  return syncDir(parent.dir.get());
}

HostFileError hostFileRename(const char* base, const char* oldRel, const char* newRel) {
  Parent from;
  Parent to;
  if (HostFileError e = openParent(base, oldRel, &from); e != HostFileError::ok) return e;
  if (HostFileError e = openParent(base, newRel, &to); e != HostFileError::ok) return e;
  // A leaf of "." stands for the directory itself, not an entry in it that could be renamed.
  if (from.leaf == "." || to.leaf == ".") return HostFileError::invalid;
  // RENAME_NOREPLACE makes the kernel refuse an existing target in the same step, so no separate
  // check can be overtaken by another process.
  if (::renameat2(from.dir.get(), from.leaf.c_str(), to.dir.get(), to.leaf.c_str(), RENAME_NOREPLACE) != 0) {
    return lastError();
  }
  // The rename changes an entry in both parents, so both are synced. An error from either comes
  // after the rename has taken effect.
  if (HostFileError e = syncDir(from.dir.get()); e != HostFileError::ok) return e;
  return syncDir(to.dir.get());
}

HostFileError hostFileSetReadOnly(const char* base, const char* rel, bool readOnly) {
  Parent parent;
  if (HostFileError e = openParent(base, rel, &parent); e != HostFileError::ok) return e;
  struct stat st;
  if (::fstatat(parent.dir.get(), parent.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
  // fchmodat follows links; the check above keeps it on the name itself.
  if (S_ISLNK(st.st_mode)) return HostFileError::loop;
  mode_t mode = st.st_mode & 07777;
  // Read-only clears all three write bits, but only the owner's comes back: 0666 becomes 0444 and
  // then 0644.
  mode = readOnly ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
  if (::fchmodat(parent.dir.get(), parent.leaf.c_str(), mode, 0) != 0) return lastError();
  return HostFileError::ok;
}

HostFileError hostFileVolume(const char* base, uint64_t* freeBytes, uint64_t* totalBytes, uint32_t* volumeId) {
  if (base == nullptr) return HostFileError::invalid;
  struct statvfs vfs;
  if (::statvfs(base, &vfs) != 0) return lastError();
  // f_bavail leaves out the blocks reserved for privileged users. Widening first keeps the product
  // from overflowing where the counts are 32 bits wide.
  if (freeBytes != nullptr) *freeBytes = uint64_t(vfs.f_bavail) * vfs.f_frsize;
  if (totalBytes != nullptr) *totalBytes = uint64_t(vfs.f_blocks) * vfs.f_frsize;
  // Only the low 32 bits of the file system id are kept.
  if (volumeId != nullptr) *volumeId = uint32_t(vfs.f_fsid);
  return HostFileError::ok;
}

HostFileError hostFileList(const char* base, const char* rel, HostFileVisitFn visit, void* user) {
  if (visit == nullptr) return HostFileError::invalid;
  Parent parent;
  if (HostFileError e = openParent(base, rel, &parent); e != HostFileError::ok) return e;
  Fd dirFd;
  if (HostFileError e = openSubdir(parent.dir.get(), parent.leaf.c_str(), &dirFd); e != HostFileError::ok) return e;
  DIR* dir = ::fdopendir(dirFd.get());
  if (dir == nullptr) return lastError();
  // Released only after fdopendir has succeeded; until then dirFd still owns the descriptor, and
  // afterwards it must not be closed twice.
  dirFd.release();  // closedir owns it now
  HostFileError result = HostFileError::ok;
  for (;;) {
    // readdir returns null both at the end and on an error, and only errno tells them apart, so it
    // is cleared before each call.
    errno = 0;
    const dirent* d = ::readdir(dir);
    if (d == nullptr) {
      if (errno != 0) result = lastError();
      break;
    }
    HostFileStat status{};
    bool dots = std::strcmp(d->d_name, ".") == 0 || std::strcmp(d->d_name, "..") == 0;
    struct stat st;
    // The dot entries are reported as directories without a lookup; the other status fields keep
    // their initial values.
    if (dots) {
      status.isDir = true;
    } else if (::fstatat(::dirfd(dir), d->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
      statFrom(&st, &status);
    } else {
      continue;  // gone since readdir saw it
    }
    // The visitor ends the listing early by returning false, which still counts as ok.
    if (!visit(user, d->d_name, status)) break;
  }
  ::closedir(dir);
  return result;
}
