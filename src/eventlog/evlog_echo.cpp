#include "eventlog/evlog_echo.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "dd_io/ddnthw/ddnthw.h"
#include "diagnostics/eventlog/evid.h"
#include "eventlog/eventlog.h"
#include "kernel/base/kmalloc.h"

namespace {

std::atomic<bool> g_echo{true};

// The longest text the line buffer on the stack takes; the fixed part of a
// line (names, numbers, quotes) stays well below kFixedPart.
constexpr size_t kShortText = 255;
constexpr size_t kFixedPart = 160;

EventId echoedId(const EventLogRecord& h) {
  if (h.Flags & EVLOG_FLAG_EVENT_ID) return h.EventId;
  return (h.Severity << 30) | (h.Code & 0xFFFFu);
}

}  // namespace

extern "C" int evlogSetEcho(int on) { return g_echo.exchange(on != 0) ? 1 : 0; }

const char* evlogEchoQueuedName(uint32_t index) {
  if (index == 0) return "$kologsys";
  if (index == 1) return "$kologusr";
  return "";
}

void evlogEcho(const char* logbookName, const EventLogRecord& header, const void* binary, uint32_t binaryLength,
               const char* text) {
  if (!g_echo.load()) return;
  uint32_t kind = (header.Flags >> EVLOG_FLAG_KIND_SHIFT) & 0xFFu;
  // A payload that is text by its kind need not end in a zero: never read
  // past its length.
  size_t textLength = 0;
  if (text && *text) {
    textLength = std::strlen(text);
  } else if (binary && (kind == EVLOG_KIND_TEXT || kind == EVLOG_KIND_TEXT_BINARY)) {
    text = static_cast<const char*>(binary);
    textLength = strnlen(text, binaryLength);
  } else {
    text = "";
  }
  char shortLine[kShortText + kFixedPart];
  char* line = shortLine;
  size_t size = sizeof shortLine;
  if (textLength > kShortText) {
    size = textLength + kFixedPart;
    line = static_cast<char*>(kmalloc(size));
    if (!line) return;
  }
  EventId id = echoedId(header);
  char taskName[EVLOG_TASK_NAME_SIZE + 1] = {};
  std::memcpy(taskName, header.TaskName, EVLOG_TASK_NAME_SIZE);
  std::snprintf(line, size, "%s:EventID %ld (%s, %ld, %ld), lpBin=0x%08lx, \"%s\", \"%.*s\"",
                logbookName ? logbookName : "", static_cast<long>(static_cast<int32_t>(id)), evidSeverityName(id),
                static_cast<long>(evidFacility(id)), static_cast<long>(evidCode(id)),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(binary)), taskName,
                static_cast<int>(textLength), text);
  DdNtHwLogMessage(line);
  if (line != shortLine) kofree(line);
}
