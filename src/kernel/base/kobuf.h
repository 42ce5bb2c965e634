#pragma once
// Growable byte buffer. The record is the caller's; the data is one heap
// block whose capacity doubles as needed (amortised O(1) appends, one
// copy per growth). The bytes behind `length` up to `capacity` are zero
// after every operation but kobufPutByte and a backward kobufSeek, so a
// text appended to it stays terminated while capacity > length.
// No locks: one owner at a time.
//
// kobuf (12 bytes on the 32-bit host)
//   offset size meaning
//   0      4    data (null while capacity is 0)
//   4      4    capacity in bytes
//   8      4    length: bytes in use
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef struct kobuf {
  uint8_t* data;
  uint32_t capacity;
  uint32_t length;
} kobuf;

#ifdef __cplusplus
static_assert(sizeof(void*) != 4 || sizeof(kobuf) == 12, "kobuf layout");
static_assert(offsetof(kobuf, capacity) == sizeof(void*) && offsetof(kobuf, length) == sizeof(void*) + 4,
              "kobuf layout");
extern "C" {
#endif

// Zeroed data of `size` bytes (none for 0), length 0; false without memory.
bool kobufInit(kobuf* buffer, uint32_t size);
// Releases the data; the record is empty afterwards.
void kobufFree(kobuf* buffer);
// Doubles the capacity until it is at least `size`, keeping the content
// and zeroing the new bytes; false (buffer unchanged) without memory.
bool kobufReserve(kobuf* buffer, uint32_t size);
// Copies `length` bytes behind the content and zeroes `zeros` bytes after
// them; `length` of the buffer advances by the data only.
bool kobufAppend(kobuf* buffer, const void* data, uint32_t length, uint32_t zeros);
bool kobufAppendFill(kobuf* buffer, uint8_t byte, uint32_t count);
// Stores one byte at `length` without advancing it (a terminator, say),
// growing the buffer when it is full; false without memory.
bool kobufPutByte(kobuf* buffer, uint8_t byte);
// Zeroes the whole capacity; length 0.
void kobufClear(kobuf* buffer);
// Offset of the last `byte` before `length`, -1 when there is none.
int32_t kobufFindLastByte(const kobuf* buffer, uint8_t byte);

#define KOBUF_SEEK_SET 0  // offset from the start
#define KOBUF_SEEK_CUR 1  // offset from length (negative goes back)
#define KOBUF_SEEK_END 2  // length = capacity; offset unused
// Moves `length`; answers the new length, or -1 for a position outside
// 0..capacity or an unknown whence (length unchanged).
int32_t kobufSeek(kobuf* buffer, int32_t offset, int whence);

#ifdef __cplusplus
}
#endif
