/*
 * Replaces a family's function table while stubs may be calling through it. The guard is shut and
 * drained, the entries are rewritten, and the guard is opened again.
 */
#include "opcua/winplatform/delegate_family.h"

#include <algorithm>

bool delegateFamilyAttach(DelegateFamily* family, uint32_t givenCount, const DelegateEntry* given) {
  if (!family) return false;
  std::lock_guard<std::mutex> serial(family->attachLock);
  DelegateGuard* guard = family->guard.load(std::memory_order_acquire);
  if (!guard) {
    guard = delegateGuardCreate();
    if (!guard) return false;
    family->guard.store(guard, std::memory_order_release);
  }
  // Waits for calls in progress, so an attach made from inside a call of the same family would
  // wait for itself.
  if (!delegateGuardDisable(guard)) return false;
  uint32_t n = given ? std::min(givenCount, family->count) : 0;
  std::fill(family->entries, family->entries + family->count, nullptr);
  std::copy(given, given + n, family->entries);
  return delegateGuardEnable(guard);
}

bool delegateFamilyDetach(DelegateFamily* family) {
  if (!family) return false;
  // The guard is opened again afterwards, so stubs are admitted but find empty entries.
  return delegateFamilyAttach(family, family->count, nullptr);
}
