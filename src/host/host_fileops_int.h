#pragma once
// Shared pieces of the host file services: descriptor ownership, errno
// translation and the walk from the base directory to a name's parent.
#include <string>

#include "host/host_fileops.h"

namespace hostfile {

// Owns one descriptor; -1 is none.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept;
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd();
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

HostFileError fromErrno(int error);
HostFileError lastError();

// The directory that holds the last component of `rel`, opened for reading
// (so it can be synced), and that component ("." for the base itself).
struct Parent {
  Fd dir;
  std::string leaf;
};
HostFileError openParent(const char* base, const char* rel, Parent* parent);
// A directory below `dir` by one component, not following a link.
HostFileError openSubdir(int dir, const char* name, Fd* out);
void statFrom(const void* hostStat, HostFileStat* status);
// Syncs a directory after a change of its names; failures are reported.
HostFileError syncDir(int dir);

}  // namespace hostfile
