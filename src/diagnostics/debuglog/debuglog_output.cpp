/*
 * Delivers finished lines to their output. debugLogEmit either goes through the output table at
 * once or queues the line. toFile uses the file as a ring: it writes at writeOffset and returns to
 * the start when the next line would pass the size limit. It opens the file on the first line that
 * needs it, and it holds the component's file lock throughout, as debugLogFileClose does.
 */
#include <cstdio>
#include <cstring>

#include "diagnostics/debuglog/debuglog_int.h"
#include "diagnostics/evlog_port.h"

namespace {

constexpr uint32_t kEventLine = 0x40300000u;
constexpr uint32_t kEventCriticalLine = 0xC0300000u;

void buildPath(const char* fileName, char* path, size_t size) {
  std::snprintf(path, size, "%s/%s", debugLogGetGlobalPath(), fileName);
}

void discard(DebugLogComponent*, const char*) {}

void toLogbook(DebugLogComponent* c, const char* text) {
  uint32_t id = std::strcmp(c->name, kDebugLogCritical) == 0 ? kEventCriticalLine : kEventLine;
  evlogPortWriteAscii(c->logbook ? c->logbook : evlogPortIdToHandle(0), id, text);
}

bool openFile(DebugLogFile* f) {
  // 124 characters of path, the slash, 132 of file name and the terminator make exactly 258.
  char path[DEBUGLOG_PATH_MAX + DEBUGLOG_FILE_NAME_MAX + 2];
  buildPath(f->name, path, sizeof path);
  // Append mode would put every write at the end whatever the seek says. Update mode obeys the
  // seek but needs an existing file.
  f->file = std::fopen(path, "r+b");
  if (!f->file) {
    // Created empty only when missing, so that an existing log is used as
    // a ring from its write offset and never truncated.
    if (FILE* created = std::fopen(path, "ab")) std::fclose(created);
    f->file = std::fopen(path, "r+b");
  }
  return f->file != nullptr;
}

// In a ".csv" file the prefix "[a b c] text" becomes "[a;b;c];text".
void csvPrefix(char* line) {
  if (line[0] != '[') return;
  char* close = std::strchr(line, ']');
  if (!close) return;
  // Replaces in place, so the line keeps the length that toFile has already measured.
  for (char* p = line; p < close; ++p) {
    if (*p == ' ') *p = ';';
  }
  if (close[1] != '\0') close[1] = ';';
}

void toFile(DebugLogComponent* c, const char* text) {
  DebugLogFile* f = &c->file;
  HostMutexGuard guard(f->lock);
  // A failed open drops this line; the next one tries again.
  if (!f->file && !openFile(f)) return;
  char line[kDebugLogLineMax + 3];
  int length = std::snprintf(line, sizeof line - 2, "%s", text);
  if (length < 0) return;
  if (static_cast<uint32_t>(length) > kDebugLogLineMax) length = kDebugLogLineMax;
  uint64_t maxBytes = static_cast<uint64_t>(f->maxSizeKb) * 1024;
  // The default 1024 KB is 1048576 bytes: at offset 1048500 a line of 80 characters would end at
  // 1048582, so it goes to offset 0 and overwrites what is there.
  if (static_cast<uint64_t>(f->writeOffset) + static_cast<uint32_t>(length) + 2 > maxBytes) f->writeOffset = 0;
  if (std::fseek(f->file, static_cast<long>(f->writeOffset), SEEK_SET) != 0) return;
  // Has to run before the line end overwrites the terminator, which the search for "]" needs.
  if (std::strstr(f->name, ".csv")) csvPrefix(line);
  line[length] = '\r';
  line[length + 1] = '\n';
  size_t written = std::fwrite(line, 1, static_cast<size_t>(length) + 2, f->file);
  // Counts the bytes really written, so a short write leaves no gap.
  f->writeOffset += static_cast<uint32_t>(written);
  // Lines from the queue stay in the C library's buffer until it fills or the file is closed.
  if (c->synchronous) std::fflush(f->file);
}

using OutputFn = void (*)(DebugLogComponent*, const char*);
// Indexed by the DEBUGLOG_OUT_ values, so the order has to follow that enum.
constexpr OutputFn kOutputs[] = {discard, toLogbook, toFile, discard, discard, discard};

}  // namespace

void debugLogOutput(DebugLogComponent* component, uint32_t output, const char* text) {
  if (output < sizeof kOutputs / sizeof kOutputs[0]) kOutputs[output](component, text);
}

void debugLogEmit(DebugLogComponent* component, const char* text) {
  if (component->synchronous) debugLogOutput(component, component->output, text);
  else debugLogQueuePut(component, text);
}

void debugLogFileClose(DebugLogComponent* component) {
  HostMutexGuard guard(component->file.lock);
  if (component->file.file) {
    std::fclose(component->file.file);
    component->file.file = nullptr;
  }
}

uint32_t debugLogFileSize(const char* fileName) {
  char path[DEBUGLOG_PATH_MAX + DEBUGLOG_FILE_NAME_MAX + 2];
  buildPath(fileName, path, sizeof path);
  FILE* file = std::fopen(path, "rb");
  if (!file) return 0;
  // ftell answers -1 on failure, which the last line turns into 0.
  long size = std::fseek(file, 0, SEEK_END) == 0 ? std::ftell(file) : 0;
  std::fclose(file);
  return size > 0 ? static_cast<uint32_t>(size) : 0;
}

extern "C" bool debugLogSetLogbook(uint32_t logbookIndex, const char* name) {
  // A null name finds no component here and answers false.
  DebugLogComponent* c = debugLogComponentFind(name);
  if (!c) return false;
  uintptr_t handle = evlogPortIdToHandle(logbookIndex);
  if (!handle) return false;
  c->logbook = handle;
  return true;
}
