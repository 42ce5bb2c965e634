/*
 * Queues bytes in a caller's buffer. byteRingInit fixes mask and limit, byteRingWrite copies in
 * and then advances writePos, byteRingRead copies out and then advances readPos, and both work out
 * the space or fill from these two positions. Init has to succeed first, because the other
 * functions check neither the record nor its buffer.
 */
#include "diagnostics/byte_ring.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int32_t kMaxSize = 1 << 30;

// Comparing with value / 2 keeps the shift from overflowing: 100 ends at 64, because 64 is above
// 50.
uint32_t largestPowerOfTwoNotAbove(uint32_t value) {
  uint32_t p = 1;
  while (p <= value / 2) p <<= 1;
  return p;
}
}  // namespace

extern "C" {

ByteRing* byteRingInit(ByteRing* ring, int32_t limit, void* buffer, int32_t size) {
  if (!ring || !buffer || size <= 0 || limit <= 0 || size > kMaxSize) return nullptr;
  uint32_t used = largestPowerOfTwoNotAbove(static_cast<uint32_t>(size));
  ring->readPos = 0;
  ring->writePos = 0;
  ring->buffer = static_cast<uint8_t*>(buffer);
  ring->limit = std::min(used, static_cast<uint32_t>(limit));
  ring->mask = used - 1;
  return ring;
}

uint32_t byteRingFree(const ByteRing* ring) { return ring->limit + ring->readPos - ring->writePos; }

// The unsigned difference stays right after writePos has wrapped: 2 minus 0xFFFFFFFE is 4.
uint32_t byteRingFill(const ByteRing* ring) { return ring->writePos - ring->readPos; }

int32_t byteRingWrite(ByteRing* ring, const void* source, int32_t length) {
  if (length <= 0 || static_cast<uint32_t>(length) > byteRingFree(ring)) return 0;
  const auto* src = static_cast<const uint8_t*>(source);
  uint32_t at = ring->writePos & ring->mask;
  // A block that passes the end goes on at the front: with 16 bytes used, offset 14 and length 5,
  // 2 bytes go to the end and 3 to the front.
  uint32_t first = std::min(static_cast<uint32_t>(length), ring->mask + 1 - at);
  std::memcpy(ring->buffer + at, src, first);
  std::memcpy(ring->buffer, src + first, length - first);
  ring->writePos += static_cast<uint32_t>(length);
  return length;
}

int32_t byteRingRead(ByteRing* ring, void* destination, int32_t length) {
  uint32_t fill = byteRingFill(ring);
  if (length < 0) {
    ring->readPos = ring->writePos;
    return static_cast<int32_t>(fill);
  }
  uint32_t take = std::min(fill, static_cast<uint32_t>(length));
  if (destination) {
    auto* dst = static_cast<uint8_t*>(destination);
    uint32_t at = ring->readPos & ring->mask;
    uint32_t first = std::min(take, ring->mask + 1 - at);
    std::memcpy(dst, ring->buffer + at, first);
    std::memcpy(dst + first, ring->buffer, take - first);
  }
  ring->readPos += take;
  return static_cast<int32_t>(take);
}

}  // extern "C"
