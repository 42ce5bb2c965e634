#pragma once
// Helpers shared by the ring's files: byte copies that continue at the ring
// start, and the walk bound.
#include "diagnostics/eventlog/evlog_format.h"

namespace evlog {

// `position` must lie inside the ring and `length` be at most its size.
void copyOut(const EvlogRing* ring, uint32_t position, void* destination, uint32_t length);
void copyIn(EvlogRing* ring, uint32_t position, const void* source, uint32_t length);

// (a + b) mod size for a, b below size, without 32-bit overflow.
inline uint32_t ringAdd(uint32_t size, uint32_t a, uint32_t b) {
  uint64_t sum = uint64_t(a) + b;
  return uint32_t(sum >= size ? sum - size : sum);
}

// No sound ring holds more records than this; a walk that takes more steps
// follows a loop of damaged links.
inline uint32_t maxRecords(const EvlogRing* ring) { return ring->size / EVLOG_MIN_RECORD + 1; }

}  // namespace evlog
