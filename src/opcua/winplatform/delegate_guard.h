#pragma once
// The guard of one family of functions that a component attaches at run
// time: stubs call through the family's table only while the guard admits
// them, and an attach or detach first shuts the guard and waits until every
// call in progress has left, so no stub ever runs on a table being replaced.
//
// The lock is held only for the two fields, never while a stub's function
// runs: a long call does not block other calls, but a call that never
// returns keeps the next attach of its family waiting.
#include <stdint.h>

#include "kernel/rtk_object.h"

struct DelegateGuard {
  uint8_t active;   // 1: stubs may call through the table
  uint32_t calls;   // stub calls that entered and have not left
  RtkIdent lock;    // critical section over the two fields above
  RtkIdent wake;    // semaphore (0, maximum 1): the last call out wakes a disable
};

// A zeroed, active guard; null when its memory, lock or semaphore cannot be
// had (nothing stays allocated then).
DelegateGuard* delegateGuardCreate();
// Each answers false for a null guard or a lock that cannot be taken.
// Enter also answers false while the guard is inactive; true counts the call in.
bool delegateGuardEnter(DelegateGuard* guard);
bool delegateGuardLeave(DelegateGuard* guard);
// Clears active and waits, in rounds of 500 microseconds, until no call is
// in progress.
bool delegateGuardDisable(DelegateGuard* guard);
bool delegateGuardEnable(DelegateGuard* guard);
// Disables, then deletes the lock and semaphore and frees the guard. A
// family's guard lives as long as the process; this is for guards of a
// shorter life.
void delegateGuardDestroy(DelegateGuard* guard);
