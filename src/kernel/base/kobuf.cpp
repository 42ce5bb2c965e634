/*
 * Manages a growable byte block described by the caller's record. The appending functions first
 * compute the new end with sum, which rejects totals beyond 32 bits, then let kobufReserve grow
 * the block, and only then write and move length. A failed growth therefore leaves content and
 * length as they were. kobufInit must run before the other functions, since they trust the
 * record's pointer and sizes.
 */
#include "kernel/base/kobuf.h"

#include <cstdlib>
#include <cstring>

// length + extra, or false when that does not fit in 32 bits.
static bool sum(uint32_t length, uint64_t extra, uint32_t* total) {
  // extra is 64 bits wide, so the addition is done in 64 bits and cannot wrap before the check.
  uint64_t t = length + extra;
  if (t > UINT32_MAX) return false;
  *total = static_cast<uint32_t>(t);
  return true;
}

extern "C" {

bool kobufInit(kobuf* buffer, uint32_t size) {
  if (!buffer) return false;
  buffer->data = nullptr;
  buffer->capacity = 0;
  buffer->length = 0;
  // An empty buffer owns no block; the first kobufReserve for more than 0 bytes allocates it.
  if (size == 0) return true;
  buffer->data = static_cast<uint8_t*>(std::calloc(size, 1));
  if (!buffer->data) return false;
  buffer->capacity = size;
  return true;
}

void kobufFree(kobuf* buffer) {
  if (!buffer) return;
  std::free(buffer->data);
  buffer->data = nullptr;
  buffer->capacity = 0;
  buffer->length = 0;
}

bool kobufReserve(kobuf* buffer, uint32_t size) {
  if (!buffer) return false;
  if (size <= buffer->capacity) return true;
  // Doubling from 0 would never get anywhere: an empty buffer starts at 1.
  uint64_t capacity = buffer->capacity ? buffer->capacity : 1;
  while (capacity < size) capacity *= 2;
  // Doubling can pass the 32-bit limit while size still fits; the exact size is used then.
  // Normally a capacity of 3 asked for 10 goes 3, 6, 12.
  if (capacity > UINT32_MAX) capacity = size;
  auto* data = static_cast<uint8_t*>(std::realloc(buffer->data, static_cast<size_t>(capacity)));
  // realloc leaves the old block alive on failure, so the record must keep its pointer until the
  // new one is known to be good.
  if (!data) return false;
  std::memset(data + buffer->capacity, 0, static_cast<size_t>(capacity - buffer->capacity));
  buffer->data = data;
  buffer->capacity = static_cast<uint32_t>(capacity);
  return true;
}

bool kobufAppend(kobuf* buffer, const void* data, uint32_t length, uint32_t zeros) {
  uint32_t total;
  // Room is reserved for data and zeros together, although length later advances by the data only:
  // 3 bytes with 1 zero need 4 but add 3.
  if (!buffer || (!data && length) || !sum(buffer->length, uint64_t{length} + zeros, &total) ||
      !kobufReserve(buffer, total))
    return false;
  if (length) std::memcpy(buffer->data + buffer->length, data, length);
  buffer->length += length;
  if (zeros) std::memset(buffer->data + buffer->length, 0, zeros);
  return true;
}

bool kobufAppendFill(kobuf* buffer, uint8_t byte, uint32_t count) {
  uint32_t total;
  if (!buffer || !sum(buffer->length, count, &total) || !kobufReserve(buffer, total)) return false;
  if (count) std::memset(buffer->data + buffer->length, byte, count);
  buffer->length = total;
  return true;
}

bool kobufPutByte(kobuf* buffer, uint8_t byte) {
  uint32_t total;
  if (!buffer || !sum(buffer->length, 1, &total) || !kobufReserve(buffer, total)) return false;
  buffer->data[buffer->length] = byte;
  return true;
}

void kobufClear(kobuf* buffer) {
  if (!buffer) return;
  if (buffer->capacity) std::memset(buffer->data, 0, buffer->capacity);
  buffer->length = 0;
}

int32_t kobufFindLastByte(const kobuf* buffer, uint8_t byte) {
  if (!buffer) return -1;
  // Counting from length down to 1 and reading i - 1 keeps the unsigned index from wrapping below
  // 0, also for an empty buffer.
  for (uint32_t i = buffer->length; i > 0; --i)
    if (buffer->data[i - 1] == byte) return static_cast<int32_t>(i - 1);
  return -1;
}

int32_t kobufSeek(kobuf* buffer, int32_t offset, int whence) {
  if (!buffer) return -1;
  int64_t position;
  switch (whence) {
    case KOBUF_SEEK_SET: position = offset; break;
    case KOBUF_SEEK_CUR: position = int64_t{buffer->length} + offset; break;
    case KOBUF_SEEK_END: position = buffer->capacity; break;
    default: return -1;
  }
  // Positions above INT32_MAX are refused because the int32_t result could not carry them.
  if (position < 0 || position > buffer->capacity || position > INT32_MAX) return -1;
  buffer->length = static_cast<uint32_t>(position);
  return static_cast<int32_t>(position);
}

}  // extern "C"
