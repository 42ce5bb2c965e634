// The task-class branch of the runtime events: a subscription to the cycle
// start (0x100 + n, event 5) or cycle end (0x300 + n, event 6) of class n
// is an observer of that event that sends the subscriber's task its bits.
#include "cyclicsystem/tc_debug.h"
#include "cyclicsystem/tc_state.h"
#include "cyclicsystem/tce.h"
#include "kernel/koevent.h"
#include "kernel/rtk_memory.h"
#include "kernel/rtk_task.h"

namespace {

// Added to the class's cyclic priority to form the value handed back to the subscriber.
constexpr uint16_t kSubscriberPriorityBoost = 37;

struct Link {
  tceObserver* observer;
  RtkIdent task;
  uint16_t bits;
};

void wake(TcRecord*, void* argument) {
  auto* link = static_cast<Link*>(argument);
  RtkSendTaskEvent(link->task, link->bits);
}

// Resolves the class, registers wake on its event, then makes sure the class cycles; each failure
// undoes the earlier steps and answers null. For taskClass 4 and which 1, id is 0x104; id serves
// the log texts alone, while which picks the event.
void* subscribe(uint32_t taskClass, uint32_t which, RtkIdent task, uint16_t bits, uint16_t* priority) {
  uint32_t id = (which == 1 ? 0x100u : 0x300u) + taskClass;
  char name[TC_NAME_MAX];
  TcRecord* tc = TcNo2Name(taskClass, name, sizeof name) ? TcGetHandle(name) : nullptr;
  if (!tc) {
    TC_DEBUG("KoEvent", 0, "_subscribeTcEvent - TcGetHandle failed for koEvent=0x%x (tcNo=%d)",
             static_cast<unsigned>(id), static_cast<int>(taskClass));
    return nullptr;
  }
  void* memory = nullptr;
  if (RtkAllocateMemory(sizeof(Link), 0, &memory) != RTK_OK) {
    TC_DEBUG("KoEvent", 0, "_subscribeTcEvent - _subscriberCreate failed for koEvent=0x%x", static_cast<unsigned>(id));
    return nullptr;
  }
  auto* link = static_cast<Link*>(memory);
  // Task and bits are filled in before tceSubscribe because wake reads them and the event may be
  // raised as soon as the observer is registered.
  link->task = task;
  link->bits = bits;
  link->observer = tceSubscribe(which == 1 ? TCE_INPUT_DONE : TCE_PROGRAMS_DONE, tc, wake, link);
  if (!link->observer) {
    TC_DEBUG("KoEvent", 0, "_subscribeTcEvent - _registerTcEvent failed for %s", tc->name);
    RtkFreeMemory(link);
    return nullptr;
  }
  if (TcStartCyclicIfRequired(tc) != 0) {
    TC_DEBUG("KoEvent", 0, "SubscribeKoEvent - TcStartCyclicIfRequired failed for %s", tc->name);
    // The observer goes before the link is freed, since wake gets the link as its argument.
    tceUnsubscribe(link->observer);
    RtkFreeMemory(link);
    return nullptr;
  }
  if (priority) {
    // The sum is formed in 32 bits so that it can be capped: 210 gives 247, while 230 gives 267
    // and is cut to 255.
    uint32_t boosted = TcInfoGetCyclicPriority(tc) + kSubscriberPriorityBoost;
    *priority = static_cast<uint16_t>(boosted > 255 ? 255 : boosted);
  }
  return link;
}

void unsubscribe(void* argument) {
  auto* link = static_cast<Link*>(argument);
  tceUnsubscribe(link->observer);
  RtkFreeMemory(link);
}

}  // namespace

void tcInstallKoEventBranch() {
  static const KoEventTaskClassOps ops{subscribe, unsubscribe};
  KoEventSetTaskClassOps(&ops);
}
