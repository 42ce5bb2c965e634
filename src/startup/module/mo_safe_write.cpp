/*
 * Splits a checksum-keeping write into a recorded intent and its execution. Prepare works out the
 * new table word from the old image bytes and sets the mark last; commit copies from the record
 * and clears the mark last. Recovery runs the same commit, so an interrupted step can be repeated
 * from its start.
 */
#include "startup/module/mo_safe_write.h"

#include <string.h>

#include <atomic>

#include "kernel/base/kolazycs.h"
#include "kernel/rtk_lock.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"

namespace {

struct PendingWrite {
  uint8_t* destination;
  uint32_t length;
  uint8_t* tableWord;
  uint32_t newValue;
  uint8_t bytes[MO_BLOCK_SIZE];
  std::atomic<bool> pending;
};

PendingWrite g_pending;
std::atomic<RtkIdent> g_lock{0};

}  // namespace

uint32_t moSafeWriteLock() { return koLazyCriticalSection(&g_lock, "NmiCritSec"); }

uint16_t moSafeWriteInit(void) { return moSafeWriteLock() ? 0 : RTK_E_NO_RESOURCE; }

void moSafeWritePrepare(uint8_t* image, uint32_t coveredEnd, uint32_t offset, std::span<const uint8_t> bytes,
                        uint8_t* tableWord) {
  const uint32_t end = offset + (uint32_t)bytes.size();
  uint32_t value = 0;
  if (tableWord) {
    value = moGetLong(tableWord);
    // Whole words only: partial words at either end are merged with the
    // bytes the step leaves alone.
    for (uint32_t word = offset & ~3u; word < end && word + 4 <= coveredEnd; word += 4) {
      uint8_t after[4];
      for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t at = word + i;
        // A write of 2 bytes at offset 6 takes bytes 4 and 5 from the image and 6 and 7 from the
        // source.
        after[i] = at >= offset && at < end ? bytes[at - offset] : image[at];
      }
      // Word plus table value stays constant modulo 2^32: a word going from 5 to 3 raises a table
      // value of 10 to 12.
      value += moGetLong(image + word) - moGetLong(after);
    }
  }
  g_pending.destination = image + offset;
  g_pending.length = (uint32_t)bytes.size();
  g_pending.tableWord = tableWord;
  g_pending.newValue = value;
  memcpy(g_pending.bytes, bytes.data(), bytes.size());
  // Release order makes the filled record visible before its mark.
  g_pending.pending.store(true, std::memory_order_release);
}

void moSafeWriteCommit() {
  if (!g_pending.pending.load(std::memory_order_acquire)) return;
  // Repeating this is harmless, since both stores use recorded values and compute nothing from the
  // image.
  memcpy(g_pending.destination, g_pending.bytes, g_pending.length);
  if (g_pending.tableWord) moPutLong(g_pending.tableWord, g_pending.newValue);
  g_pending.pending.store(false, std::memory_order_release);
}

void moSafeWriteRecover(void) {
  const RtkIdent lock = moSafeWriteLock();
  // Without the kernel no writer can be running, so the step is completed
  // all the same.
  if (lock) RtkEnterCriticalSection(lock);
  moSafeWriteCommit();
  if (lock) RtkLeaveCriticalSection(lock);
}
