// The ring of all task classes under "KoTcCS", and the layer's start-up.
#include <cstring>

#include "cyclicsystem/sios.h"
#include "cyclicsystem/tc_state.h"
#include "kernel/rtk_lock.h"

// The records form a closed ring in which last->next is first. A zero lock means the layer is not
// initialised, and creation and lookup then refuse to work.
TcRing g_tcRing;
TcExtensionOps g_tcExt;

extern "C" {

// The table is copied, so the caller need not keep it; null removes all extensions. It must be set
// before TcInit for idleInit to be called.
void tcSetExtensionOps(const TcExtensionOps* ops) { g_tcExt = ops ? *ops : TcExtensionOps{}; }

int32_t TcInit(void) {
  if (g_tcRing.lock) RtkDeleteCriticalSection(g_tcRing.lock);
  g_tcRing = TcRing{};
  if (RtkCreateCriticalSection("KoTcCS", &g_tcRing.lock) != RTK_OK) {
    g_tcRing.lock = 0;
    return TC_E_INIT;
  }
  if (g_tcExt.idleInit && g_tcExt.idleInit() != 0) return TC_E_INIT;
  // From here on the scheduler has the function that releases flagged classes and waits for their
  // cycles.
  siosSetTaskClassRelease(tcSyncRelease);
  tcInstallKoEventBranch();
  return 0;
}

TcRecord* TcGetHandle(const char* name) {
  if (!name || !g_tcRing.lock) return nullptr;
  TcRecord* found = nullptr;
  RtkEnterCriticalSection(g_tcRing.lock);
  // The ring has no null end, so the walk has to stop after the last record.
  for (TcRecord* r = g_tcRing.first; r; r = (r == g_tcRing.last) ? nullptr : r->next) {
    if (std::strcmp(r->name, name) == 0) {
      found = r;
      break;
    }
  }
  RtkLeaveCriticalSection(g_tcRing.lock);
  return found;
}

TcRecord* tcGetFirst(void) { return g_tcRing.first; }

// Returns null after the last record, which lets callers walk the ring like a plain list.
TcRecord* tcGetNext(TcRecord* record) {
  if (!record || record == g_tcRing.last) return nullptr;
  return record->next;
}

}  // extern "C"

void tcRingAppend(TcRecord* r) {
  RtkEnterCriticalSection(g_tcRing.lock);
  if (!g_tcRing.first) {
    // Even a lone record points to itself, so next is never null while a record is linked;
    // tcRingUnlink relies on this.
    r->next = r->prev = r;
    g_tcRing.first = r;
  } else {
    r->prev = g_tcRing.last;
    r->next = g_tcRing.first;
    g_tcRing.last->next = r;
    g_tcRing.first->prev = r;
  }
  g_tcRing.last = r;
  ++g_tcRing.count;
  RtkLeaveCriticalSection(g_tcRing.lock);
}

void tcRingUnlink(TcRecord* r) {
  RtkEnterCriticalSection(g_tcRing.lock);
  // A null next marks a record that is not in the ring, and the count must then stay unchanged.
  if (r->next) {
    if (g_tcRing.count == 1) {
      g_tcRing.first = g_tcRing.last = nullptr;
    } else {
      r->prev->next = r->next;
      r->next->prev = r->prev;
      // Removing C from A, B, C joins B and A and moves last back to B.
      if (g_tcRing.first == r) g_tcRing.first = r->next;
      if (g_tcRing.last == r) g_tcRing.last = r->prev;
    }
    --g_tcRing.count;
    r->next = r->prev = nullptr;
  }
  RtkLeaveCriticalSection(g_tcRing.lock);
}
