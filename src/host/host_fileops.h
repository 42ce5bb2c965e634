#pragma once
// Host file services beneath a base directory: the stand-ins for the file
// attribute, copy, remove, volume and listing services of the Windows host.
//
// Promises:
// - `base` is a host directory path the caller trusts; `rel` is a path
//   below it with "/" separators ("" or "." names the base itself). Every
//   call resolves `rel` one component at a time from a descriptor of the
//   base, never following a symbolic link and never through the process's
//   current directory, so no path given here reaches outside `base`:
//   ".." components and absolute `rel` paths answer invalid, a link on the
//   way answers loop.
// - Whatever creates, renames or removes a name also syncs the directory
//   that holds it, so the change survives a power failure once the call
//   returns.
// - Nothing blocks beyond the file system's own work; nothing is locked;
//   errno is not part of the promise (errors come back as HostFileError).
#include <cstdint>

enum class HostFileError : int {
  ok = 0,
  notFound,     // no such file or directory (also: a component is no directory)
  denied,       // access denied, read-only file system
  exists,
  invalid,      // bad argument, "..", absolute path
  tooManyOpen,
  noSpace,
  notEmpty,
  isDir,
  notDir,
  badFd,
  loop,         // a symbolic link where a path component was expected
  nameTooLong,
  other,
};

struct HostFileStat {
  uint32_t device;
  uint32_t inode;
  uint32_t mode;
  uint32_t links;
  uint32_t user;
  uint32_t group;
  uint32_t specialDevice;
  uint64_t size;
  int64_t accessSec;  // UTC seconds since 1970
  int64_t modifySec;
  int64_t changeSec;
  bool isDir;
  bool isFile;
  bool isLink;
  bool readOnly;  // no write permission bit set at all
};

enum : uint32_t {
  HOST_OPEN_READ = 0x01,
  HOST_OPEN_WRITE = 0x02,
  HOST_OPEN_CREATE = 0x04,
  HOST_OPEN_EXCL = 0x08,
  HOST_OPEN_TRUNC = 0x10,
};

// Opens a regular file (a directory answers isDir). A file that is created
// gets read and write permission, or only read permission with
// `createReadOnly`.
HostFileError hostFileOpen(const char* base, const char* rel, uint32_t flags, bool createReadOnly, int* fd);
// Status of the name itself: a symbolic link is reported as one.
HostFileError hostFileStat(const char* base, const char* rel, HostFileStat* status);
HostFileError hostFileMakeDir(const char* base, const char* rel);
// Removes a file or a symbolic link (never what it points to).
HostFileError hostFileUnlink(const char* base, const char* rel);
// Removes an empty directory, or with `recursive` everything below it
// first; links inside are removed, not followed.
HostFileError hostFileRemoveDir(const char* base, const char* rel, bool recursive);
// Never replaces an existing target: exists.
HostFileError hostFileRename(const char* base, const char* oldRel, const char* newRel);
// Copies a regular file through a temporary file beside the target, which
// then takes the target's name, so a failed copy leaves any old target as
// it was. Without `overwrite` an existing target answers exists.
HostFileError hostFileCopy(const char* srcBase, const char* srcRel, const char* dstBase, const char* dstRel,
                           bool overwrite);
// Copies the contents of the directory src into the existing directory
// dst, replacing files of the same name; symbolic links and special files
// are left out. Stops at the first failure.
HostFileError hostFileCopyTree(const char* srcBase, const char* srcRel, const char* dstBase, const char* dstRel);
// Read-only clears every write bit; writable sets the owner's.
HostFileError hostFileSetReadOnly(const char* base, const char* rel, bool readOnly);
// Free bytes for an unprivileged caller and total bytes of the volume that
// holds `base`, and the file system id.
HostFileError hostFileVolume(const char* base, uint64_t* freeBytes, uint64_t* totalBytes, uint32_t* volumeId);

// Calls `visit` for every entry of the directory, "." and ".." included
// (both reported as directories), in host order, until it answers false.
using HostFileVisitFn = bool (*)(void* user, const char* name, const HostFileStat& status);
HostFileError hostFileList(const char* base, const char* rel, HostFileVisitFn visit, void* user);

// Descriptor I/O on a descriptor from hostFileOpen.
HostFileError hostFdRead(int fd, void* buffer, uint32_t length, uint32_t* count);
HostFileError hostFdWrite(int fd, const void* data, uint32_t length, uint32_t* count);
// origin: 0 start, 1 current, 2 end.
HostFileError hostFdSeek(int fd, int64_t offset, int origin, uint64_t* position);
HostFileError hostFdStat(int fd, HostFileStat* status);
HostFileError hostFdTruncate(int fd, uint64_t length);
// fdatasync: the data and the size reach the disk, not the times.
HostFileError hostFdSync(int fd);
HostFileError hostFdClose(int fd);
