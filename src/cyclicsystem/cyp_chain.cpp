// The chain of programs of one class, ordered by orderMajor, then
// orderMinor; a new program goes before the first with a larger major key
// or the same major key and a minor key not smaller than its own, so among
// equal keys the newest runs first. Changes happen inside the class's
// chain lock, which the cycle holds while it walks.
#include "cyclicsystem/cyp_state.h"
#include "cyclicsystem/tc_state.h"
#include "kernel/rtk_lock.h"

namespace {

void link(cypRecord* r, TcRecord* tc) {
  cypRecord** at = &tc->firstProgram;
  while (*at && !((*at)->orderMajor > r->orderMajor ||
                  ((*at)->orderMajor == r->orderMajor && (*at)->orderMinor >= r->orderMinor)))
    at = &(*at)->next;
  r->next = *at;
  *at = r;
  ++tc->programCount;
}

bool unlink(cypRecord* r, TcRecord* tc) {
  for (cypRecord** at = &tc->firstProgram; *at; at = &(*at)->next) {
    if (*at != r) continue;
    *at = r->next;
    r->next = nullptr;
    --tc->programCount;
    return true;
  }
  return false;
}

TcRecord* classOf(const cypRecord* r) {
  char name[TC_NAME_MAX];
  return TcNo2Name(r->tcNo, name, sizeof name) ? TcGetHandle(name) : nullptr;
}

}  // namespace

extern "C" {

int cypInsert(cypRecord* record, TcRecord* tc, uint8_t orderMajor, uint8_t orderMinor) {
  if (!cypValid(record) || !tc) return 0;
  record->orderMinor = orderMinor;
  record->tcNo = tc->number;
  record->orderMajor = orderMajor;
  RtkEnterCriticalSection(tc->chainLock);
  link(record, tc);
  RtkLeaveCriticalSection(tc->chainLock);
  return 1;
}

int cypUnlink(cypRecord* record) {
  if (!cypValid(record)) return 0;
  TcRecord* tc = classOf(record);
  if (!tc) return 0;
  RtkEnterCriticalSection(tc->chainLock);
  bool done = unlink(record, tc);
  RtkLeaveCriticalSection(tc->chainLock);
  return done;
}

// Removal of a dynamic program. The cycle may be walking the chain, so the
// record is unlinked and freed only inside the chain lock, that is between
// two cycles of its class; asked for from within the walk (a program
// removing itself or a sibling) it is only marked, and the walk's end
// frees it.
int cypDeleteDynamicProg(cypRecord* record) {
  if (!cypValid(record)) return 0;
  TcRecord* tc = classOf(record);
  if (!tc) return 0;
  record->state = CYP_STATE_REMOVING;
  RtkEnterCriticalSection(tc->chainLock);
  bool done;
  if (tc->walking) {
    record->freePending = 1;
    done = true;
  } else {
    done = unlink(record, tc);
    if (done) cypRelease(record);
  }
  RtkLeaveCriticalSection(tc->chainLock);
  return done;
}

}  // extern "C"

void cypReapPending(TcRecord* tc) {
  cypRecord** at = &tc->firstProgram;
  while (*at) {
    cypRecord* r = *at;
    if (!r->freePending) {
      at = &r->next;
      continue;
    }
    *at = r->next;
    --tc->programCount;
    cypRelease(r);
  }
}
