/*
 * Builds log lines and memory dumps on the caller's stack and hands them to debugLogEmit. Both
 * entry points test the switch and pick the component before they format anything, so a dropped
 * line costs little. writeLine joins prefix and message and splits what is too long in two;
 * dumpEntry emits up to 32 bytes at a time without a prefix. The component is used without a lock
 * on the table, so it must not be deleted meanwhile.
 */
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "diagnostics/debuglog/debuglog_int.h"
#include "host/host_localtime.h"
#include "kernel/base/kostr.h"
#include "kernel/rtk_time.h"

namespace {

constexpr size_t kLineBytes = kDebugLogLineMax + 1;
// The first part of a split line keeps this many characters before "..".
constexpr size_t kSplitKeep = 253;

const char* baseName(const char* file) {
  if (!file) return "";
  const char* base = file;
  for (const char* p = file; *p; ++p) {
    // The runtime's sources were built with both separators.
    if (*p == '\\' || *p == '/') base = p + 1;
  }
  return base;
}

void appendf(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
// Appends at the terminator, so the buffer must already hold a string. A full buffer is left as it
// is, and a text that does not fit is cut.
void appendf(char* buffer, size_t size, const char* format, ...) {
  size_t used = std::strlen(buffer);
  if (used + 1 >= size) return;
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer + used, size - used, format, args);
  va_end(args);
}

void buildPrefix(const DebugLogComponent* c, const char* callerName, int32_t line, const char* file,
                 const char* function, char* prefix, size_t size) {
  prefix[0] = '\0';
  uint32_t flags = c->formatFlags;
  if (flags & (DEBUGLOG_FMT_TIME | DEBUGLOG_FMT_COMPONENT | DEBUGLOG_FMT_POSITION)) {
    kostrlcat(prefix, "[", size);
    if (flags & DEBUGLOG_FMT_TIME) {
      HostTm tm{};
      // Without a local time the date is left out, but the time of day is still written.
      if (hostLocalTime(hostWallClockSec(), &tm)) {
        appendf(prefix, size, "%04d/%02d/%02d ", tm.year + 1900, tm.mon + 1, tm.mday);
      }
      uint32_t seconds = 0;
      uint32_t nanoseconds = 0;
      uint32_t context[2];
      RtkGetTimeOfDay(context, &seconds, &nanoseconds);
      // Reduces the seconds to a time of day, so 90061 gives 01:01:01, and cuts the nanoseconds to
      // milliseconds.
      appendf(prefix, size, "%02i:%02i:%02i,%03i ", static_cast<int>(seconds / 3600 % 24),
              static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60),
              static_cast<int>(nanoseconds / 1000000));
    }
    if (flags & DEBUGLOG_FMT_COMPONENT) appendf(prefix, size, "%s ", c->name);
    if (flags & DEBUGLOG_FMT_POSITION) {
      appendf(prefix, size, "%s:%i-%s ", baseName(file), static_cast<int>(line), function ? function : "");
    }
    size_t n = std::strlen(prefix);
    // Drops the blank after the last part, so that the bracket closes right behind it.
    if (n > 0 && prefix[n - 1] == ' ') prefix[n - 1] = '\0';
    kostrlcat(prefix, "] ", size);
  }
  // The names differ when a level-0 line was redirected to "critical"; the prefix then keeps the
  // name the caller gave.
  if (kostrcasecmp(c->name, callerName ? callerName : "") != 0) {
    appendf(prefix, size, "CRITICAL (%s): ", callerName ? callerName : "");
  }
}

// Steps 1 and 2 of every line: the component that takes it, or null.
DebugLogComponent* target(const char* component, int32_t level) {
  // Level 0 disregards the caller's component, which therefore need not exist.
  DebugLogComponent* c = debugLogComponentFind(level == 0 ? kDebugLogCritical : component);
  if (!c || level > c->level) return nullptr;
  return c;
}

void writeLine(DebugLogComponent* c, const char* callerName, int32_t line, const char* file, const char* function,
               const char* message) {
  char prefix[kLineBytes];
  buildPrefix(c, callerName, line, file, function, prefix, sizeof prefix);
  size_t prefixLength = std::strlen(prefix);
  size_t messageLength = std::strlen(message);
  char out[kLineBytes];
  if (prefixLength + messageLength <= kDebugLogLineMax) {
    // A line of exactly 256 characters loses its last one.
    std::memcpy(out, prefix, prefixLength);
    std::memcpy(out + prefixLength, message, messageLength + 1);
    // In a shorter line this byte lies at or behind the terminator and changes nothing.
    out[kDebugLogLineMax - 1] = '\0';
    debugLogEmit(c, out);
    return;
  }
  // Too long for one line: the first ends in "..", the second carries the
  // rest of the message after "..".
  size_t fromPrefix = prefixLength < kSplitKeep ? prefixLength : kSplitKeep;
  // With a prefix of 20 and a message of 240 characters, 233 of the message go into the first
  // line, 255 long with its dots, and the other 7 into the second. A prefix of 253 or more leaves
  // the first line no room for the message.
  size_t messageTaken = kSplitKeep - fromPrefix;
  std::memcpy(out, prefix, fromPrefix);
  std::memcpy(out + fromPrefix, message, messageTaken);
  std::memcpy(out + kSplitKeep, "..", 3);
  debugLogEmit(c, out);
  size_t rest = messageLength - messageTaken;
  // Leaves room for the two dots and the terminator in the 257 bytes.
  if (rest > kDebugLogLineMax - 2) rest = kDebugLogLineMax - 2;
  std::memcpy(out, "..", 2);
  std::memcpy(out + 2, message + messageTaken, rest);
  out[2 + rest] = '\0';
  debugLogEmit(c, out);
}

void dumpEntry(DebugLogComponent* c, const uint8_t* bytes, uint32_t count) {
  // A row takes 51 characters, so four rows with three line breaks need 207 and fit.
  char text[kLineBytes] = "";
  for (uint32_t row = 0; row < count; row += 8) {
    if (row > 0) kostrlcat(text, "\n", sizeof text);
    appendf(text, sizeof text, "   0x%08x  ", static_cast<unsigned>(reinterpret_cast<uintptr_t>(bytes + row)));
    for (uint32_t i = row; i < row + 8; ++i) {
      // Blanks stand in for the missing bytes of a short last row, so that the text column stays
      // aligned.
      if (i < count) appendf(text, sizeof text, "%02x ", bytes[i]);
      else kostrlcat(text, "   ", sizeof text);
    }
    kostrlcat(text, "  *", sizeof text);
    for (uint32_t i = row; i < row + 8; ++i) {
      // A blank (32) shows as a dot, like control bytes, bytes above 126 and places past the end.
      char ch = (i < count && bytes[i] >= 33 && bytes[i] <= 126) ? static_cast<char>(bytes[i]) : '.';
      appendf(text, sizeof text, "%c", ch);
    }
    kostrlcat(text, "*", sizeof text);
  }
  debugLogEmit(c, text);
}

}  // namespace

extern "C" {

void debugLog(const char* component, int32_t level, int32_t line, const char* file, const char* function,
              const char* format, ...) {
  if (!debugLogIsEnabled()) return;
  DebugLogComponent* c = target(component, level);
  if (!c) return;
  // Holds 255 characters; a longer message is cut here, before writeLine decides on a split.
  char message[kLineBytes - 1] = "";
  if (format) {
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
  }
  writeLine(c, component, line, file, function, message);
}

void debugLogDump(const char* component, int32_t level, const void* address, uint32_t length, int32_t line,
                  const char* file, const char* function) {
  if (!debugLogIsEnabled()) return;
  DebugLogComponent* c = target(component, level);
  if (!c) return;
  writeLine(c, component, line, file, function, "Memory dump");
  // The heading is already out by now, so a null address still leaves a trace.
  if (!address) return;
  const auto* bytes = static_cast<const uint8_t*>(address);
  for (uint32_t at = 0; at < length; at += 32) {
    // A dump of 40 bytes gives one entry of 32 and one of 8.
    dumpEntry(c, bytes + at, length - at < 32 ? length - at : 32);
  }
}

}  // extern "C"
