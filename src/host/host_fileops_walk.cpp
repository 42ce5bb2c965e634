// Large-file interfaces: sizes and inode numbers of a 32-bit build
// would otherwise overflow (EOVERFLOW) on big files and file systems.
#define _FILE_OFFSET_BITS 64
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "host/host_fileops_int.h"

namespace hostfile {

Fd& Fd::operator=(Fd&& other) noexcept {
  // Moving an object onto itself must not close the descriptor it still owns. Otherwise the old
  // one is closed first, and release() empties `other` so that a single owner remains.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Fd::~Fd() {
  if (fd_ >= 0) ::close(fd_);
}

HostFileError fromErrno(int error) {
  switch (error) {
    case 0: return HostFileError::ok;
    case ENOENT: return HostFileError::notFound;
    case EACCES:
    case EPERM:
    case EROFS: return HostFileError::denied;
    case EEXIST: return HostFileError::exists;
    case EINVAL: return HostFileError::invalid;
    case EMFILE:
    case ENFILE: return HostFileError::tooManyOpen;
    case ENOSPC:
    case EDQUOT: return HostFileError::noSpace;
    case ENOTEMPTY: return HostFileError::notEmpty;
    case EISDIR: return HostFileError::isDir;
    case ENOTDIR: return HostFileError::notDir;
    case EBADF: return HostFileError::badFd;
    case ELOOP: return HostFileError::loop;
    case ENAMETOOLONG: return HostFileError::nameTooLong;
    default: return HostFileError::other;
  }
}

HostFileError lastError() { return fromErrno(errno); }

HostFileError openSubdir(int dir, const char* name, Fd* out) {
  int fd = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    *out = Fd(fd);
    return HostFileError::ok;
  }
  // Kept at once, because the fstatat below may overwrite errno.
  int error = errno;
  // A link met with O_DIRECTORY may come back as "not a directory"; it is
  // the link that stops the walk, and callers need to tell it apart.
  struct stat st;
  if (error == ENOTDIR && ::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
    return HostFileError::loop;
  }
  return fromErrno(error);
}

// Walks `rel` one component behind: a name is opened only when another follows, so the last one is
// never opened and need not exist. For "a//b/./c" the empty and "." parts are skipped, "a" and "b"
// are opened in turn, and the answer is the directory "b" with leaf "c". A trailing slash changes
// nothing: "a/" gives leaf "a". `parent` is written only on success.
HostFileError openParent(const char* base, const char* rel, Parent* parent) {
  if (base == nullptr || rel == nullptr || rel[0] == '/') return HostFileError::invalid;
  // No O_NOFOLLOW here: the base path itself may lead through links, unlike the components below
  // it.
  int baseFd = ::open(base, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (baseFd < 0) return lastError();
  Fd dir(baseFd);
  std::string pending;  // the component read last, opened once another follows
  const char* p = rel;
  for (;;) {
    const char* end = std::strchr(p, '/');
    size_t length = end != nullptr ? size_t(end - p) : std::strlen(p);
    std::string name(p, length);
    if (name == "..") return HostFileError::invalid;
    if (!name.empty() && name != ".") {
      if (!pending.empty()) {
        Fd next;
        if (HostFileError e = openSubdir(dir.get(), pending.c_str(), &next); e != HostFileError::ok) return e;
        // The move closes the previous directory, so the walk holds at most two descriptors
        // whatever the length of the path.
        dir = std::move(next);
      }
      pending = std::move(name);
    }
    if (end == nullptr) break;
    p = end + 1;
  }
  parent->dir = std::move(dir);
  parent->leaf = pending.empty() ? "." : pending;
  return HostFileError::ok;
}

// `hostStat` must point to a struct stat built with the same _FILE_OFFSET_BITS, since the cast
// cannot check the layout. Device and inode numbers keep their low 32 bits.
void statFrom(const void* hostStat, HostFileStat* status) {
  const struct stat& st = *static_cast<const struct stat*>(hostStat);
  status->device = uint32_t(st.st_dev);
  status->inode = uint32_t(st.st_ino);
  status->mode = st.st_mode;
  status->links = uint32_t(st.st_nlink);
  status->user = st.st_uid;
  status->group = st.st_gid;
  status->specialDevice = uint32_t(st.st_rdev);
  status->size = uint64_t(st.st_size);
  status->accessSec = st.st_atime;
  status->modifySec = st.st_mtime;
  status->changeSec = st.st_ctime;
  status->isDir = S_ISDIR(st.st_mode);
  status->isFile = S_ISREG(st.st_mode);
  status->isLink = S_ISLNK(st.st_mode);
  // Mode 0444 counts as read-only; 0644 does not, as the owner's write bit is set.
  status->readOnly = (st.st_mode & 0222) == 0;
}

// fsync needs a real open descriptor, which is why the walk opens directories with O_RDONLY.
HostFileError syncDir(int dir) { return ::fsync(dir) == 0 ? HostFileError::ok : lastError(); }

}  // namespace hostfile
