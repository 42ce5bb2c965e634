#include "startup/restart/crm_store.h"

#include <cstring>

#include "host/host_fileops.h"

namespace {

constexpr const char* kBase = ".";

bool writeAll(int fd, const uint8_t* bytes, bool sync) {
  uint32_t count = 0;
  if (hostFdWrite(fd, bytes, CRM_BLOCK_SIZE, &count) != HostFileError::ok || count != CRM_BLOCK_SIZE) return false;
  // A longer copy left by something else would be refused at every load.
  if (hostFdTruncate(fd, CRM_BLOCK_SIZE) != HostFileError::ok) return false;
  return !sync || hostFdSync(fd) == HostFileError::ok;
}

}  // namespace

bool crmStoreLoad(uint8_t* bytes) {
  std::memset(bytes, 0, CRM_BLOCK_SIZE);
  int fd = -1;
  HostFileError e = hostFileOpen(kBase, CRM_BLOCK_NAME, HOST_OPEN_READ, false, &fd);
  if (e == HostFileError::notFound) return true;
  if (e != HostFileError::ok) return false;
  HostFileStat st{};
  uint8_t copy[CRM_BLOCK_SIZE];
  uint32_t count = 0;
  // A copy of another size is not ours to trust: it is replaced as a new block.
  if (hostFdStat(fd, &st) == HostFileError::ok && st.size == CRM_BLOCK_SIZE &&
      hostFdRead(fd, copy, CRM_BLOCK_SIZE, &count) == HostFileError::ok && count == CRM_BLOCK_SIZE) {
    std::memcpy(bytes, copy, CRM_BLOCK_SIZE);
  }
  hostFdClose(fd);
  return true;
}

bool crmStoreSave(const uint8_t* bytes, bool sync) {
  // Written in place in one write of the whole block: a torn copy after a
  // power failure is what the complement check catches at the next start.
  int fd = -1;
  if (hostFileOpen(kBase, CRM_BLOCK_NAME, HOST_OPEN_WRITE | HOST_OPEN_CREATE, false, &fd) != HostFileError::ok) {
    return false;
  }
  bool written = writeAll(fd, bytes, sync);
  hostFdClose(fd);
  return written;
}
