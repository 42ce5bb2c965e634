#pragma once
// Runtime events: a task subscribes to a numbered event with task event
// bits and is sent those bits whenever another part raises the event.
// Ids whose second byte is 1 (0x100 + n) or 3 (0x300 + n) name the start
// and the end of a cycle of task class n; any other id is a runtime event
// raised by RaiseKoEvent. Ids in use: 4 a module was installed, replaced
// or removed; 1 and 2 the start and end of keeping PV values across a
// module replacement.
//
// Subscriptions are heap records in one list under the critical section
// "koEvtCS", both made on first use by whichever function comes first.
// Raising only sends event bits, so it never blocks on the subscribers.
// Cost: a subscription is 20 bytes of heap; subscribing and unsubscribing
// are constant work, raising walks every subscription of every id.
// Task class events are delivered by the task classes, which sit above the
// kernel: they install their subscription operations here, and without
// them such subscriptions are refused (null).
#include <stdint.h>

#include "kernel/rtk_object.h"

typedef struct KoEventSubscription KoEventSubscription;

// `subscribe` makes the task-class side of a subscription (which: 1 cycle
// start, 2 cycle end) and answers an opaque link, null on failure;
// `unsubscribe` ends it.
typedef struct KoEventTaskClassOps {
  void* (*subscribe)(uint32_t taskClass, uint32_t which, RtkIdent task, uint16_t bits, uint16_t* priority);
  void (*unsubscribe)(void* link);
} KoEventTaskClassOps;

#ifdef __cplusplus
extern "C" {
#endif

// task 0 means the calling task. Null (with a debug line) for a task class
// id, when the caller names no task and is no kernel task, or when no
// memory is left.
KoEventSubscription* SubscribeKoEvent(uint32_t id, RtkIdent task, uint16_t bits);
// which: 1 cycle start, 2 cycle end of the task class. *priority (may be
// null) gets the priority the subscriber's task should run at.
KoEventSubscription* SubscribeTaskclassKoEvent(uint32_t taskClass, uint32_t which, RtkIdent task, uint16_t bits,
                                               uint16_t* priority);
// Copied; null removes them.
void KoEventSetTaskClassOps(const KoEventTaskClassOps* ops);
// Ends and frees the subscription; a null subscription is ignored.
void UnsubscribeKoEvent(KoEventSubscription* subscription);
// Sends every subscription to id its bits, in subscription order; 0.
int RaiseKoEvent(uint32_t id);

#ifdef __cplusplus
}
#endif
