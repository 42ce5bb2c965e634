#pragma once
// Host clock: a monotonic, high-resolution counter that never jumps with
// the wall clock. Every timeout of the runtime is measured against it.
#include <cstdint>

// Nanoseconds since an arbitrary fixed point (CLOCK_MONOTONIC).
uint64_t hostMonotonicNs();

// Sleeps the calling thread for at least `us` microseconds.
void hostSleepUs(uint64_t us);
