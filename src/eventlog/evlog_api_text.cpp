// The eventLog family's writes with blobs and formatted texts.
#include <cstdarg>
#include <cstdio>

#include "eventlog/eventlog.h"
#include "eventlog/evlog_state.h"

namespace {

// Includes the terminator, so formatted texts are cut to 255 characters.
constexpr size_t kTextSize = 256;

}  // namespace

extern "C" {

uint16_t eventLogWriteAscii(EventLogHandle handle, uint32_t eventId, const char* text) {
  // The text is passed as text and not as binary data, with no task name, no time and origin id 0.
  return evlogWrite(handle, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, 0, text, eventId, 0, EVLOG_KIND_TEXT,
                    nullptr);
}

uint16_t eventLogWriteText(EventLogHandle handle, uint32_t eventId, const char* format, ...) {
  // A null format still writes a record, with an empty text.
  char text[kTextSize] = "";
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
  }
  return eventLogWriteAscii(handle, eventId, text);
}

uint16_t eventLogWriteBlob(EventLogHandle handle, uint32_t eventId, const EvBlob* blob) {
  if (!blob) return EVLOG_ERR_BAD_ARGUMENT;
  // The blob's own format number becomes the payload kind, so readers can tell how to interpret
  // the bytes.
  return evlogWrite(handle, 0, 0, 0, nullptr, nullptr, nullptr, evblobGetAddress(blob), evblobGetSize(blob),
                    nullptr, eventId, 0, evblobGetFormat(blob), nullptr);
}

uint16_t eventLogWriteTextBinary(EventLogHandle handle, uint32_t eventId, const void* binary, uint32_t binaryLength,
                                 const char* format, ...) {
  char text[kTextSize] = "";
  uint32_t kind = EVLOG_KIND_NONE;
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Binary data counts only with both an address and a length: a text with eight bytes is kind
    // 3, the same text with length 0 is kind 1.
    kind = binary && binaryLength ? EVLOG_KIND_TEXT_BINARY : EVLOG_KIND_TEXT;
  }
  // Without a format, null is passed instead of the empty buffer, so the payload is the binary
  // data alone.
  return evlogWrite(handle, 0, 0, 0, nullptr, nullptr, nullptr, binary, binaryLength, format ? text : nullptr,
                    eventId, 0, kind, nullptr);
}

}  // extern "C"
