/*
 * Builds the text line of one record. logPrintRecord fetches the header and a contiguous copy of
 * the payload from the ring, and logFormatRecord joins them into the line with the helpers of
 * log_text.h. The header's flags steer it twice: one bit picks the event-id or legacy form, and
 * the kind byte says how the payload is split.
 */
#include "tools/log/log_record.h"

#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "diagnostics/eventlog/evid.h"
#include "tools/log/log_text.h"

namespace {

void appendNumber(std::string* out, const char* format, uint32_t value) {
  // The longest result of the formats used here, " #4294967295 ", has 13 characters, so 16 bytes
  // hold it with its NUL; a longer format needs a larger buffer.
  char buffer[16];
  int n = std::snprintf(buffer, sizeof buffer, format, static_cast<unsigned long>(value));
  if (n > 0) out->append(buffer, size_t(n));
}

// The text of a text payload ends at its first NUL, or with the payload
// when it has none.
size_t textEnd(std::span<const uint8_t> payload) {
  const void* nul = payload.empty() ? nullptr : std::memchr(payload.data(), 0, payload.size());
  return nul ? size_t(static_cast<const uint8_t*>(nul) - payload.data()) : payload.size();
}

}  // namespace

void logFormatRecord(const EventLogRecord& header, std::span<const uint8_t> payload, std::string* line) {
  line->clear();
  logAppendTime(line, header.Seconds, header.Nanoseconds);
  appendNumber(line, " #%lu ", header.RecordId);
  if (header.Flags & EVLOG_FLAG_EVENT_ID) {
    line->append(evidSeverityName(header.EventId));
    appendNumber(line, " 0x%08lX", header.EventId);
  } else {
    appendNumber(line, "%lu", header.Severity);
    appendNumber(line, " %lu", header.Code);
  }
  line->append(" [");
  const std::string_view task(header.TaskName, strnlen(header.TaskName, sizeof header.TaskName));
  line->append(logEscaped(task));
  line->append("] ");

  const uint32_t kind = (header.Flags >> EVLOG_FLAG_KIND_SHIFT) & 0xFFu;
  std::span<const uint8_t> binary = payload;
  std::string_view text;
  if (kind == EVLOG_KIND_TEXT || kind == EVLOG_KIND_TEXT_BINARY) {
    const size_t end = textEnd(payload);
    text = std::string_view(reinterpret_cast<const char*>(payload.data()), end);
    // Skips the NUL too: with "ab", a NUL and two more bytes, `end` is 2 and the binary part
    // starts at 3. Without a NUL it is empty.
    binary = payload.subspan(end < payload.size() ? end + 1 : end);
  }
  // Kinds without text leave `text` empty and show "" here.
  logAppendQuoted(line, text);
  if (binary.empty()) return;
  if (kind == EVLOG_KIND_BLOB) {
    line->append(" args: ");
    logAppendBlob(line, binary);
  } else {
    line->append(" data: ");
    logAppendHex(line, binary);
  }
}

bool logPrintRecord(const EvlogRing* ring, uint32_t offset, std::string* line) {
  EventLogRecord header;
  if (!evlogReadRecord(ring, offset, &header)) return false;
  std::vector<uint8_t> payload(header.PayloadLength);
  // A short read returns before logFormatRecord clears `line`, which keeps it untouched on
  // failure.
  if (evlogReadPayload(ring, offset, 0, payload.data(), header.PayloadLength) != header.PayloadLength &&
      header.PayloadLength != 0)
    return false;
  logFormatRecord(header, payload, line);
  return true;
}
