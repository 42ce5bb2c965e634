#include "kernel/base/koexc_frame.h"

#include <cstdlib>
#include <cstring>

#include "host/host_fault.h"
#include "host/host_mutex.h"
#include "host/host_thread.h"
#include "kernel/base/kolist.h"

namespace {

// The node comes first: the list hands back node pointers.
struct Frame {
  kolistNode node;
  HostThreadId thread;
};

struct FrameList {
  HostMutex* lock;
  kolistHead frames;
};

FrameList* frameList() {
  static FrameList list;
  // The head's pseudo-nodes point into the record, so it is set up in
  // place rather than built and copied.
  static const bool ready = [] {
    list.lock = hostMutexCreate();
    kolistHeadInit(&list.frames);
    return list.lock != nullptr;
  }();
  return ready ? &list : nullptr;
}

struct CopyRequest {
  void* destination;
  const void* source;
  size_t length;
};

// A byte loop, not memcpy: the source may fault part-way, and a library or
// sanitizer copy routine must not be the code that is left by the jump. It
// reads whatever memory it is pointed at (that is its job), so the address
// sanitizer is told not to judge it.
[[gnu::no_sanitize_address]] int copyWork(void* argument) {
  auto* r = static_cast<CopyRequest*>(argument);
  auto* to = static_cast<volatile unsigned char*>(r->destination);
  auto* from = static_cast<const volatile unsigned char*>(r->source);
  for (size_t i = 0; i < r->length; ++i) to[i] = from[i];
  return 0;
}

}  // namespace

extern "C" {

int koexcInit(void) { return frameList() ? 1 : 0; }

int koexcTry(koexcFunction function, void* argument) {
  FrameList* list = frameList();
  if (!list || !function) return 1;
  auto* frame = static_cast<Frame*>(std::malloc(sizeof(Frame)));
  if (!frame) return 1;
  kolistNodeInit(&frame->node);
  frame->thread = hostCurrentThreadId();
  {
    HostMutexGuard guard(list->lock);
    kolistInsertNext(kolistHeadAsNode(&list->frames), &frame->node);
  }
  int result = 1;
  if (!hostFaultRun(function, argument, &result)) result = 1;
  {
    HostMutexGuard guard(list->lock);
    kolistDelete(&frame->node);
  }
  std::free(frame);
  return result;
}

int koexcSafeCopy(void* destination, const void* source, size_t length) {
  CopyRequest request{destination, source, length};
  return koexcTry(copyWork, &request) == 0 ? 0 : 1;
}

int koexcRecover(uint32_t hostThreadId) {
  FrameList* list = frameList();
  if (!list) return 0;
  bool found = false;
  {
    HostMutexGuard guard(list->lock);
    for (kolistNode* n = kolistNext(kolistHeadAsNode(&list->frames)); n && !found; n = kolistNext(n))
      found = reinterpret_cast<Frame*>(n)->thread == hostThreadId;
  }
  return found && hostFaultRequestRecovery(hostThreadId) ? 1 : 0;
}

}  // extern "C"
