/*
 * Keeps shared memory mappings as records on a linked list, with the record addresses as handles.
 * Opening creates the host object or joins an existing one, then links a record; size, address and
 * close search that list first, under the same lock. Registering removes leftover names before it
 * publishes the table.
 */
#include <cstring>
#include <mutex>
#include <new>

#include "host/host_objsweep.h"
#include "host/host_shm.h"
#include "kernel/vlisc.h"
#include "kernel/vlisc_host.h"

namespace {

struct VliscShm {
  VliscShm* next;
  uint32_t magic;
  HostShm* host;
  void* address;
  uint32_t size;
  char name[256];
};

std::recursive_mutex g_lock;
VliscShm* g_first = nullptr;  // newest first

// Call with g_lock held.
VliscShm* findLive(VliscHandle handle) {
  for (VliscShm* s = g_first; s; s = s->next) {
    // Addresses are compared before the magic is read, so an unknown handle is not dereferenced.
    if (s == handle) return s->magic == VLISC_SHM_MAGIC ? s : nullptr;
  }
  return nullptr;
}

bool nameOpen(const char* name) {
  for (VliscShm* s = g_first; s; s = s->next) {
    if (std::strcmp(s->name, name) == 0) return true;
  }
  return false;
}

const char* fixedName() { return VLISC_FIXED_SHM_NAME; }

VliscHandle openByName(const char* name) {
  // 255 characters and the terminator fill name[256], so the strcpy below fits.
  if (!name || std::strlen(name) > 255) return nullptr;
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  // A name open in this process is refused until its handle is closed.
  if (nameOpen(name)) return nullptr;
  std::string hostName = vliscHostObjectName(kVliscKindShm, name);
  HostShm* host = hostShmCreate(hostName, VLISC_SHM_BYTES);
  // When creation gives nothing, an existing object of that name is tried.
  if (!host) host = hostShmOpen(hostName);
  // A smaller object of that name would fault on the first access beyond it.
  if (host && hostShmSize(host) < VLISC_SHM_BYTES) {
    hostShmClose(host);
    host = nullptr;
  }
  if (!host) return nullptr;
  auto* s = new (std::nothrow) VliscShm{};
  if (!s) {
    hostShmClose(host);
    return nullptr;
  }
  s->magic = VLISC_SHM_MAGIC;
  s->host = host;
  s->address = hostShmAddress(host);
  s->size = VLISC_SHM_BYTES;
  std::strcpy(s->name, name);
  s->next = g_first;
  g_first = s;
  return s;
}

int32_t size(VliscHandle handle) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  VliscShm* s = findLive(handle);
  // 0x1000000 is 16,777,216 and fits the signed result.
  return s && s->size ? static_cast<int32_t>(s->size) : -1;
}

void* address(VliscHandle handle) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  VliscShm* s = findLive(handle);
  return s ? s->address : nullptr;
}

void close(VliscHandle handle) {
  std::lock_guard<std::recursive_mutex> hold(g_lock);
  VliscShm* s = findLive(handle);
  if (!s) return;
  // The link points at whichever pointer leads to s, so removing the head needs no special case.
  for (VliscShm** link = &g_first; *link; link = &(*link)->next) {
    if (*link == s) {
      *link = s->next;
      break;
    }
  }
  hostShmClose(s->host);
  std::memset(s, 0, sizeof *s);
  delete s;
}

constexpr VliscShmOps kOps{fixedName, openByName, size, address, close};

}  // namespace

extern "C" void vliscRegisterShm(void) {
  hostObjectUnlinkPrefix(vliscHostPrefix(kVliscKindShm));
  vliscSetShmOps(&kOps);
}
