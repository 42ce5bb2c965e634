/*
 * Builds event argument blobs by appending tagged values to a buffer that ends in EVBLOB_END after
 * every successful step. The typed adders only choose a tag and a value size; they all go through
 * add, which asks reserve for room and moves the end byte. The two ownership flags set at creation
 * decide whether the buffer may grow, how clearing works and what evblobDestroy frees.
 */
#include "diagnostics/eventlog/evblob.h"

#include <cstring>
#include <new>

#include "kernel/base/crc32.h"
#include "kernel/base/kmalloc.h"

namespace {

// The end byte counts as used, so an empty blob has length 1 and the buffer needs at least one
// byte.
void makeEmpty(EvBlob* blob) {
  blob->data[0] = EVBLOB_END;
  blob->length = 1;
  blob->count = 0;
}

// Grows an owned buffer until `need` more bytes fit.
bool reserve(EvBlob* blob, uint32_t need) {
  // The length never exceeds the capacity, so this subtraction cannot wrap.
  if (blob->capacity - blob->length >= need) return true;
  if (!blob->ownsBuffer) return false;
  // Counted in 64 bits so that the sum cannot wrap before the range check. The loop ends because
  // an owned buffer has a growth step above 0. With capacity 32, length 30, need 5 and step 32,
  // the 2 free bytes are too few and the capacity becomes 64.
  uint64_t capacity = blob->capacity;
  while (capacity - blob->length < need) capacity += blob->growStep;
  if (capacity > 0xFFFFFFFFu) return false;
  auto* data = static_cast<uint8_t*>(kmalloc(size_t(capacity)));
  if (!data) return false;
  // The blob is touched only once the new buffer exists, so a failed allocation leaves it as it
  // was.
  std::memcpy(data, blob->data, blob->length);
  kofree(blob->data);
  blob->data = data;
  blob->capacity = uint32_t(capacity);
  return true;
}

// Writes tag and value over the end byte and closes the blob again.
int add(EvBlob* blob, uint8_t tag, const void* value, uint32_t size) {
  if (!blob || !reserve(blob, size + 1)) return 0;
  // The tag takes the place of the old end byte, so an element costs size + 1 bytes in all. Adding
  // the 16-bit value 0x1234 to an empty blob gives 42 34 12 FF, length 4 and count 1.
  uint8_t* at = blob->data + blob->length - 1;
  at[0] = tag;
  if (size) std::memcpy(at + 1, value, size);
  at[1 + size] = EVBLOB_END;
  blob->length += size + 1;
  blob->count += 1;
  return 1;
}

EvBlob* init(EvBlob* blob, bool ownsRecord, uint8_t* data, uint32_t capacity, bool ownsBuffer,
             uint32_t growStep) {
  *blob = EvBlob{uint8_t(ownsBuffer), uint8_t(ownsRecord), EVBLOB_FORMAT, data, capacity, 0, growStep, 0};
  makeEmpty(blob);
  return blob;
}

}  // namespace

extern "C" EvBlob* evblobCreate(void* buffer, uint32_t size, uint32_t format) {
  if (format != EVBLOB_FORMAT || (buffer && size == 0)) return nullptr;
  auto* blob = static_cast<EvBlob*>(kmalloc(sizeof(EvBlob)));
  if (!blob) return nullptr;
  // With ownsBuffer false, reserve refuses to grow, and evblobDestroy frees the record but leaves
  // the caller's buffer alone.
  if (buffer) return init(blob, true, static_cast<uint8_t*>(buffer), size, false, 0);
  const uint32_t step = size ? size : EVBLOB_DEFAULT_GROW;
  auto* data = static_cast<uint8_t*>(kmalloc(step));
  if (!data) {
    kofree(blob);
    return nullptr;
  }
  return init(blob, true, data, step, true, step);
}

extern "C" EvBlob* evblobCreateToBuffer(void* buffer, uint32_t size, uint32_t format) {
  if (format != EVBLOB_FORMAT || !buffer || size < sizeof(EvBlob) + 1) return nullptr;
  // The record's fields need their alignment; the elements take what is left.
  const uintptr_t end = reinterpret_cast<uintptr_t>(buffer) + size;
  // Example with a 24-byte record aligned to 4: a buffer at 0x1000 of size 102 ends at 0x1066, the
  // record would start at 0x104E and is moved down to 0x104C, which leaves 76 bytes for the
  // elements.
  const uintptr_t record = (end - sizeof(EvBlob)) & ~uintptr_t(alignof(EvBlob) - 1);
  // Aligning down can reach or pass the start of the buffer; even at equality there would be no
  // byte for the end mark.
  if (record <= reinterpret_cast<uintptr_t>(buffer)) return nullptr;
  const uint32_t elements = uint32_t(record - reinterpret_cast<uintptr_t>(buffer));
  auto* blob = new (reinterpret_cast<void*>(record)) EvBlob;
  return init(blob, false, static_cast<uint8_t*>(buffer), elements, false, 0);
}

extern "C" int evblobClear(EvBlob* blob) {
  if (!blob) return 0;
  if (blob->ownsBuffer) {
    // The new buffer is obtained before the old one is freed, so the blob has a usable buffer on
    // both paths. A blob that had grown shrinks back to one growth step.
    auto* data = static_cast<uint8_t*>(kmalloc(blob->growStep));
    if (!data) {
      makeEmpty(blob);
      return 0;
    }
    kofree(blob->data);
    blob->data = data;
    blob->capacity = blob->growStep;
  } else {
    std::memset(blob->data, 0, blob->capacity);
  }
  makeEmpty(blob);
  return 1;
}

extern "C" void evblobDestroy(EvBlob* blob) {
  if (!blob) return;
  if (blob->ownsBuffer) kofree(blob->data);
  // A record placed by evblobCreateToBuffer lies in the caller's memory, so it is zeroed instead
  // of freed.
  if (blob->ownsRecord)
    kofree(blob);
  else
    std::memset(static_cast<void*>(blob), 0, sizeof *blob);
}

extern "C" const uint8_t* evblobGetAddress(const EvBlob* blob) { return blob->data; }
extern "C" uint32_t evblobGetFormat(const EvBlob* blob) { return blob->format; }
extern "C" uint32_t evblobGetSize(const EvBlob* blob) { return blob->length; }
extern "C" uint32_t evblobGetGrowStep(const EvBlob* blob) { return blob->growStep; }
extern "C" uint32_t evblobGetCapacity(const EvBlob* blob) { return blob->capacity; }

// The values are stored little-endian, which is the host's order on every
// target this runtime is built for.
extern "C" int evblobAddBool(EvBlob* blob, int value) { return add(blob, value ? 0x61 : 0x60, nullptr, 0); }
extern "C" int evblobAddChar(EvBlob* blob, char value) { return add(blob, 0x50, &value, 1); }
extern "C" int evblobAddUint8(EvBlob* blob, uint8_t value) { return add(blob, 0x40, &value, 1); }
extern "C" int evblobAddInt8(EvBlob* blob, int8_t value) { return add(blob, 0x41, &value, 1); }
extern "C" int evblobAddUint16(EvBlob* blob, uint16_t value) { return add(blob, 0x42, &value, 2); }
extern "C" int evblobAddInt16(EvBlob* blob, int16_t value) { return add(blob, 0x43, &value, 2); }
extern "C" int evblobAddUint32(EvBlob* blob, uint32_t value) { return add(blob, 0x44, &value, 4); }
extern "C" int evblobAddInt32(EvBlob* blob, int32_t value) { return add(blob, 0x45, &value, 4); }
extern "C" int evblobAddUint64(EvBlob* blob, uint64_t value) { return add(blob, 0x46, &value, 8); }
extern "C" int evblobAddInt64(EvBlob* blob, int64_t value) { return add(blob, 0x47, &value, 8); }
extern "C" int evblobAddFloat(EvBlob* blob, float value) { return add(blob, 0x5C, &value, 4); }
extern "C" int evblobAddDouble(EvBlob* blob, double value) { return add(blob, 0x5E, &value, 8); }

extern "C" int evblobAddPtr(EvBlob* blob, const void* value) {
  // Only the low 32 bits are kept, so the element has the same size whatever the pointer width.
  const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(value));
  return add(blob, 0x64, &word, 4);
}

extern "C" int evblobAddString(EvBlob* blob, const char* text) {
  if (!text) text = "";
  // The terminator is stored too, because the decoder finds the end of a string by its NUL. An
  // empty text becomes 21 00.
  const size_t length = std::strlen(text) + 1;
  // Keeps the cast to 32 bits and the size + 1 in add from wrapping.
  if (length > 0xFFFFFFF0u) return 0;
  return add(blob, 0x21, text, uint32_t(length));
}

extern "C" uint32_t evblobUnitTableKey(const char* unitTableName) {
  if (!unitTableName) return EVBLOB_NO_UNIT_TABLE_KEY;
  // Standard CRC-32 framing: the register starts with all bits set and the result is inverted.
  return ~crc32Update(crc32GetTable(), 0xFFFFFFFFu, unitTableName, std::strlen(unitTableName));
}

extern "C" int evblobAddQuantity(EvBlob* blob, double value, int32_t unitId, const char* unitTableName) {
  const uint16_t length = EVBLOB_QUANTITY_SIZE - 1, type = EVBLOB_QUANTITY_TYPE;
  const uint32_t key = evblobUnitTableKey(unitTableName);
  // Holds the element without its tag, which add writes, so each offset here is one below its
  // offset in the stored element: 2 + 2 + (1 + 8) + (1 + 4) + (1 + 4) = 23 bytes.
  uint8_t element[EVBLOB_QUANTITY_SIZE - 1];
  std::memcpy(element, &length, 2);
  std::memcpy(element + 2, &type, 2);
  element[4] = 0x5E;
  std::memcpy(element + 5, &value, 8);
  element[13] = 0x45;
  std::memcpy(element + 14, &unitId, 4);
  element[18] = 0x44;
  std::memcpy(element + 19, &key, 4);
  return add(blob, 0xE4, element, sizeof element);
}
