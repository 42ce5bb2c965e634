/*
 * Keeps host events behind heap records whose addresses serve as handles. Create and open wrap a
 * host event and enter its record in the live set, where trigger and wait look a handle up before
 * using it. Registering clears leftover names before it publishes the table.
 */
#include <mutex>
#include <new>
#include <set>

#include "host/host_event.h"
#include "host/host_event_new.h"
#include "host/host_objsweep.h"
#include "kernel/vlisc.h"
#include "kernel/vlisc_host.h"

namespace {

struct VliscEvent {
  uint32_t magic;
  HostEvent* host;
};

std::mutex g_lock;
std::set<VliscEvent*> g_live;

VliscEvent* live(VliscHandle handle) {
  auto* e = static_cast<VliscEvent*>(handle);
  std::lock_guard<std::mutex> hold(g_lock);
  // Membership comes first, so a pointer outside the set is not dereferenced.
  return g_live.count(e) && e->magic == VLISC_EVENT_MAGIC && e->host ? e : nullptr;
}

VliscHandle wrap(HostEvent* host) {
  if (!host) return nullptr;
  auto* e = new (std::nothrow) VliscEvent{VLISC_EVENT_MAGIC, host};
  if (e) {
    std::lock_guard<std::mutex> hold(g_lock);
    // The insert can throw when memory runs out; the record and host event are then released
    // below.
    try {
      g_live.insert(e);
      return e;
    } catch (...) {
    }
  }
  delete e;
  hostEventClose(host);
  return nullptr;
}

VliscHandle create(const char* name) {
  if (!name) return nullptr;
  std::string host = vliscHostObjectName(kVliscKindEvent, name);
  HostEvent* ev = hostEventCreateNew(host);
  if (!ev) return nullptr;
  VliscHandle h = wrap(ev);
  // The event is closed by now, but its name would remain and block a later create.
  if (!h) hostEventUnlink(host);
  return h;
}

VliscHandle open(const char* name) { return name ? wrap(hostEventOpen(vliscHostObjectName(kVliscKindEvent, name))) : nullptr; }

bool trigger(VliscHandle handle) {
  VliscEvent* e = live(handle);
  return e && hostEventSet(e->host);
}

bool wait(VliscHandle handle, uint32_t milliseconds) {
  VliscEvent* e = live(handle);
  if (!e) return false;
  // Widened before multiplying: 5,000,000 ms become 5,000,000,000 us, more than 32 bits hold.
  uint64_t us = milliseconds == VLISC_WAIT_FOREVER ? kHostEventForever : uint64_t(milliseconds) * 1000;
  return hostEventWait(e->host, us);
}

void close(VliscHandle handle) {
  auto* e = static_cast<VliscEvent*>(handle);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // Of two closers, one erases the record and goes on.
    if (!g_live.erase(e)) return;
  }
  hostEventClose(e->host);
  e->magic = 0;
  e->host = nullptr;
  delete e;
}

constexpr VliscEventOps kOps{create, open, trigger, wait, close};

}  // namespace

extern "C" void vliscRegisterEvents(void) {
  hostObjectUnlinkPrefix(vliscHostPrefix(kVliscKindEvent));
  vliscSetEventOps(&kOps);
}
