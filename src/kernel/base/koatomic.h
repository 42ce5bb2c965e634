#pragma once
// Word operations on memory that other tasks (and devices) change at the
// same time: bit masks, counters and single-access copies. No locks.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Combine the mask into the word in one read-modify-write, so no bit that
// another task sets in between is lost.
void koatomicAnd(volatile uint32_t* word, uint32_t mask);
void koatomicOr(volatile uint32_t* word, uint32_t mask);
void koatomicXor(volatile uint32_t* word, uint32_t mask);
void koatomicAnd8(volatile uint8_t* byte, uint8_t mask);
void koatomicOr8(volatile uint8_t* byte, uint8_t mask);
void koatomicXor8(volatile uint8_t* byte, uint8_t mask);
// Interlocked; each answers the value before the change.
uint32_t koatomicInc(volatile uint32_t* word);
uint32_t koatomicDec(volatile uint32_t* word);
uint32_t koatomicSwap(volatile uint32_t* word, uint32_t value);
// One access each way, so a reader never sees half of a word.
void koatomicCopy32(volatile uint32_t* destination, const volatile uint32_t* source);
void koatomicCopy8(volatile uint8_t* destination, const volatile uint8_t* source);

#ifdef __cplusplus
}
#endif
