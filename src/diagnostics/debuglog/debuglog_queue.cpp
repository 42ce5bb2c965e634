#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics/byte_ring.h"
#include "diagnostics/debuglog/debuglog_int.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"

namespace {

// Head of one queued line; the text follows without its terminator.
//   offset size meaning
//   0      4    text length
//   4      4    component
//   8      4    output index
struct EntryHead {
  uint32_t length;
  DebugLogComponent* component;
  uint32_t output;
};
static_assert(sizeof(void*) != 4 || sizeof(EntryHead) == 12, "queue entry head layout");

constexpr uint16_t kEventLines = 0x1;

RtkIdent g_lock = 0;
ByteRing g_ringRecord;
ByteRing* g_ring = nullptr;  // under g_lock
void* g_ringMemory = nullptr;
uint32_t g_missed = 0;  // under g_lock
std::atomic<uint32_t> g_task{0};

class Locked {
 public:
  Locked() : entered_(g_lock != 0 && RtkEnterCriticalSection(g_lock) == RTK_OK) {}
  ~Locked() {
    if (entered_) RtkLeaveCriticalSection(g_lock);
  }
  bool entered() const { return entered_; }

 private:
  bool entered_;
};

// One entry out of the ring into `text`; false when the ring holds none.
bool takeEntry(EntryHead* head, char* text) {
  Locked lock;
  if (!lock.entered() || !g_ring || byteRingFill(g_ring) < sizeof *head) return false;
  byteRingRead(g_ring, head, sizeof *head);
  // The writer never queues more than a line; a longer head means a broken
  // ring, and the excess is skipped rather than copied.
  uint32_t keep = head->length < kDebugLogLineMax ? head->length : kDebugLogLineMax;
  byteRingRead(g_ring, text, static_cast<int32_t>(keep));
  if (head->length > keep) byteRingRead(g_ring, nullptr, static_cast<int32_t>(head->length - keep));
  text[keep] = '\0';
  return true;
}

uint32_t takeMissed() {
  Locked lock;
  if (!lock.entered()) return 0;
  uint32_t missed = g_missed;
  g_missed = 0;
  return missed;
}

}  // namespace

bool debugLogQueueCreate(uint32_t bytes) {
  if (g_lock == 0 && RtkCreateCriticalSection("debugLogFifoWriteLock", &g_lock) != RTK_OK) {
    g_lock = 0;
    return false;
  }
  void* memory = std::malloc(bytes);
  if (!memory) return false;
  Locked lock;
  if (!byteRingInit(&g_ringRecord, static_cast<int32_t>(bytes), memory, static_cast<int32_t>(bytes))) {
    std::free(memory);
    return false;
  }
  std::free(g_ringMemory);
  g_ringMemory = memory;
  g_ring = &g_ringRecord;
  g_missed = 0;
  return true;
}

void debugLogQueuePut(DebugLogComponent* component, const char* text) {
  uint32_t length = static_cast<uint32_t>(std::strlen(text));
  if (length > kDebugLogLineMax) length = kDebugLogLineMax;
  if (length == 0) return;
  EntryHead head{length, component, component->output};
  {
    Locked lock;
    if (!lock.entered() || !g_ring) return;
    if (byteRingFree(g_ring) < sizeof head + length) {
      ++g_missed;
      return;
    }
    byteRingWrite(g_ring, &head, sizeof head);
    byteRingWrite(g_ring, text, static_cast<int32_t>(length));
    component->queuedCount.fetch_add(1);
  }
  if (uint32_t task = g_task.load()) RtkSendTaskEvent(task, kEventLines);
}

void debugLogQueueDrain(void) {
  EntryHead head;
  char text[kDebugLogLineMax + 1];
  while (takeEntry(&head, text)) {
    debugLogOutput(head.component, head.output, text);
    if (head.component->queuedCount.fetch_sub(1) == 1) debugLogFileClose(head.component);
  }
  if (uint32_t missed = takeMissed()) {
    DebugLogComponent* critical = debugLogComponentFind(kDebugLogCritical);
    if (!critical) return;
    char line[64];
    std::snprintf(line, sizeof line, "CRITICAL: %u packets missed!", static_cast<unsigned>(missed));
    debugLogOutput(critical, critical->output, line);
  }
}

void debugLogQueueSetTask(uint32_t taskIdent) { g_task.store(taskIdent); }

void debugLogQueueDestroy(void) {
  void* memory = nullptr;
  {
    Locked lock;
    if (!lock.entered()) return;
    g_ring = nullptr;
    memory = g_ringMemory;
    g_ringMemory = nullptr;
  }
  // The lock stays: writers may be waiting on it, and a deleted critical
  // section must not be entered.
  std::free(memory);
}
