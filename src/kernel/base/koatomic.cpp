/*
 * Wraps the compiler's atomic builtins as plain functions on 32-bit and 8-bit values. The
 * operations that modify a value in place are sequentially consistent, while the copies are
 * relaxed and order no other memory access.
 */
#include "kernel/base/koatomic.h"

// The combining operations are interlocked as well: that costs a bus lock
// per call but leaves no window on a multi-processor host.

void koatomicAnd(volatile uint32_t* word, uint32_t mask) { __atomic_fetch_and(word, mask, __ATOMIC_SEQ_CST); }
void koatomicOr(volatile uint32_t* word, uint32_t mask) { __atomic_fetch_or(word, mask, __ATOMIC_SEQ_CST); }
void koatomicXor(volatile uint32_t* word, uint32_t mask) { __atomic_fetch_xor(word, mask, __ATOMIC_SEQ_CST); }
void koatomicAnd8(volatile uint8_t* byte, uint8_t mask) { __atomic_fetch_and(byte, mask, __ATOMIC_SEQ_CST); }
void koatomicOr8(volatile uint8_t* byte, uint8_t mask) { __atomic_fetch_or(byte, mask, __ATOMIC_SEQ_CST); }
void koatomicXor8(volatile uint8_t* byte, uint8_t mask) { __atomic_fetch_xor(byte, mask, __ATOMIC_SEQ_CST); }

// Counts wrap: 5 becomes 6 and answers 5, while 0xFFFFFFFF becomes 0.
uint32_t koatomicInc(volatile uint32_t* word) { return __atomic_fetch_add(word, 1u, __ATOMIC_SEQ_CST); }
// A caller that takes a count from 1 to 0 gets 1 back, not 0.
uint32_t koatomicDec(volatile uint32_t* word) { return __atomic_fetch_sub(word, 1u, __ATOMIC_SEQ_CST); }
uint32_t koatomicSwap(volatile uint32_t* word, uint32_t value) {
  return __atomic_exchange_n(word, value, __ATOMIC_SEQ_CST);
}

// The load and the store are each atomic but the pair is not: a change to the source in between is
// missed.
void koatomicCopy32(volatile uint32_t* destination, const volatile uint32_t* source) {
  __atomic_store_n(destination, __atomic_load_n(source, __ATOMIC_RELAXED), __ATOMIC_RELAXED);
}
void koatomicCopy8(volatile uint8_t* destination, const volatile uint8_t* source) {
  __atomic_store_n(destination, __atomic_load_n(source, __ATOMIC_RELAXED), __ATOMIC_RELAXED);
}
