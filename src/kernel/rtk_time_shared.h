#pragma once
// The shared time record RtkTimeShared: the first bytes of the instance's
// shared memory "FERRANTDPR" + instance name. The outside loader creates
// and sizes the mapping; ferrant only opens it. Simulated time lives here:
// the I/O scheduler advances it one system tick per pass, the outside
// halts, steps or paces it, and the kernel clock and microsecond counter
// read it instead of the host clock.
//
// Layout (little-endian, byte offsets from the start of the mapping):
//   offset size  field          written by
//   0      4     passCounter    I/O scheduler (liveness counter for the outside)
//   4      4     command        outside (restart request 102, 103, 104)
//   8      4     tickUsec       I/O scheduler start (system tick in us)
//   12     4     tickHostUsec   I/O scheduler (host us per pass, running average)
//   16     4     clockLow       I/O scheduler, RtkSetRealTimeClock
//   20     4     clockHigh      (clock: UTC Windows file time, 100 ns since 1601)
//   24     4     usecCounter    I/O scheduler, RtkReadUsecCounter
//   28     4     tickStartUsec  I/O scheduler (usecTotal at the start of the tick)
//   32     4     usecTotal      I/O scheduler (simulated us since start, wraps)
//   36     4     stepCounter    outside, I/O scheduler (0 run, n>0 n passes, -1 halted)
//   40     4     speedFactor    outside (32-bit float)
//   44     4     ringRead       front-end status ring: read index
//   48     4     ringWrite      front-end status ring: write index
//   52     4     ringSlotCount  front-end status ring: number of slots
//   56     257*n ring slots     (RTK_TIME_SHARED_RING_SLOT_SIZE bytes each)
//   13520  1024  instance base directory (outside; zero-terminated path
//                                  against which relative device bases resolve)
//   14544  4     boot mode      ferrant (the boot mode of the running start,
//                                  0x01 ... 0x40; 0 until the boot is through)
//   14568  4     instance-up word (outside; read by the stop tool, ferrant
//                                  neither reads nor writes it)
//
// Another process shares the record, so every field is read and written
// as one aligned 32-bit access (std::atomic_ref in C++). The clock is two
// words written low word first; its high word changes only on a carry of
// the low word. The ring slot count comes from outside: a reader bounds it
// by RTK_TIME_SHARED_RING_MAX_SLOTS before indexing.
#include <stdint.h>

#define RTK_TIME_SHARED_RING_SLOTS_OFFSET 56u
#define RTK_TIME_SHARED_RING_SLOT_SIZE 257u
#define RTK_TIME_SHARED_BASE_DIR_OFFSET 13520u
#define RTK_TIME_SHARED_BASE_DIR_SIZE 1024u
#define RTK_TIME_SHARED_BOOT_MODE_OFFSET 14544u
#define RTK_TIME_SHARED_INSTANCE_UP_OFFSET 14568u
// A mapping smaller than this cannot hold the record up to the instance-up word.
#define RTK_TIME_SHARED_MIN_SIZE (RTK_TIME_SHARED_INSTANCE_UP_OFFSET + 4u)
// The most ring slots that fit between the ring header and the base directory.
#define RTK_TIME_SHARED_RING_MAX_SLOTS \
  ((RTK_TIME_SHARED_BASE_DIR_OFFSET - RTK_TIME_SHARED_RING_SLOTS_OFFSET) / RTK_TIME_SHARED_RING_SLOT_SIZE)

// Difference between the file time epoch (1601) and the Unix epoch (1970)
// in 100 ns units, and the file time units per second and per millisecond.
#define RTK_FILETIME_UNIX_EPOCH 116444736000000000ull
#define RTK_FILETIME_PER_SEC 10000000ull
#define RTK_FILETIME_PER_MS 10000ull

typedef struct RtkTimeShared {
  uint32_t passCounter;
  uint32_t command;
  uint32_t tickUsec;
  uint32_t tickHostUsec;
  uint32_t clockLow;
  uint32_t clockHigh;
  uint32_t usecCounter;
  uint32_t tickStartUsec;
  uint32_t usecTotal;
  int32_t stepCounter;
  float speedFactor;
  uint32_t ringRead;
  uint32_t ringWrite;
  uint32_t ringSlotCount;
  // Ring slots follow at RTK_TIME_SHARED_RING_SLOTS_OFFSET, the instance-up
  // word at RTK_TIME_SHARED_INSTANCE_UP_OFFSET; both are reached by offset
  // from the record's address.
} RtkTimeShared;

#ifdef __cplusplus
#include <cstddef>
static_assert(offsetof(RtkTimeShared, passCounter) == 0);
static_assert(offsetof(RtkTimeShared, command) == 4);
static_assert(offsetof(RtkTimeShared, tickUsec) == 8);
static_assert(offsetof(RtkTimeShared, tickHostUsec) == 12);
static_assert(offsetof(RtkTimeShared, clockLow) == 16);
static_assert(offsetof(RtkTimeShared, clockHigh) == 20);
static_assert(offsetof(RtkTimeShared, usecCounter) == 24);
static_assert(offsetof(RtkTimeShared, tickStartUsec) == 28);
static_assert(offsetof(RtkTimeShared, usecTotal) == 32);
static_assert(offsetof(RtkTimeShared, stepCounter) == 36);
static_assert(offsetof(RtkTimeShared, speedFactor) == 40);
static_assert(offsetof(RtkTimeShared, ringRead) == 44);
static_assert(offsetof(RtkTimeShared, ringWrite) == 48);
static_assert(offsetof(RtkTimeShared, ringSlotCount) == 52);
static_assert(sizeof(RtkTimeShared) == RTK_TIME_SHARED_RING_SLOTS_OFFSET);
static_assert(sizeof(float) == 4);
static_assert(RTK_TIME_SHARED_RING_MAX_SLOTS == 52);
static_assert(RTK_TIME_SHARED_BASE_DIR_OFFSET + RTK_TIME_SHARED_BASE_DIR_SIZE <= RTK_TIME_SHARED_BOOT_MODE_OFFSET);
static_assert(RTK_TIME_SHARED_BOOT_MODE_OFFSET % 4 == 0);
static_assert(RTK_TIME_SHARED_BOOT_MODE_OFFSET + 4 <= RTK_TIME_SHARED_INSTANCE_UP_OFFSET);
extern "C" {
#endif

// Sets the process-wide pointer to the record. Called once by the process
// entry, before the first task exists; the address never changes after.
// Null is accepted (no instance attached) and keeps the kernel clock at rest.
void RtkSetTimeShared(void* view);
// The record, or null while no view has been set.
RtkTimeShared* RtkGetTimeShared(void);

#ifdef __cplusplus
}
#endif
