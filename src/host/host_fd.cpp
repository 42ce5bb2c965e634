// Large-file interfaces: sizes and inode numbers of a 32-bit build
// would otherwise overflow (EOVERFLOW) on big files and file systems.
#define _FILE_OFFSET_BITS 64
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/host_fileops_int.h"

using namespace hostfile;

HostFileError hostFdRead(int fd, void* buffer, uint32_t length, uint32_t* count) {
  ssize_t got;
  // Retries only when a signal came before any data. A short read is a success, and a count of 0
  // means end of file.
  do {
    got = ::read(fd, buffer, length);
  } while (got < 0 && errno == EINTR);
  if (got < 0) return lastError();
  *count = uint32_t(got);
  return HostFileError::ok;
}

HostFileError hostFdWrite(int fd, const void* data, uint32_t length, uint32_t* count) {
  ssize_t put;
  // A partial write is a success as well, so the caller must compare *count with length.
  do {
    put = ::write(fd, data, length);
  } while (put < 0 && errno == EINTR);
  if (put < 0) return lastError();
  *count = uint32_t(put);
  return HostFileError::ok;
}

HostFileError hostFdSeek(int fd, int64_t offset, int origin, uint64_t* position) {
  static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
  // origin indexes kWhence (0 start, 1 current position, 2 end), so it is checked first.
  if (origin < 0 || origin > 2) return HostFileError::invalid;
  off_t at = ::lseek(fd, off_t(offset), kWhence[origin]);
  if (at < 0) return lastError();
  *position = uint64_t(at);
  return HostFileError::ok;
}

HostFileError hostFdStat(int fd, HostFileStat* status) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return lastError();
  statFrom(&st, status);
  return HostFileError::ok;
}

HostFileError hostFdTruncate(int fd, uint64_t length) {
  // A length beyond the present end extends the file with zeros.
  return ::ftruncate(fd, off_t(length)) == 0 ? HostFileError::ok : lastError();
}

HostFileError hostFdSync(int fd) { return ::fdatasync(fd) == 0 ? HostFileError::ok : lastError(); }

// Not repeated on EINTR: Linux has freed the descriptor by then, and its number may already belong
// to another thread's file.
HostFileError hostFdClose(int fd) { return ::close(fd) == 0 ? HostFileError::ok : lastError(); }
