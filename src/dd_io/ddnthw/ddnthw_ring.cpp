/*
 * Puts fixed-size messages into a ring in shared memory that another side reads. The text, type
 * and mode senders each build a whole zeroed slot and pass it to DdNtHwRingWrite, which copies it
 * and then advances the write index. The mutex orders only the writers that come through here;
 * towards the reader, the atomic indexes do the work.
 */
#include <atomic>
#include <cstring>
#include <mutex>

#include "dd_io/ddnthw/ddnthw_int.h"
#include "kernel/rtk_time_shared.h"

namespace {

constexpr uint32_t kLogMinFree = 5;

std::mutex g_ringLock;
std::atomic<uint8_t> g_mode{0};

uint32_t load(uint32_t* field) { return std::atomic_ref<uint32_t>(*field).load(std::memory_order_acquire); }
void store(uint32_t* field, uint32_t value) {
  std::atomic_ref<uint32_t>(*field).store(value, std::memory_order_release);
}

// With n 8, w 6 and r 2 the result is 8 - 4 = 4, below kLogMinFree: a log message is refused while
// other types still go in.
uint32_t freeSlots(uint32_t w, uint32_t r, uint32_t n) {
  if (w > r) return n - (w - r);
  if (r > w) return r - w;
  return n;
}

}  // namespace

extern "C" {

int DdNtHwRingWrite(const uint8_t* message) {
  RtkTimeShared* shared = RtkGetTimeShared();
  if (!shared || !message) return 1;
  std::lock_guard<std::mutex> guard(g_ringLock);
  uint32_t w = load(&shared->ringWrite);
  uint32_t n = load(&shared->ringSlotCount);
  uint32_t r = load(&shared->ringRead);
  // The other side may have written anything: never index outside the slots.
  if (n == 0 || n > RTK_TIME_SHARED_RING_MAX_SLOTS || w >= n || r >= n) return 1;
  uint32_t next = w + 1 < n ? w + 1 : 0;
  // One slot stays unused, since equal indexes mean an empty ring. With 8 slots, w 7 and r 0, next
  // wraps to 0 and the message is refused.
  if (next == r) return 1;
  if (message[0] == DDNTHW_MSG_LOG && freeSlots(w, r, n) < kLogMinFree) return 1;
  auto* slots = reinterpret_cast<uint8_t*>(shared) + RTK_TIME_SHARED_RING_SLOTS_OFFSET;
  std::memcpy(slots + w * DDNTHW_SLOT_SIZE, message, DDNTHW_SLOT_SIZE);
  // Stored last and with release order, so a reader that loads the index with acquire order sees
  // the finished slot.
  store(&shared->ringWrite, next);
  return 0;
}

int DdNtHwLogMessage(const char* text) { return ddnthwSendText(DDNTHW_MSG_LOG, text); }
int DdNtHwTextMessage(const char* text) { return ddnthwSendText(DDNTHW_MSG_TEXT, text); }
int DdNtHwVersionMessage(const char* text) { return ddnthwSendText(DDNTHW_MSG_VERSION, text); }

int DdNtHwModeRun(void) {
  ddnthwModeSet(DDNTHW_MODE_RUN);
  return 0;
}

}  // extern "C"

int ddnthwSendText(uint8_t type, const char* text) {
  uint8_t message[DDNTHW_SLOT_SIZE] = {};
  message[0] = type;
  if (text) {
    size_t length = strnlen(text, DDNTHW_TEXT_MAX);
    std::memcpy(message + 1, text, length);
  }
  return DdNtHwRingWrite(message);
}

int ddnthwSendType(uint8_t type) {
  uint8_t message[DDNTHW_SLOT_SIZE] = {};
  message[0] = type;
  return DdNtHwRingWrite(message);
}

void ddnthwModeSet(uint8_t mode) {
  // The exchange makes test and change one step: of two tasks setting the same new mode, only one
  // sends the message.
  if (g_mode.exchange(mode) == mode) return;
  uint8_t message[DDNTHW_SLOT_SIZE] = {};
  message[0] = DDNTHW_MSG_MODE;
  message[1] = mode;
  DdNtHwRingWrite(message);
}

uint8_t ddnthwModeGet() { return g_mode.load(); }
