/*
 * Carries messages over Unix sequenced-packet sockets whose files are named from the object name.
 * Listening and connecting derive the path through the same function, so both ends meet at one
 * file. Accept polls the listener, takes one connection and checks the peer's credentials before
 * handing out an end; send and receive then work on that end's descriptor. Each record owns its
 * descriptor until its close function runs.
 */
#include "host/host_seqpacket.h"

#include <errno.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "host/host_objname.h"
#include "host/host_seqpacket_int.h"

struct HostSeqpacket {
  int fd;
};

struct HostSeqpacketListener {
  int fd;
  std::string path;
};

namespace {

constexpr char kObjectDir[] = "/dev/shm";

// FNV-1a over the bytes, xor first and then multiply with wraparound at 64 bits. Both processes
// must compute the same hash, or they would look for different files.
uint64_t fnv1a64(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 0x100000001b3ull;
  }
  return h;
}

std::string socketPath(std::string_view name) {
  std::string object = hostObjectName(name);
  std::string path = kObjectDir + object;
  if (path.size() < sizeof(sockaddr_un::sun_path)) return path;
  // Room for "~", 16 hash digits and the terminating zero.
  char hash[18];
  std::snprintf(hash, sizeof hash, "~%016llX", static_cast<unsigned long long>(fnv1a64(object)));
  // With the 108 bytes of sun_path on Linux, a long path is cut to 90 characters and gains 17,
  // giving 107 and leaving one byte for the terminator.
  path.resize(sizeof(sockaddr_un::sun_path) - 1 - 17);
  return path + hash;
}

bool fillAddress(const std::string& path, sockaddr_un* addr) {
  // Zeroing first supplies the terminator after the copied path.
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.data(), path.size());
  return true;
}

int newSocket() { return socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0); }

// 1 readable, 0 timeout, -1 failure.
int waitReadable(int fd, uint32_t timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  // poll takes a negative time as no limit, so larger values are capped: 3000000000 waits
  // 2147483647 ms instead of turning negative.
  int ms = timeoutMs == kHostSeqpacketForever ? -1 : static_cast<int>(std::min<uint32_t>(timeoutMs, INT32_MAX));
  for (;;) {
    int n = poll(&p, 1, ms);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

}  // namespace

int hostSeqpacketFd(const HostSeqpacket* end) { return end->fd; }

HostSeqpacketListener* hostSeqpacketListen(std::string_view name) {
  std::string path = socketPath(name);
  sockaddr_un addr;
  // The socket gets its final name only after its mode is 0600: it is
  // bound inside a private directory first and then moved into place, so
  // no other user can connect in between.
  std::string dir = std::string(kObjectDir) + "/ferrant.bind.XXXXXX";
  if (!mkdtemp(dir.data())) return nullptr;
  std::string temp = dir + "/s";
  int fd = newSocket();
  bool ok = fd >= 0 && fillAddress(temp, &addr) && bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  // rename comes last and replaces an old file in one step, so whoever finds the name finds a
  // socket that already listens.
  ok = ok && chmod(temp.c_str(), 0600) == 0 && listen(fd, 4) == 0 && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) {
    unlink(temp.c_str());
    if (fd >= 0) close(fd);
  }
  // The directory should be empty by now, since the socket was moved out, unlinked or never made.
  rmdir(dir.c_str());
  if (!ok) return nullptr;
  return new HostSeqpacketListener{fd, path};
}

void hostSeqpacketListenerClose(HostSeqpacketListener* listener) {
  if (!listener) return;
  unlink(listener->path.c_str());
  close(listener->fd);
  delete listener;
}

HostSeqpacketStatus hostSeqpacketAccept(HostSeqpacketListener* listener, HostPid expectedPeer, uint32_t timeoutMs,
                                        HostSeqpacket** out) {
  int ready = waitReadable(listener->fd, timeoutMs);
  if (ready < 0) return HostSeqpacketStatus::Failed;
  if (ready == 0) return HostSeqpacketStatus::Timeout;
  int fd = accept4(listener->fd, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd < 0) return HostSeqpacketStatus::Failed;
  ucred cred;
  socklen_t len = sizeof cred;
  // No record owns the descriptor yet, so each early return from here on must close it.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) {
    close(fd);
    return HostSeqpacketStatus::Failed;
  }
  if (cred.pid != expectedPeer || cred.uid != geteuid()) {
    close(fd);
    return HostSeqpacketStatus::Refused;
  }
  *out = new HostSeqpacket{fd};
  return HostSeqpacketStatus::Ok;
}

HostSeqpacketStatus hostSeqpacketConnect(std::string_view name, HostSeqpacket** out) {
  sockaddr_un addr;
  if (!fillAddress(socketPath(name), &addr)) return HostSeqpacketStatus::Failed;
  int fd = newSocket();
  if (fd < 0) return HostSeqpacketStatus::Failed;
  int rc;
  do rc = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  while (rc != 0 && errno == EINTR);
  if (rc != 0) {
    // Saved because close may change errno.
    int err = errno;
    close(fd);
    // ECONNREFUSED means the file exists but nobody listens on it, as after a listener that ended
    // without unlinking.
    return err == ENOENT || err == ECONNREFUSED ? HostSeqpacketStatus::Missing : HostSeqpacketStatus::Failed;
  }
  *out = new HostSeqpacket{fd};
  return HostSeqpacketStatus::Ok;
}

HostSeqpacketStatus hostSeqpacketSend(HostSeqpacket* end, std::span<const std::byte> message) {
  for (;;) {
    ssize_t n = send(end->fd, message.data(), message.size(), MSG_NOSIGNAL);
    if (n == static_cast<ssize_t>(message.size())) return HostSeqpacketStatus::Ok;
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EPIPE || errno == ECONNRESET) ? HostSeqpacketStatus::Closed
                                                           : HostSeqpacketStatus::Failed;
  }
}

HostSeqpacketStatus hostSeqpacketReceive(HostSeqpacket* end, std::span<std::byte> buffer, uint32_t timeoutMs,
                                         size_t* size) {
  int ready = waitReadable(end->fd, timeoutMs);
  if (ready < 0) return HostSeqpacketStatus::Failed;
  if (ready == 0) return HostSeqpacketStatus::Timeout;
  ssize_t n;
  // MSG_TRUNC makes recv return the full length: a 100-byte datagram in a 64-byte buffer gives
  // 100.
  do n = recv(end->fd, buffer.data(), buffer.size(), MSG_TRUNC);
  while (n < 0 && errno == EINTR);
  if (n == 0 || (n < 0 && errno == ECONNRESET)) return HostSeqpacketStatus::Closed;
  if (n < 0) return HostSeqpacketStatus::Failed;
  *size = static_cast<size_t>(n);
  return HostSeqpacketStatus::Ok;
}

void hostSeqpacketClose(HostSeqpacket* end) {
  if (!end) return;
  close(end->fd);
  delete end;
}
