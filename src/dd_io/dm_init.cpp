/*
 * Owns the global device manager state and its main lock. DmInit builds the pools, name partition,
 * lock and observer list, and takes everything down again if one of them fails.
 */
#include "dd_io/dm.h"
#include "dd_io/dm_state.h"
#include "kernel/base/kores.h"
#include "kernel/rtk_lock.h"

DmState dmState;

DmLock::DmLock() : held_(dmState.lock != 0 && RtkEnterCriticalSection(dmState.lock) == RTK_OK) {}

DmLock::~DmLock() {
  if (held_) RtkLeaveCriticalSection(dmState.lock);
}

namespace {

void releaseAll(DmState& s) {
  dmObserversDestroy();
  if (s.lock != 0) RtkDeleteCriticalSection(s.lock);
  if (s.names != nullptr) koresReleaseStrPart("devAdmin", s.names);
  doaDestroy(s.opens);
  doaDestroy(s.instances);
  doaDestroy(s.drivers);
  s = DmState{};
}

}  // namespace

extern "C" DmStatus DmInit(void) {
  DmState& s = dmState;
  // An existing lock marks a finished DmInit, so a repeated call changes nothing.
  if (s.lock != 0) return 0;
  s.drivers = doaCreate(sizeof(DmDriverRecord), 128);
  s.instances = doaCreate(sizeof(DmInstanceRecord), 1024);
  s.opens = doaCreate(sizeof(DmOpenRecord), 2048);
  s.names = koresGetStrPart("devAdmin");
  // The chain stops at the first failure, so the observer list is created only once everything
  // before it exists.
  bool ok = s.drivers != nullptr && s.instances != nullptr && s.opens != nullptr && s.names != nullptr &&
            RtkCreateCriticalSection("DmCSDevAdmin", &s.lock) == RTK_OK && dmObserversCreate();
  if (!ok) {
    releaseAll(s);
    return DM_E_CREATE;
  }
  return 0;
}
