#pragma once
// The partition semaphore file "logfile.txt" in the root of each partition
// device: whether a write to that partition is in progress and how many
// change sets it has received since the last start.
//
//   offset size content
//   0      1    state letter: 'C' closed (no write in progress), 'O' open
//   1      10   change-set counter, "%010d" of the signed 32-bit counter
//   11     1    0x00 (terminator of the text)
//   12     4    FNV-1a 32 of bytes 0-10, little-endian
//
// Pure encoding and decoding; no file access, no allocation.
#include <stddef.h>
#include <stdint.h>

#include <span>

#define PARTSEMA_FILE_NAME "logfile.txt"
#define PARTSEMA_FILE_SIZE 16u
#define PARTSEMA_TEXT_SIZE 11u

struct PartitionSemaImage {
  char state;
  char counter[10];
  char zero;
  uint8_t hash[4];
};
static_assert(sizeof(PartitionSemaImage) == PARTSEMA_FILE_SIZE, "semaphore file is 16 bytes");
static_assert(offsetof(PartitionSemaImage, state) == 0, "state letter at 0");
static_assert(offsetof(PartitionSemaImage, counter) == 1, "counter digits at 1");
static_assert(offsetof(PartitionSemaImage, zero) == 11, "terminator at 11");
static_assert(offsetof(PartitionSemaImage, hash) == 12, "hash at 12");

// What the bytes of one file say. Not valid: wrong size or wrong hash.
struct PartitionSemaDecoded {
  bool valid;
  bool closed;
  int32_t counter;
};

// The 16 bytes of a semaphore with the letter 'O' (open) or 'C' and the
// counter.
PartitionSemaImage partitionSemaEncode(bool open, int32_t counter);

// `bytes` is what was read; anything but exactly 16 bytes is not valid.
// The counter is read as decimal digits from offset 1, never past offset 10.
PartitionSemaDecoded partitionSemaDecode(std::span<const uint8_t> bytes);
