#pragma once
// The loader's side of the shared time record (layout in
// kernel/rtk_time_shared.h). ferrant reads and writes the same words from
// its own threads, so each field is accessed as one aligned 32-bit atomic
// word; the loader writes only the outside's fields (stepCounter,
// speedFactor, the instance-up word) once the instance runs.
#include <stdint.h>

#include "kernel/rtk_time_shared.h"

// The loader's mapping: the record, room for the front-end ring and the
// instance-up word, rounded up to 64 KiB.
inline constexpr uint32_t kLoaderMappingBytes = 64 * 1024;
static_assert(kLoaderMappingBytes >= RTK_TIME_SHARED_MIN_SIZE);

void loaderStoreU32(uint32_t* field, uint32_t value);
uint32_t loaderLoadU32(const uint32_t* field);
void loaderSetStepCounter(RtkTimeShared* record, int32_t steps);
int32_t loaderGetStepCounter(const RtkTimeShared* record);
void loaderSetSpeedFactor(RtkTimeShared* record, float factor);
float loaderGetSpeedFactor(const RtkTimeShared* record);
void loaderSetInstanceUp(RtkTimeShared* record, bool up);
uint32_t loaderGetInstanceUp(const RtkTimeShared* record);
// The boot mode that ferrant published for its running start; 0 until its
// boot has evaluated one (the loader makes the mapping zeroed).
uint32_t loaderGetBootMode(const RtkTimeShared* record);
// The clock as one 64-bit file time, read as the kernel reads it: the
// high word before and after the low word, again when it moved.
uint64_t loaderReadClock(const RtkTimeShared* record);
