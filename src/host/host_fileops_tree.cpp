// Large-file interfaces: sizes and inode numbers of a 32-bit build
// would otherwise overflow (EOVERFLOW) on big files and file systems.
#define _FILE_OFFSET_BITS 64
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_fileops_int.h"

using namespace hostfile;

namespace {

// Deeper trees than this are refused rather than risk the stack and the
// descriptor limit: one descriptor is held per level.
constexpr int kMaxDepth = 64;

// The names of a directory but "." and "..", read before anything in it
// changes so that removal or creation does not disturb the listing.
HostFileError readNames(int dir, std::vector<std::string>* names) {
  // closedir closes the descriptor it was given, so fdopendir gets a duplicate and the caller
  // keeps its own. The duplicate shares the read position of `dir`: each descriptor is listed
  // once, freshly opened, since a second listing would start where the first ended.
  int copy = ::dup(dir);
  if (copy < 0) return lastError();
  DIR* d = ::fdopendir(copy);
  if (d == nullptr) {
    ::close(copy);
    return lastError();
  }
  HostFileError result = HostFileError::ok;
  for (;;) {
    // readdir answers null both at the end and on failure; only errno, cleared before each call,
    // tells them apart.
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) {
      if (errno != 0) result = lastError();
      break;
    }
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names->emplace_back(e->d_name);
  }
  ::closedir(d);
  return result;
}

// Removes `name` in `parent` depth first: children go before their directory, because AT_REMOVEDIR
// accepts only an empty one. The type is read from the name itself, so a link to a directory takes
// the plain unlink branch and its target stays untouched. The first failure ends the walk; what
// was removed by then stays removed.
HostFileError removeTree(int parent, const char* name, int depth) {
  struct stat st;
  if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
  if (S_ISDIR(st.st_mode)) {
    // Only directories count against the limit: a file at depth 64 is still removed, a directory
    // there is refused before it is opened.
    if (depth >= kMaxDepth) return HostFileError::other;
    Fd dir;
    if (HostFileError e = openSubdir(parent, name, &dir); e != HostFileError::ok) return e;
    std::vector<std::string> names;
    if (HostFileError e = readNames(dir.get(), &names); e != HostFileError::ok) return e;
    for (const std::string& child : names) {
      if (HostFileError e = removeTree(dir.get(), child.c_str(), depth + 1); e != HostFileError::ok) return e;
    }
    if (::unlinkat(parent, name, AT_REMOVEDIR) != 0) return lastError();
  } else if (::unlinkat(parent, name, 0) != 0) {
    return lastError();
  }
  return HostFileError::ok;
}

// Copies from the current position of `from` to its end. The closing fsync puts the data on disk
// before the caller gives the file its final name, so that name is not left on data that a power
// failure lost.
HostFileError copyData(int from, int to) {
  char buffer[16384];
  for (;;) {
    ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    if (got == 0) break;
    // write may take less than asked: with 16384 bytes read and 10000 taken, the next round sends
    // the remaining 6384 from offset 10000.
    for (ssize_t done = 0; done < got;) {
      ssize_t put = ::write(to, buffer + done, size_t(got - done));
      if (put < 0) {
        if (errno == EINTR) continue;
        return lastError();
      }
      done += put;
    }
  }
  return ::fsync(to) == 0 ? HostFileError::ok : lastError();
}

// Copies the regular file `name` of srcDir to a fresh temporary beside
// `dstName` in dstDir and answers its name; the caller renames it.
HostFileError copyToTemp(int srcDir, const char* name, int dstDir, const std::string& dstName, std::string* temp) {
  int opened = ::openat(srcDir, name, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (opened < 0) return lastError();
  Fd src(opened);
  struct stat st;
  if (::fstat(src.get(), &st) != 0) return lastError();
  // The type is checked on the open descriptor, so the file tested is the file copied even if the
  // name changes meanwhile.
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? HostFileError::isDir : HostFileError::denied;
  static std::atomic<uint32_t> counter{0};
  Fd dst;
  // O_EXCL makes each try create a new file or fail, so no existing file is written to. The first
  // copy of "a.txt" in process 1234 tries ".a.txt.copy1234-0"; a taken name leads to the next
  // counter value, for sixteen tries at most. Cutting the name at 200 bytes leaves room for the
  // additions within the usual 255-byte limit.
  for (int attempt = 0; attempt < 16 && dst.get() < 0; ++attempt) {
    *temp = "." + dstName.substr(0, 200) + ".copy" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::openat(dstDir, temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777);
    if (fd >= 0) {
      dst = Fd(fd);
    } else if (errno != EEXIST) {
      return lastError();
    }
  }
  if (dst.get() < 0) return HostFileError::exists;
  HostFileError e = copyData(src.get(), dst.get());
  if (e != HostFileError::ok) ::unlinkat(dstDir, temp->c_str(), 0);
  return e;
}

// The target changes only at the rename, which is atomic within `dstDir`. RENAME_NOREPLACE has the
// kernel test for an existing target in that same step, so no other process can create one between
// a check and the rename.
HostFileError copyFileAt(int srcDir, const char* name, int dstDir, const std::string& dstName, bool overwrite) {
  std::string temp;
  if (HostFileError e = copyToTemp(srcDir, name, dstDir, dstName, &temp); e != HostFileError::ok) return e;
  int done = overwrite ? ::renameat(dstDir, temp.c_str(), dstDir, dstName.c_str())
                       : ::renameat2(dstDir, temp.c_str(), dstDir, dstName.c_str(), RENAME_NOREPLACE);
  if (done != 0) {
    // Taken before the unlink below, which may overwrite errno.
    HostFileError e = lastError();
    ::unlinkat(dstDir, temp.c_str(), 0);
    return e;
  }
  return syncDir(dstDir);
}

// Merges one level and calls itself for each subdirectory, with `from` and `to` held open while
// the deeper levels run. The sync at the end covers the subdirectories made in `dstDir`; deeper
// levels sync their own.
HostFileError copyTree(int srcDir, int dstDir, int depth) {
  if (depth >= kMaxDepth) return HostFileError::other;
  std::vector<std::string> names;
  if (HostFileError e = readNames(srcDir, &names); e != HostFileError::ok) return e;
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(srcDir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
    if (S_ISREG(st.st_mode)) {
      if (HostFileError e = copyFileAt(srcDir, name.c_str(), dstDir, name, true); e != HostFileError::ok) return e;
    } else if (S_ISDIR(st.st_mode)) {
      // An existing name is accepted so that trees can merge. If it is a file, opening it below
      // answers notDir; if it is a link, loop.
      if (::mkdirat(dstDir, name.c_str(), st.st_mode & 0777) != 0 && errno != EEXIST) return lastError();
      Fd from;
      Fd to;
      if (HostFileError e = openSubdir(srcDir, name.c_str(), &from); e != HostFileError::ok) return e;
      if (HostFileError e = openSubdir(dstDir, name.c_str(), &to); e != HostFileError::ok) return e;
      if (HostFileError e = copyTree(from.get(), to.get(), depth + 1); e != HostFileError::ok) return e;
    }
  }
  return syncDir(dstDir);
}

}  // namespace

HostFileError hostFileRemoveDir(const char* base, const char* rel, bool recursive) {
  Parent parent;
  if (HostFileError e = openParent(base, rel, &parent); e != HostFileError::ok) return e;
  if (parent.leaf == ".") {
    // The base itself: its contents go, the directory stays, since a
    // directory cannot be removed through a descriptor of its own.
    if (!recursive) return HostFileError::invalid;
    std::vector<std::string> names;
    if (HostFileError e = readNames(parent.dir.get(), &names); e != HostFileError::ok) return e;
    for (const std::string& name : names) {
      // Depth starts at 1 because the base itself counts as level 0, as the named directory does
      // in the recursive call further down.
      if (HostFileError e = removeTree(parent.dir.get(), name.c_str(), 1); e != HostFileError::ok) return e;
    }
    return syncDir(parent.dir.get());
  }
  struct stat st;
  if (::fstatat(parent.dir.get(), parent.leaf.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return lastError();
  // Needed because removeTree would remove a plain file as well. A link to a directory also ends
  // here, since its own type was read.
  if (!S_ISDIR(st.st_mode)) return HostFileError::notDir;
  HostFileError e = recursive ? removeTree(parent.dir.get(), parent.leaf.c_str(), 0)
                              : (::unlinkat(parent.dir.get(), parent.leaf.c_str(), AT_REMOVEDIR) == 0 ? HostFileError::ok
                                                                                                       : lastError());
  if (e != HostFileError::ok) return e;
  return syncDir(parent.dir.get());
}

HostFileError hostFileCopy(const char* srcBase, const char* srcRel, const char* dstBase, const char* dstRel,
                           bool overwrite) {
  Parent src;
  Parent dst;
  if (HostFileError e = openParent(srcBase, srcRel, &src); e != HostFileError::ok) return e;
  if (HostFileError e = openParent(dstBase, dstRel, &dst); e != HostFileError::ok) return e;
  // A path that names the base has "." as its leaf, a directory, which can be neither source nor
  // target of a file copy.
  if (src.leaf == "." || dst.leaf == ".") return HostFileError::isDir;
  return copyFileAt(src.dir.get(), src.leaf.c_str(), dst.dir.get(), dst.leaf, overwrite);
}

HostFileError hostFileCopyTree(const char* srcBase, const char* srcRel, const char* dstBase, const char* dstRel) {
  Parent src;
  Parent dst;
  if (HostFileError e = openParent(srcBase, srcRel, &src); e != HostFileError::ok) return e;
  if (HostFileError e = openParent(dstBase, dstRel, &dst); e != HostFileError::ok) return e;
  Fd from;
  Fd to;
  // A leaf of "." simply opens the base again. Nothing is created here, so a missing destination
  // answers notFound.
  if (HostFileError e = openSubdir(src.dir.get(), src.leaf.c_str(), &from); e != HostFileError::ok) return e;
  if (HostFileError e = openSubdir(dst.dir.get(), dst.leaf.c_str(), &to); e != HostFileError::ok) return e;
  return copyTree(from.get(), to.get(), 0);
}
