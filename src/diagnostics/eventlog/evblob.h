#pragma once
// Event argument blobs: a growable buffer of tagged values, stored as the
// binary part of a logbook record (payload kind 2), and their decoding into
// the message formatter's argument list.
//
// Blob buffer, format 2 (bytes as stored in records; values little-endian
// as the adders write them, the big-endian tags are only decoded):
//   tag        value bytes                 meaning
//   0x00       none                        empty text argument
//   0x01-0x0F  N NUL-terminated strings    text, kind 0 (N = tag & 0x0F)
//   0x11-0x1F  N strings                   text, kind 1
//   0x21-0x2F  N strings                   text, kind 2 (evblobAddString: 0x21)
//   0x40-0x4F  1 << ((tag >> 1) & 3)       integer; bit 0 signed, bit 3 big-endian
//   0x50-0x55  1, 2 or 4                   character
//   0x5C/0x5D  4                           float (0x5D big-endian)
//   0x5E/0x5F  8                           double (0x5F big-endian)
//   0x60/0x61  none                        boolean, value = tag bit 0
//   0x64       4                           pointer value
//   0xE4       u16 L, then L - 2 bytes     structured; L counts from itself,
//                                          the next u16 is its argument type
//   0xFF       none                        end of the blob
//
// Quantity element (evblobAddQuantity, 24 bytes):
//   offset size meaning
//   0      1    0xE4
//   1      2    L = 23
//   3      2    argument type 0x8402
//   5      1    0x5E
//   6      8    value (double)
//   14     1    0x45
//   15     4    unit id (signed)
//   19     1    0x44
//   20     4    unit table key: CRC-32 of the unit table's name, or
//                0xBF102BE7 without a name
//
// EvBlob record (24 bytes on i386):
//   offset size meaning
//   0      1    ownsBuffer: the blob allocated its buffer and may grow it
//   1      1    ownsRecord: evblobCreate allocated the record
//   2      1    format (2)
//   4      4    data
//   8      4    capacity
//   12     4    length in use, with the end byte
//   16     4    growStep of an owned buffer
//   20     4    count of values added
//
// EvblobArg (formatter argument, 8 bytes on i386):
//   offset size meaning
//   0      2    type code (0 ends the list; bit 15: value points to a copy)
//   2      2    size of the value
//   4      4    value, inline for 1-, 2- and 4-byte integers, else a pointer
//
// A blob is not locked; one task fills it. Owned buffers and decoded lists
// come from kmalloc.
#include <stddef.h>
#include <stdint.h>

#define EVBLOB_FORMAT 2u
#define EVBLOB_END 0xFFu
#define EVBLOB_DEFAULT_GROW 32u
#define EVBLOB_QUANTITY_SIZE 24u
#define EVBLOB_QUANTITY_TYPE 0x8402u
#define EVBLOB_NO_UNIT_TABLE_KEY 0xBF102BE7u

// Argument type codes of the decoded list.
#define EVBLOB_ARG_TEXT0 0x8201u
#define EVBLOB_ARG_TEXT1 0x8202u
#define EVBLOB_ARG_TEXT2 0x8205u
#define EVBLOB_ARG_UINT 0x140u
#define EVBLOB_ARG_INT 0x141u
#define EVBLOB_ARG_REAL 0x8151u
#define EVBLOB_ARG_COPY 0x8000u

typedef struct EvBlob {
  uint8_t ownsBuffer;
  uint8_t ownsRecord;
  uint8_t format;
  uint8_t* data;
  uint32_t capacity;
  uint32_t length;
  uint32_t growStep;
  uint32_t count;
} EvBlob;

typedef struct EvblobArg {
  uint16_t type;
  uint16_t size;
  uintptr_t value;
} EvblobArg;

#ifdef __cplusplus
static_assert(offsetof(EvBlob, format) == 2);
static_assert(sizeof(void*) != 4 || (offsetof(EvBlob, data) == 4 && offsetof(EvBlob, count) == 20 &&
                                     sizeof(EvBlob) == 24),
              "i386 layout");
static_assert(sizeof(void*) != 4 || sizeof(EvblobArg) == 8, "i386 layout");
extern "C" {
#endif

// Null for a format other than 2, or a buffer with size 0. With a buffer
// the blob writes into it and never grows; without one it owns a heap
// buffer and `size` is its growth step (0: 32).
EvBlob* evblobCreate(void* buffer, uint32_t size, uint32_t format);
// The record takes the end of the buffer (aligned down for its fields), the
// elements the bytes before it. Null for a format other than 2, a null
// buffer, or too small a buffer (below 25 bytes, or no element byte left
// after aligning the record).
EvBlob* evblobCreateToBuffer(void* buffer, uint32_t size, uint32_t format);
// Empties the blob (buffer = 0xFF). An owned buffer is replaced by a new
// one of one growth step; false when that cannot be allocated (the blob
// then keeps its old buffer, emptied).
int evblobClear(EvBlob* blob);
void evblobDestroy(EvBlob* blob);

const uint8_t* evblobGetAddress(const EvBlob* blob);
uint32_t evblobGetFormat(const EvBlob* blob);
uint32_t evblobGetSize(const EvBlob* blob);
uint32_t evblobGetGrowStep(const EvBlob* blob);
uint32_t evblobGetCapacity(const EvBlob* blob);
// Bytes up to and including the end byte; when an invalid element or the
// end of `length` comes first, the bytes of the valid elements before it.
uint32_t evblobGetSizeByBuffer(const void* buffer, uint32_t length);

// Adders: true, or false with the blob unchanged when the element does not
// fit and the buffer cannot grow.
int evblobAddBool(EvBlob* blob, int value);
int evblobAddChar(EvBlob* blob, char value);
int evblobAddInt8(EvBlob* blob, int8_t value);
int evblobAddUint8(EvBlob* blob, uint8_t value);
int evblobAddInt16(EvBlob* blob, int16_t value);
int evblobAddUint16(EvBlob* blob, uint16_t value);
int evblobAddInt32(EvBlob* blob, int32_t value);
int evblobAddUint32(EvBlob* blob, uint32_t value);
int evblobAddInt64(EvBlob* blob, int64_t value);
int evblobAddUint64(EvBlob* blob, uint64_t value);
int evblobAddFloat(EvBlob* blob, float value);
int evblobAddDouble(EvBlob* blob, double value);
int evblobAddPtr(EvBlob* blob, const void* value);
// A null text is added as an empty string.
int evblobAddString(EvBlob* blob, const char* text);
int evblobAddQuantity(EvBlob* blob, double value, int32_t unitId, const char* unitTableName);

// The unit table key of a quantity: CRC-32 of the name, 0xBF102BE7 for null.
uint32_t evblobUnitTableKey(const char* unitTableName);

// The argument list of a blob, ended by an entry of type 0, with the
// number of entries filled in `count` (may be null). Never reads past
// `length`; an invalid element ends the list. Null (count 0) for a format
// without decoder or when the list cannot be allocated.
EvblobArg* evblobDecode(const void* buffer, uint32_t length, uint32_t format, uint32_t* count);
int evblobIsDecodeable(uint32_t format);
// Frees the list and every value copy in it; null and unknown formats are
// ignored.
void evblobReleaseArgumentList(uint32_t format, EvblobArg* list);

#ifdef __cplusplus
}
#endif
