/*
 * Delivers the events of a task class to subscribed callbacks. Each event keeps its observers in
 * two parallel lists, and every observer has one node in each. Subscribing and unsubscribing
 * change the lists one after the other under the lock, marking the list being changed as not
 * stable. tceRaise walks the first list under the lock, while tceRaiseUnlocked takes no lock and
 * picks a list marked stable. All events of one class share a single lock.
 */
#include "cyclicsystem/tce.h"

#include <cstddef>

#include "cyclicsystem/tc_debug.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_memory.h"

namespace {

// Steps back from nodes[index] to nodes[0] and takes that address as the observer's, so the nodes
// array must remain the first member of tceObserver.
tceObserver* observerOf(kolistNode* node, uint32_t index) {
  return reinterpret_cast<tceObserver*>(reinterpret_cast<char*>(node) - index * sizeof(kolistNode));
}

void walk(tceListDescr* descr, TcRecord* tc) {
  // The next node is taken first: a callback may unsubscribe itself.
  for (kolistNode *n = kolistNext(kolistHeadAsNode(&descr->list)), *after; n; n = after) {
    after = kolistNext(n);
    tceObserver* o = observerOf(n, descr->index);
    // An observer that is being removed may still be linked, but is skipped once active is
    // cleared.
    if (o->active) o->callback(tc, o->arg);
  }
}

}  // namespace

extern "C" {

tceObservable* tceCreate(TcRecord* tc) {
  void* memory = nullptr;
  if (RtkAllocateMemory(sizeof(tceObservable), 0, &memory) != RTK_OK) {
    TC_DEBUG("tce", 0, "tceCreate - memory allocation failed");
    return nullptr;
  }
  auto* obs = static_cast<tceObservable*>(memory);
  obs->tc = tc;
  if (RtkCreateCriticalSection(nullptr, &obs->lock) != RTK_OK) {
    TC_DEBUG("tce", 2, "tceCreate - create critical section failed for %s", tc ? tc->name : "");
    RtkFreeMemory(obs);
    return nullptr;
  }
  for (tceEvent& e : obs->events) {
    // The events borrow the lock of the observable, which is why tceDestroy deletes it only once.
    e.lock = obs->lock;
    for (uint32_t i = 0; i < 2; ++i) {
      e.lists[i].index = i;
      e.lists[i].stable = 1;
      kolistHeadInit(&e.lists[i].list);
    }
  }
  return obs;
}

void tceDestroy(tceObservable* obs) {
  if (!obs) return;
  for (tceEvent& e : obs->events) {
    kolistNode* n;
    while ((n = kolistDeleteFirst(&e.lists[0].list)) != nullptr) {
      tceObserver* o = observerOf(n, 0);
      // The observer is also linked in the second list and must leave it before its memory is
      // freed.
      kolistDelete(&o->nodes[1]);
      RtkFreeMemory(o);
    }
  }
  RtkDeleteCriticalSection(obs->lock);
  RtkFreeMemory(obs);
}

tceObserver* tceSubscribe(uint32_t event, TcRecord* tc, tceCallback callback, void* argument) {
  if (!tc || !tc->events) {
    TC_DEBUG("tce", 0, "tceSubscribe - no observable created for %s", tc ? tc->name : "");
    return nullptr;
  }
  if (event >= TCE_EVENT_COUNT || !callback) return nullptr;
  void* memory = nullptr;
  if (RtkAllocateMemory(sizeof(tceObserver), 0, &memory) != RTK_OK) {
    TC_DEBUG("tce", 0, "tceSubscribe - memory allocation failed");
    return nullptr;
  }
  auto* o = static_cast<tceObserver*>(memory);
  tceEvent* e = &tc->events->events[event];
  // The fields are filled before the node is linked, since an unlocked walk can reach it right
  // after that.
  o->callback = callback;
  o->arg = argument;
  o->event = e;
  RtkEnterCriticalSection(e->lock);
  for (tceListDescr& d : e->lists) {
    // Only one list at a time is marked unstable, so the other remains usable for
    // tceRaiseUnlocked. The fences keep the list change between the two writes of the flag.
    d.stable = 0;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    kolistNodeInit(&o->nodes[d.index]);
    kolistInsertPrev(kolistEnd(&d.list), &o->nodes[d.index]);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    d.stable = 1;
  }
  e->hasObservers = 1;
  RtkLeaveCriticalSection(e->lock);
  // The callback can be called only from here on, when both nodes are linked.
  o->active = 1;
  return o;
}

void tceUnsubscribe(tceObserver* o) {
  if (!o) return;
  // Cleared before the lock is taken, so that walks stop calling the callback even while the nodes
  // are still linked.
  o->active = 0;
  tceEvent* e = o->event;
  RtkEnterCriticalSection(e->lock);
  for (tceListDescr& d : e->lists) {
    d.stable = 0;
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    kolistDelete(&o->nodes[d.index]);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    d.stable = 1;
  }
  // Both lists hold the same observers, so checking the first is enough.
  e->hasObservers = !kolistIsEmpty(&e->lists[0].list);
  RtkLeaveCriticalSection(e->lock);
  RtkFreeMemory(o);
}

void tceRaise(tceObservable* obs, uint32_t event) {
  if (!obs || event >= TCE_EVENT_COUNT) return;
  tceEvent* e = &obs->events[event];
  // An event without observers costs no lock.
  if (!e->hasObservers) return;
  // If the lock cannot be entered, the event is dropped without a report.
  if (RtkEnterCriticalSection(e->lock) != RTK_OK) return;
  walk(&e->lists[0], obs->tc);
  RtkLeaveCriticalSection(e->lock);
}

void tceRaiseUnlocked(tceObservable* obs, uint32_t event) {
  if (!obs || event >= TCE_EVENT_COUNT) return;
  tceEvent* e = &obs->events[event];
  if (!e->hasObservers) return;
  __atomic_thread_fence(__ATOMIC_ACQUIRE);
  // If the first list is just being changed, the second is not, because writers finish one before
  // they touch the other.
  walk(e->lists[0].stable ? &e->lists[0] : &e->lists[1], obs->tc);
}

}  // extern "C"
