#pragma once
// Task-class events: every class owns an observable of eight events that it
// raises when it starts or stops and at fixed points of each cycle (tc.h,
// TCE_*). Callbacks run in the raising task.
//
// Each event keeps its observers in two lists that a writer changes one
// after the other, each bracketed by its `stable` flag, so tceRaiseUnlocked
// (safe from the I/O scheduler task) can walk whichever list is not being
// changed. tceRaise walks list 0 under the observable's lock. An observer
// whose `active` is cleared is not called any more, even by a raise that is
// already walking. Cost: an event without observers is one byte test.
#include <stdint.h>

#include "cyclicsystem/tc.h"
#include "kernel/base/kolist.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef void (*tceCallback)(TcRecord* tc, void* argument);

typedef struct tceListDescr {
  uint32_t index;  // the observer node this list uses
  volatile uint8_t stable;
  kolistHead list;
} tceListDescr;

typedef struct tceEvent {
  volatile uint8_t hasObservers;
  RtkIdent lock;
  tceListDescr lists[2];
} tceEvent;

struct tceObservable {
  TcRecord* tc;
  RtkIdent lock;
  tceEvent events[TCE_EVENT_COUNT];
};

typedef struct tceObserver {
  kolistNode nodes[2];
  volatile uint8_t active;
  tceCallback callback;
  void* arg;
  tceEvent* event;
} tceObserver;

tceObservable* tceCreate(TcRecord* tc);
void tceDestroy(tceObservable* observable);
// Null for an event number outside 0-7, a class without observable, or no
// memory.
tceObserver* tceSubscribe(uint32_t event, TcRecord* tc, tceCallback callback, void* argument);
void tceUnsubscribe(tceObserver* observer);
void tceRaise(tceObservable* observable, uint32_t event);
void tceRaiseUnlocked(tceObservable* observable, uint32_t event);

#ifdef __cplusplus
}
#endif
