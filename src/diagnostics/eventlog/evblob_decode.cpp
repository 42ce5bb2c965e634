/*
 * Turns the stored bytes of a blob into the formatter's argument list and frees such lists again.
 * inspect classifies one element and decodable checks it against the buffer; decodeFormat2 walks
 * the blob twice with them, first to count and then to fill. Values that do not fit inline are
 * copied to the heap, so a list does not depend on the buffer and has to go back through the
 * release function of the same format. The public functions choose that pair by format from the
 * decoders table.
 */
#include <cstring>

#include "diagnostics/eventlog/evblob.h"
#include "kernel/base/kmalloc.h"

namespace {

// One element as the walk sees it: its value size and argument type
// (0: not decodable).
struct Element {
  uint32_t size;
  uint16_t type;
};

// `left` counts the bytes from the tag to the end of the buffer (at least 1).
Element inspect(const uint8_t* at, uint32_t left) {
  const uint8_t tag = at[0];
  if (tag == 0x00) return {0, EVBLOB_ARG_TEXT0};
  if (tag < 0x30 && (tag & 0x0F) != 0) {
    // A string without its NUL inside the buffer makes the element invalid,
    // so that no argument reaches the formatter unterminated.
    uint32_t size = 0;
    // Each round moves size past one more NUL. Tag 0x22 followed by "a" and "bc" gives 2, then 5.
    // Since left is at least 1, left - 1 cannot wrap.
    for (uint32_t n = tag & 0x0F; n > 0; --n) {
      const void* nul = size < left - 1 ? std::memchr(at + 1 + size, 0, left - 1 - size) : nullptr;
      if (!nul) return {left, 0};
      size = uint32_t(static_cast<const uint8_t*>(nul) - (at + 1)) + 1;
    }
    static const uint16_t kinds[] = {EVBLOB_ARG_TEXT0, EVBLOB_ARG_TEXT1, EVBLOB_ARG_TEXT2};
    return {size, kinds[tag >> 4]};
  }
  // Bits 1 and 2 of the tag hold the power of two: 0x44 gives 4 bytes, 0x5E gives 8.
  const uint32_t width = 1u << ((tag >> 1) & 3);
  if (tag >= 0x40 && tag <= 0x4F) return {width, uint16_t(tag & 1 ? EVBLOB_ARG_INT : EVBLOB_ARG_UINT)};
  // Characters and floating-point values share one type code, so only the size tells the formatter
  // their width.
  if ((tag >= 0x50 && tag <= 0x55) || (tag >= 0x5C && tag <= 0x5F)) return {width, EVBLOB_ARG_REAL};
  if (tag == 0xE4) {
    // Tag, length and type take 5 bytes and must be present before they are read.
    if (left < 5) return {0, 0};
    uint16_t length, type;
    std::memcpy(&length, at + 1, 2);
    std::memcpy(&type, at + 3, 2);
    // Its value is always a copy, which the release finds only by bit 15 of
    // the type; an element that lacks it would leak, so it ends the list.
    return {length, length >= 4 && (type & EVBLOB_ARG_COPY) ? type : uint16_t(0)};
  }
  // Booleans, pointers and the end byte arrive here as well, so a decoded list stops in front of
  // them.
  return {0, 0};
}

// Whether the element can be decoded and lies wholly inside the buffer.
bool decodable(const uint8_t* at, uint32_t left, Element e) {
  // `left` includes the tag, so size < left means that tag and value both fit. Size 0 is accepted
  // only for the empty text; elsewhere it marks a broken element.
  return at[0] != EVBLOB_END && e.type != 0 && (at[0] == 0x00 || e.size != 0) && e.size < left;
}

bool bigEndian(uint8_t tag) { return (tag >= 0x48 && tag <= 0x4F) || tag == 0x5D || tag == 0x5F; }

// Must agree with decodeOne on which values are heap copies. 8-byte integers are copied although
// their type lacks bit 15, so they are recognised by size.
bool isCopied(const EvblobArg& arg) {
  return (arg.type & EVBLOB_ARG_COPY) || ((arg.type == EVBLOB_ARG_UINT || arg.type == EVBLOB_ARG_INT) && arg.size == 8);
}

bool decodeOne(const uint8_t* at, Element e, EvblobArg* arg) {
  const uint8_t tag = at[0];
  const uint8_t* value = at + 1;
  arg->type = e.type;
  arg->size = uint16_t(e.size);
  arg->value = 0;
  if (e.size == 0) return true;
  const bool integer = tag >= 0x40 && tag <= 0x4F;
  if (integer && e.size <= 4) {
    uint32_t v = 0;
    // Builds the number from its lowest byte up, independent of the host's order: tag 0x4A with
    // bytes 12 34 takes 34 first, then 12, and gives 0x1234.
    for (uint32_t i = 0; i < e.size; ++i) v |= uint32_t(value[bigEndian(tag) ? e.size - 1 - i : i]) << (8 * i);
    if (tag & 1) {
      // Signed values are extended to 32 bits: tag 0x41 with byte FF becomes 0xFFFFFFFF.
      if (e.size == 1) v = uint32_t(int32_t(int8_t(v)));
      if (e.size == 2) v = uint32_t(int32_t(int16_t(v)));
    }
    arg->value = v;
    return true;
  }
  auto* copy = static_cast<uint8_t*>(kmalloc(e.size));
  if (!copy) return false;
  // Only big-endian 8-byte integers and reals are reversed here; strings and structured values
  // keep their order.
  for (uint32_t i = 0; i < e.size; ++i) copy[i] = value[bigEndian(tag) ? e.size - 1 - i : i];
  arg->value = reinterpret_cast<uintptr_t>(copy);
  return true;
}

EvblobArg* decodeFormat2(const uint8_t* buffer, uint32_t length, uint32_t* count) {
  uint32_t elements = 0;
  // Each step advances by at least one byte and decodable keeps it inside the buffer, so the walk
  // ends at `length` at the latest.
  for (uint32_t at = 0; at < length;) {
    const Element e = inspect(buffer + at, length - at);
    if (!decodable(buffer + at, length - at, e)) break;
    ++elements;
    at += e.size + 1;
  }
  auto* list = static_cast<EvblobArg*>(kmalloc((elements + 1) * sizeof(EvblobArg)));
  if (!list) return nullptr;
  std::memset(list, 0, (elements + 1) * sizeof(EvblobArg));
  uint32_t filled = 0;
  for (uint32_t at = 0; at < length && filled < elements;) {
    const Element e = inspect(buffer + at, length - at);
    // If a copy cannot be allocated, the list is cut short here and the entries before it stay
    // valid.
    if (!decodable(buffer + at, length - at, e) || !decodeOne(buffer + at, e, &list[filled])) break;
    ++filled;
    at += e.size + 1;
  }
  // decodeOne sets the type before it allocates, so a failed entry already looks used. Overwriting
  // it ends the list where releaseFormat2 stops.
  list[filled] = EvblobArg{0, 0, 0};
  *count = filled;
  return list;
}

void releaseFormat2(EvblobArg* list) {
  for (EvblobArg* arg = list; arg->type != 0; ++arg)
    if (isCopied(*arg)) kofree(reinterpret_cast<void*>(arg->value));
  kofree(list);
}

struct Decoder {
  uint32_t format;
  EvblobArg* (*decode)(const uint8_t* buffer, uint32_t length, uint32_t* count);
  void (*release)(EvblobArg* list);
};

EvblobArg* decodeNothing(const uint8_t*, uint32_t, uint32_t* count) {
  *count = 0;
  return nullptr;
}

void releaseNothing(EvblobArg*) {}

// The last entry answers every format without a decoder of its own.
const Decoder decoders[] = {{EVBLOB_FORMAT, decodeFormat2, releaseFormat2}, {0, decodeNothing, releaseNothing}};

const Decoder& decoderFor(uint32_t format) {
  for (const Decoder& d : decoders)
    if (d.format == format) return d;
  return decoders[sizeof decoders / sizeof decoders[0] - 1];
}

}  // namespace

extern "C" uint32_t evblobGetSizeByBuffer(const void* buffer, uint32_t length) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  uint32_t at = 0;
  while (bytes && at < length) {
    const uint8_t tag = bytes[at];
    if (tag == EVBLOB_END) return at + 1;
    Element e = inspect(bytes + at, length - at);
    // inspect rejects booleans and pointers, but they do occupy space, so their sizes are supplied
    // here; type 1 only means "valid". The bytes 60 44 01 00 00 00 FF measure 1 + 5 + 1 = 7.
    if (tag == 0x60 || tag == 0x61) e = {0, 1};
    if (tag == 0x64) e = {4, 1};
    if (e.type == 0 || (tag != 0x00 && e.size == 0 && tag != 0x60 && tag != 0x61) || e.size >= length - at) break;
    at += e.size + 1;
  }
  return at;
}

extern "C" EvblobArg* evblobDecode(const void* buffer, uint32_t length, uint32_t format, uint32_t* count) {
  uint32_t filled = 0;
  // A null buffer is accepted only with length 0, which for format 2 gives a list holding just the
  // end entry.
  EvblobArg* list =
      buffer || length == 0 ? decoderFor(format).decode(static_cast<const uint8_t*>(buffer), length, &filled) : nullptr;
  if (count) *count = list ? filled : 0;
  return list;
}

extern "C" int evblobIsDecodeable(uint32_t format) { return decoderFor(format).decode != decodeNothing; }

// `format` must be the one given to evblobDecode, because it selects the function that frees the
// list.
extern "C" void evblobReleaseArgumentList(uint32_t format, EvblobArg* list) {
  if (list) decoderFor(format).release(list);
}
