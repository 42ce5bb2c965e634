/*
 * Keeps a list of which task wants which event number and sends the matching ones their bits when
 * the number is raised. Subscribing, raising and unlinking work on the list under ListLock, which
 * also sets it up on first use. Ids that name a task class cycle take another path:
 * SubscribeTaskclassKoEvent hands them to the installed operations and keeps their records out of
 * the list, so RaiseKoEvent does not find them. Those operations must be installed before such a
 * subscription is made.
 */
#include "kernel/koevent.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

#include "kernel/base/kolazycs.h"
#include "kernel/base/kolist.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_memory.h"
#include "kernel/rtk_task.h"

// Subscription record (heap): the list link first, so a node pointer is
// the record pointer.
struct KoEventSubscription {
  kolistNode node;
  uint32_t id;
  RtkIdent task;
  uint16_t bits;
  void* taskClassLink;  // task class subscriptions only; never in the list
};

namespace {

std::atomic<RtkIdent> g_lock{0};
kolistHead g_list;
bool g_listReady;  // under the lock
std::atomic<KoEventTaskClassOps*> g_tcOps{nullptr};
KoEventTaskClassOps g_tcOpsStore;

// The debug log's component "KoEvent"; until the debug log exists its
// lines go to stderr, and this is the one place to redirect them.
void debugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));
void debugLine(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::fputs("KoEvent: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
}

// Looks at bits 8 to 15 only: 0x105 and 0x302 are task class ids, 0x205 is not, and 0x10105 is one
// too because higher bits are ignored.
bool isTaskClassId(uint32_t id) {
  uint32_t second = (id >> 8) & 0xFFu;
  return second == 1 || second == 3;
}

// Holds the list lock for a scope. If the critical section cannot be made, the object exists
// without a lock, so users test held() before they touch g_list.
class ListLock {
 public:
  ListLock() : id_(koLazyCriticalSection(&g_lock, "koEvtCS")) {
    if (!id_) return;
    RtkEnterCriticalSection(id_);
    // Tested inside the lock, so two first users cannot both initialise the list and lose a record
    // already linked.
    if (!g_listReady) {
      kolistHeadInit(&g_list);
      g_listReady = true;
    }
  }
  ~ListLock() {
    if (id_) RtkLeaveCriticalSection(id_);
  }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;
  bool held() const { return id_ != 0; }

 private:
  RtkIdent id_;
};

}  // namespace

extern "C" {

KoEventSubscription* SubscribeKoEvent(uint32_t id, RtkIdent task, uint16_t bits) {
  if (isTaskClassId(id)) {
    // Splits the id for the other call: 0x302 becomes task class 2 with which 2, and is put
    // together again there as 0x300 + 2.
    uint32_t which = ((id >> 8) & 0xFFu) == 1 ? 1 : 2;
    KoEventSubscription* sub = SubscribeTaskclassKoEvent(id & 0xFFu, which, task, bits, nullptr);
    if (!sub) debugLine("SubscribeKoEvent - _subscribeTcEvent failed for 0x%x", static_cast<unsigned>(id));
    return sub;
  }
  if (task == 0) task = RtkGetCurrentTaskIdent();
  // Sending to task 0 would wake whichever task raises the event.
  if (task == 0) {
    debugLine("SubscribeKoEvent - no task to wake for 0x%x", static_cast<unsigned>(id));
    return nullptr;
  }
  ListLock lock;
  if (!lock.held()) return nullptr;
  void* memory = nullptr;
  if (RtkAllocateMemory(sizeof(KoEventSubscription), 0, &memory) != RTK_OK) {
    debugLine("SubscribeKoEvent - _subscriberCreate failed for 0x%x", static_cast<unsigned>(id));
    return nullptr;
  }
  auto* sub = static_cast<KoEventSubscription*>(memory);
  kolistNodeInit(&sub->node);
  sub->id = id;
  sub->task = task;
  sub->bits = bits;
  // Inserting before the end mark appends, which gives RaiseKoEvent its subscription order.
  kolistInsertPrev(kolistEnd(&g_list), &sub->node);
  return sub;
}

KoEventSubscription* SubscribeTaskclassKoEvent(uint32_t taskClass, uint32_t which, RtkIdent task, uint16_t bits,
                                               uint16_t* priority) {
  if (which != 1 && which != 2) {
    debugLine("SubscribeTaskclassKoEvent - _encKoEvent failed for taskClass=%d, eventFlag=%d",
              static_cast<int>(taskClass), static_cast<int>(which));
    return nullptr;
  }
  if (task == 0) task = RtkGetCurrentTaskIdent();
  KoEventTaskClassOps* ops = g_tcOps.load();
  void* memory = nullptr;
  // Memory is requested last, so none of these failures leaves anything to free.
  if (task == 0 || !ops || RtkAllocateMemory(sizeof(KoEventSubscription), 0, &memory) != RTK_OK) {
    debugLine("SubscribeKoEvent - _subscribeTcEvent failed for taskClass=%d, eventFlag=%d",
              static_cast<int>(taskClass), static_cast<int>(which));
    return nullptr;
  }
  auto* sub = static_cast<KoEventSubscription*>(memory);
  kolistNodeInit(&sub->node);
  sub->id = (which == 1 ? 0x100u : 0x300u) + (taskClass & 0xFFu);
  sub->task = task;
  sub->bits = bits;
  sub->taskClassLink = ops->subscribe(taskClass, which, task, bits, priority);
  if (!sub->taskClassLink) {
    debugLine("SubscribeKoEvent - _subscribeTcEvent failed for taskClass=%d, eventFlag=%d",
              static_cast<int>(taskClass), static_cast<int>(which));
    RtkFreeMemory(sub);
    return nullptr;
  }
  return sub;
}

void KoEventSetTaskClassOps(const KoEventTaskClassOps* ops) {
  if (!ops) {
    g_tcOps.store(nullptr);
    return;
  }
  // The copy is complete before the pointer to it is published, so a caller may pass a table from
  // its stack.
  g_tcOpsStore = *ops;
  g_tcOps.store(&g_tcOpsStore);
}

void UnsubscribeKoEvent(KoEventSubscription* subscription) {
  if (!subscription) return;
  if (subscription->taskClassLink) {
    if (KoEventTaskClassOps* ops = g_tcOps.load()) ops->unsubscribe(subscription->taskClassLink);
    RtkFreeMemory(subscription);
    return;
  }
  {
    ListLock lock;
    if (!lock.held()) return;  // a record in the list was made under this lock
    // Unlinking under the lock keeps a running RaiseKoEvent off this record; its memory is freed
    // only afterwards.
    kolistDelete(&subscription->node);
  }
  RtkFreeMemory(subscription);
}

int RaiseKoEvent(uint32_t id) {
  // The lock is held for the whole walk, so no record can be unlinked while its successor is being
  // read.
  ListLock lock;
  if (!lock.held()) return 0;
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_list)); n; n = kolistNext(n)) {
    auto* sub = reinterpret_cast<KoEventSubscription*>(n);
    if (sub->id == id) RtkSendTaskEvent(sub->task, sub->bits);
  }
  return 0;
}

}  // extern "C"
