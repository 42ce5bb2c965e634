/*
 * Drains the status ring in shared memory and turns its slots into printable lines, and posts
 * restart commands the other way. ringRead equal to ringWrite means empty, so a ring of n slots
 * holds at most n - 1 unread ones. Acquire loads and release stores order the slot bytes against
 * the indices.
 */
#include "tools/loader/loader_ring.h"

#include <atomic>
#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kBodyMax = kLoaderRingSlotSize - 1;

uint32_t load(uint32_t* field) { return std::atomic_ref<uint32_t>(*field).load(std::memory_order_acquire); }
void store(uint32_t* field, uint32_t value) {
  std::atomic_ref<uint32_t>(*field).store(value, std::memory_order_release);
}

const uint8_t* slotAt(RtkTimeShared* record, uint32_t index) {
  return reinterpret_cast<const uint8_t*>(record) + RTK_TIME_SHARED_RING_SLOTS_OFFSET + index * kLoaderRingSlotSize;
}

// The body follows the type byte and may fill the slot without a terminating zero, so its length
// is bounded by kBodyMax.
std::string bodyText(const uint8_t* slot) {
  const char* body = reinterpret_cast<const char*>(slot + 1);
  return std::string(body, strnlen(body, kBodyMax));
}

const char* modeWord(uint8_t mode) {
  switch (mode) {
    case 97: return "diagnosis";
    case 98: return "service";
    case 99: return "run";
    default: return nullptr;
  }
}

}  // namespace

// The count goes in last: loaderRingTake refuses a ring with count 0, and whoever loads the new
// count also sees both indices reset.
bool loaderRingSetup(RtkTimeShared* record, uint32_t slots) {
  if (!record || slots == 0 || slots > RTK_TIME_SHARED_RING_MAX_SLOTS) return false;
  store(&record->ringRead, 0);
  store(&record->ringWrite, 0);
  store(&record->ringSlotCount, slots);
  return true;
}

// For type 40 the byte after the type selects the word: 98 gives "mode: service", while an
// unlisted 7 gives "mode: 7".
std::string loaderRingLine(const uint8_t* slot) {
  uint8_t type = slot[0];
  switch (type) {
    case 0:
    case 4:
    case 5: return "restart: " + std::to_string(type);
    case 21: return "log: " + bodyText(slot);
    case 22: return "text: " + bodyText(slot);
    case 23: return "version: " + bodyText(slot);
    case 40:
      if (const char* word = modeWord(slot[1])) return std::string("mode: ") + word;
      return "mode: " + std::to_string(slot[1]);
    default: return "message " + std::to_string(type);
  }
}

bool loaderRingTake(RtkTimeShared* record, std::vector<std::string>* lines) {
  if (!record) return false;
  uint32_t n = load(&record->ringSlotCount);
  uint32_t r = load(&record->ringRead);
  uint32_t w = load(&record->ringWrite);
  // The loop below works on these checked local values, so a later change of the shared words
  // cannot move r outside the slots.
  if (n == 0 || n > RTK_TIME_SHARED_RING_MAX_SLOTS || r >= n || w >= n) return false;
  while (r != w) {
    uint8_t slot[kLoaderRingSlotSize];
    std::memcpy(slot, slotAt(record, r), sizeof slot);
    lines->push_back(loaderRingLine(slot));
    // Wraps after the last slot: with n = 4, r = 3 and w = 1, slots 3 and 0 are taken and r ends
    // at 1.
    r = r + 1 < n ? r + 1 : 0;
    // Storing the index gives the slot back to the writer, which may overwrite it at once; hence
    // the copy above.
    store(&record->ringRead, r);
  }
  return true;
}

void loaderRingServe(RtkTimeShared* record) {
  if (!record) return;
  std::vector<std::string> lines;
  if (!loaderRingTake(record, &lines)) return;
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  if (!lines.empty()) std::fflush(stdout);
}

bool loaderRingRequestRestart(RtkTimeShared* record, uint32_t command) {
  if (!record || command < 102 || command > 104) return false;
  store(&record->command, command);
  return true;
}
