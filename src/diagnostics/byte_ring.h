#pragma once
// Byte ring: a single-producer, single-consumer ring of bytes over a
// caller's buffer whose used size is a power of two. Positions count bytes
// without wrapping (they wrap only at 2^32, which the power-of-two mask
// makes harmless); the byte at position p is buffer[p & mask].
//
// Cost: the 20-byte record and the caller's buffer; nothing allocates.
// Locking: none. One writer and one reader may work at the same time only
// when the caller orders their position updates (the debug log holds its
// queue lock for both).
//
// ByteRing (20 bytes on i386):
//   offset size meaning
//   0      4    read position
//   4      4    write position
//   8      4    buffer
//   12     4    limit: the most bytes the ring holds
//   16     4    mask: used buffer size - 1
#include <stdint.h>

typedef struct ByteRing {
  uint32_t readPos;
  uint32_t writePos;
  uint8_t* buffer;
  uint32_t limit;
  uint32_t mask;
} ByteRing;

#ifdef __cplusplus
#include <cstddef>
static_assert(offsetof(ByteRing, writePos) == 4);
static_assert(offsetof(ByteRing, buffer) == 8);
static_assert(sizeof(void*) != 4 || (offsetof(ByteRing, mask) == 16 && sizeof(ByteRing) == 20), "i386 layout");
extern "C" {
#endif

// Uses the largest power of two not above `size` of the buffer; the limit
// becomes the smaller of that and `limit`. Null when size or limit is not
// positive, the buffer is null or size is above 2^30.
ByteRing* byteRingInit(ByteRing* ring, int32_t limit, void* buffer, int32_t size);
uint32_t byteRingFree(const ByteRing* ring);
uint32_t byteRingFill(const ByteRing* ring);
// `length`, or 0 and nothing written when fewer bytes are free.
int32_t byteRingWrite(ByteRing* ring, const void* source, int32_t length);
// Takes min(fill, length) bytes, copied unless `destination` is null; a
// negative length discards everything and answers the bytes discarded.
int32_t byteRingRead(ByteRing* ring, void* destination, int32_t length);

#ifdef __cplusplus
}
#endif
