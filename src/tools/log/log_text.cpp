/*
 * Appends the pieces of a logbook line to a string: escaped text, capped hex, decoded argument
 * values and time stamps. Quoted strings, plain names and single characters share appendEscaped.
 * The longest path is logAppendBlob: it decodes a blob into a list, hands each element with its
 * tag byte to appendArgument, and shows what remains as hex.
 */
#include "tools/log/log_text.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

#include "diagnostics/eventlog/evblob.h"

namespace {

template <typename T>
T load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void appendFormatted(std::string* out, const char* format, auto... values) {
  char buffer[48];
  int n = std::snprintf(buffer, sizeof buffer, format, values...);
  // snprintf returns the length it wanted, so a cut result is appended only up to the 47
  // characters stored.
  if (n > 0) out->append(buffer, size_t(n) < sizeof buffer ? size_t(n) : sizeof buffer - 1);
}

template <typename F>
void appendReal(std::string* out, F value) {
  char buffer[40];
  // Without a precision, to_chars gives the shortest text that reads back as the same value of
  // type F: a float 0.1 becomes 0.1, where widening it to double first would give
  // 0.10000000149011612.
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error == std::errc()) out->append(buffer, end);
}

void appendEscaped(std::string* out, std::string_view text, char quote) {
  for (unsigned char c : text) {
    // A `quote` of 0 means none. Testing it first keeps a NUL byte in the text from matching it,
    // so that byte comes out as \x00.
    if ((quote && c == quote) || c == '\\') {
      out->push_back('\\');
      out->push_back(char(c));
    } else if (c == '\t') {
      out->append("\\t");
    } else if (c == '\n') {
      out->append("\\n");
    } else if (c == '\r') {
      out->append("\\r");
    } else if (c < 0x20 || c == 0x7F) {
      appendFormatted(out, "\\x%02X", unsigned(c));
    } else {
      out->push_back(char(c));
    }
  }
}

void appendChar(std::string* out, uint32_t code) {
  if (code > 0x7F) return appendFormatted(out, "U+%04lX", static_cast<unsigned long>(code));
  const char c = char(code);
  out->push_back('\'');
  appendEscaped(out, std::string_view(&c, 1), '\'');
  out->push_back('\'');
}

// The N strings of a text element, each with its NUL (the decoder made
// sure of them).
void appendStrings(std::string* out, const uint8_t* bytes, uint32_t size) {
  if (size == 0) {
    out->append("\"\"");
    return;
  }
  const char* text = reinterpret_cast<const char*>(bytes);
  // For "ab" and "cd" in 6 bytes, `at` goes 0, 3, 6; the extra 1 steps over the NUL and moves on
  // even past an empty string.
  for (uint32_t at = 0; at < size;) {
    const size_t n = strnlen(text + at, size - at);
    if (at) out->append(", ");
    logAppendQuoted(out, std::string_view(text + at, n));
    at += uint32_t(n) + 1;
  }
}

// A quantity's bytes after its tag: L, type, 0x5E double, 0x45 unit id,
// 0x44 unit table key.
bool appendQuantity(std::string* out, const uint8_t* bytes, uint32_t size) {
  // Nothing is appended before this check passes, so on false the caller can still show the
  // element as hex. The double starts at 5, the unit at 14, the key at 19.
  if (size < EVBLOB_QUANTITY_SIZE - 1 || bytes[4] != 0x5E || bytes[13] != 0x45 || bytes[18] != 0x44) return false;
  appendReal(out, load<double>(bytes + 5));
  const int32_t unit = load<int32_t>(bytes + 14);
  const uint32_t key = load<uint32_t>(bytes + 19);
  if (unit != -1) appendFormatted(out, " unit %ld", static_cast<long>(unit));
  if (key != EVBLOB_NO_UNIT_TABLE_KEY) appendFormatted(out, " table 0x%08lX", static_cast<unsigned long>(key));
  return true;
}

void appendArgument(std::string* out, uint8_t tag, const EvblobArg& arg) {
  // `value` holds either the number itself or the address of the element's bytes; type and size
  // tell which, so `copy` is followed only in the pointer cases.
  const auto* copy = reinterpret_cast<const uint8_t*>(arg.value);
  switch (arg.type) {
    case EVBLOB_ARG_TEXT0:
    case EVBLOB_ARG_TEXT1:
    case EVBLOB_ARG_TEXT2:
      return appendStrings(out, copy, arg.size);
    case EVBLOB_ARG_UINT:
      if (arg.size == 8) return appendFormatted(out, "%llu", static_cast<unsigned long long>(load<uint64_t>(copy)));
      return appendFormatted(out, "%lu", static_cast<unsigned long>(uint32_t(arg.value)));
    case EVBLOB_ARG_INT:
      if (arg.size == 8) return appendFormatted(out, "%lld", static_cast<long long>(load<int64_t>(copy)));
      return appendFormatted(out, "%ld", static_cast<long>(int32_t(uint32_t(arg.value))));
    case EVBLOB_ARG_REAL:
      // Characters and floating-point values share this type. A size of 4 could be either, so a
      // tag of 0x5C or above decides for the latter.
      if (tag >= 0x5C && arg.size == 4) return appendReal(out, load<float>(copy));
      if (tag >= 0x5C && arg.size == 8) return appendReal(out, load<double>(copy));
      if (arg.size == 1) return appendChar(out, copy[0]);
      if (arg.size == 2) return appendChar(out, load<uint16_t>(copy));
      return appendChar(out, load<uint32_t>(copy));
    default:
      if (arg.type == EVBLOB_QUANTITY_TYPE && appendQuantity(out, copy, arg.size)) return;
      // A structured element of another type: its type and its bytes
      // after the length and the type.
      appendFormatted(out, "element 0x%04X ", unsigned(arg.type));
      // The count leaves out those four bytes: an element of size 20 shows "16 bytes:".
      return logAppendHex(out, std::span(copy, arg.size).subspan(4));
  }
}

struct ReleaseList {
  void operator()(EvblobArg* list) const { evblobReleaseArgumentList(EVBLOB_FORMAT, list); }
};

}  // namespace

void logAppendQuoted(std::string* out, std::string_view text) {
  out->push_back('"');
  appendEscaped(out, text, '"');
  out->push_back('"');
}

std::string logEscaped(std::string_view text) {
  std::string out;
  appendEscaped(&out, text, '\0');
  return out;
}

void logAppendHex(std::string* out, std::span<const uint8_t> bytes) {
  appendFormatted(out, "%lu bytes:", static_cast<unsigned long>(bytes.size()));
  const size_t shown = bytes.size() < LOG_HEX_CAP ? bytes.size() : LOG_HEX_CAP;
  for (size_t i = 0; i < shown; ++i) appendFormatted(out, " %02x", unsigned(bytes[i]));
  if (shown < bytes.size()) out->append(" ...");
}

void logAppendBlob(std::string* out, std::span<const uint8_t> blob) {
  uint32_t count = 0;
  std::unique_ptr<EvblobArg, ReleaseList> list(
      evblobDecode(blob.data(), uint32_t(blob.size()), EVBLOB_FORMAT, &count));
  // The decoded sizes are the elements' value sizes, so the walk below
  // finds each element's tag again: the list alone does not tell a 4-byte
  // character from a float.
  size_t at = 0;
  // A null list skips the loop and leaves `at` at 0, so the undecoded bytes are shown as the rest.
  for (uint32_t i = 0; list && i < count; ++i) {
    if (i) out->append(", ");
    appendArgument(out, blob[at], list.get()[i]);
    // One tag byte plus the value: after a first element of size 4 the next tag is at 5.
    at += size_t(list.get()[i].size) + 1;
  }
  if (at < blob.size() && blob[at] == EVBLOB_END) ++at;
  if (at < blob.size()) {
    out->append(count ? ", rest " : "rest ");
    logAppendHex(out, blob.subspan(at));
  }
}

void logAppendTime(std::string* out, uint32_t seconds, uint32_t nanoseconds) {
  // Days to a proleptic Gregorian date (the civil-from-days algorithm), so
  // that no time zone or 32-bit time_t of the host takes part.
  const uint32_t days = seconds / 86400, rest = seconds % 86400;
  // 719468 days lie between 0000-03-01 and 1970-01-01, and an era is 400 years. Years start in
  // March here, which puts the leap day last. For 1700000000 s: days 19675, z 739143, era 5, doe
  // 8658, then yoe 23.
  const uint32_t z = days + 719468, era = z / 146097, doe = z - era * 146097;
  const uint32_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  // The same example gives doy 258 and mp 8, so day 14, month 11, year 2023. mp counts months from
  // March; 10 and 11 are January and February, which belong to the next calendar year.
  const uint32_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100), mp = (5 * doy + 2) / 153;
  const uint32_t day = doy - (153 * mp + 2) / 5 + 1, month = mp < 10 ? mp + 3 : mp - 9;
  const uint32_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
  char buffer[40];
  int n = std::snprintf(buffer, sizeof buffer, "%04lu-%02lu-%02lu %02lu:%02lu:%02lu.%03lu",
                        static_cast<unsigned long>(year), static_cast<unsigned long>(month),
                        static_cast<unsigned long>(day), static_cast<unsigned long>(rest / 3600),
                        static_cast<unsigned long>(rest / 60 % 60), static_cast<unsigned long>(rest % 60),
                        static_cast<unsigned long>(nanoseconds / 1000000));
  if (n > 0) out->append(buffer, size_t(n));
}
