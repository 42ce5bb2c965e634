/*
 * Holds the component table, the global switch and the global path. The setters for components go
 * through forTargets, which finds one component by name or walks the table for a null name. The
 * table owns its records, so a pointer from debugLogComponentFind is valid only until that
 * component is deleted. The table itself has no lock; a component's file lock covers only its file
 * name, handle and offset once the record is in use.
 */
#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

#include "diagnostics/debuglog/debuglog_int.h"
#include "kernel/base/kostr.h"

namespace {

// On from the start; debugLogInit turns it off and applying a configuration text turns it on
// again. Relaxed access keeps the flag itself atomic but orders no other data with it.
std::atomic<bool> g_enabled{true};
DebugLogComponent* g_table[DEBUGLOG_COMPONENTS];
char g_globalPath[DEBUGLOG_PATH_MAX + 1] = ".";

bool validName(const char* name) { return name && name[0] != '\0'; }

// Applies `change` to the named component, or to all when `name` is null;
// false for an unknown name.
template <typename Change>
bool forTargets(const char* name, Change change) {
  // An empty name is not a null one: the lookup rejects it, so the call answers false and changes
  // nothing.
  if (name) {
    DebugLogComponent* c = debugLogComponentFind(name);
    if (!c) return false;
    change(c);
    return true;
  }
  for (DebugLogComponent* c : g_table) {
    if (c) change(c);
  }
  return true;
}

}  // namespace

extern "C" {

void debugLogEnable(void) { g_enabled.store(true, std::memory_order_relaxed); }
void debugLogDisable(void) { g_enabled.store(false, std::memory_order_relaxed); }
bool debugLogIsEnabled(void) { return g_enabled.load(std::memory_order_relaxed); }

DebugLogComponent* debugLogComponentFind(const char* name) {
  if (!validName(name)) return nullptr;
  for (DebugLogComponent* c : g_table) {
    if (c && kostrcasecmp(c->name, name) == 0) return c;
  }
  return nullptr;
}

bool debugLogComponentCreate(const char* name) {
  // The lookup ignores case, so "Net" is refused while "net" exists.
  if (!validName(name) || std::strlen(name) > DEBUGLOG_NAME_MAX || debugLogComponentFind(name)) return false;
  for (DebugLogComponent*& slot : g_table) {
    if (slot) continue;
    // The empty braces zero the record: no open file, no prefix flags, no queued lines and the
    // system logbook.
    auto* c = new (std::nothrow) DebugLogComponent{};
    if (!c) return false;
    c->file.lock = hostMutexCreate();
    if (!c->file.lock) {
      delete c;
      return false;
    }
    kostrlcpy(c->name, name, sizeof c->name);
    // At level 2 the component takes lines of level 1 and 2 and drops those of level 3.
    c->level = 2;
    c->output = DEBUGLOG_OUT_FILE;
    c->synchronous = 1;
    // The longest name, 128 characters, makes 132 with ".txt", which just fits the field with its
    // terminator.
    std::snprintf(c->file.name, sizeof c->file.name, "%s.txt", name);
    // The size is looked up in the global path of this moment, so the path has to be set before
    // the component is created.
    c->file.writeOffset = debugLogFileSize(c->file.name);
    c->file.maxSizeKb = 1024;
    // Entered last, so that a failure above leaves the slot free.
    slot = c;
    return true;
  }
  return false;
}

bool debugLogComponentDelete(const char* name) {
  // "critical" has to stay, because target sends the level-0 lines of every component to it.
  if (!validName(name) || kostrcasecmp(name, kDebugLogCritical) == 0) return false;
  for (DebugLogComponent*& slot : g_table) {
    if (!slot || kostrcasecmp(slot->name, name) != 0) continue;
    if (slot->queuedCount.load() > 0) return false;
    // Closing takes the file lock, so it has to come before the lock is destroyed.
    debugLogFileClose(slot);
    hostMutexDestroy(slot->file.lock);
    delete slot;
    slot = nullptr;
    return true;
  }
  return false;
}

bool debugLogSetLevel(int32_t level, const char* name) {
  return forTargets(name, [&](DebugLogComponent* c) { c->level = level; });
}

bool debugLogSetOutput(uint32_t output, uint32_t formatFlags, const char* name) {
  return forTargets(name, [&](DebugLogComponent* c) {
    c->output = output;
    c->formatFlags = formatFlags;
  });
}

bool debugLogSetOutputConsole(uint32_t f, const char* n) { return debugLogSetOutput(DEBUGLOG_OUT_CONSOLE, f, n); }
bool debugLogSetOutputEventLog(uint32_t f, const char* n) { return debugLogSetOutput(DEBUGLOG_OUT_EVENTLOG, f, n); }
bool debugLogSetOutputFile(uint32_t f, const char* n) { return debugLogSetOutput(DEBUGLOG_OUT_FILE, f, n); }
bool debugLogSetOutput3(uint32_t f, const char* n) { return debugLogSetOutput(DEBUGLOG_OUT_3, f, n); }
bool debugLogSetOutput5(uint32_t f, const char* n) { return debugLogSetOutput(DEBUGLOG_OUT_5, f, n); }
bool debugLogSetOutput4(uint32_t f, const char* n) { return debugLogSetOutput(DEBUGLOG_OUT_4, f, n); }

bool debugLogSetSynchronity(uint8_t synchronous, const char* name) {
  return forTargets(name, [&](DebugLogComponent* c) { c->synchronous = synchronous ? 1 : 0; });
}

bool debugLogSetFileName(const char* fileName, const char* name) {
  size_t length = kostrnlen(fileName, DEBUGLOG_FILE_NAME_MAX + 1);
  if (length == 0 || length > DEBUGLOG_FILE_NAME_MAX) return false;
  return forTargets(name, [&](DebugLogComponent* c) {
    // Closing takes and releases the file lock itself, so it is called before the guard takes that
    // lock.
    debugLogFileClose(c);
    HostMutexGuard guard(c->file.lock);
    kostrlcpy(c->file.name, fileName, sizeof c->file.name);
    c->file.writeOffset = debugLogFileSize(c->file.name);
  });
}

bool debugLogSetFileMaxSize(uint32_t kilobytes, const char* name) {
  return forTargets(name, [&](DebugLogComponent* c) { c->file.maxSizeKb = kilobytes; });
}

// Files already open stay where they are; the new path counts from the next open or size lookup.
void debugLogSetGlobalPath(const char* path) {
  if (!path || std::strlen(path) > DEBUGLOG_PATH_MAX) return;
  kostrlcpy(g_globalPath, path, sizeof g_globalPath);
}

const char* debugLogGetGlobalPath(void) { return g_globalPath; }

}  // extern "C"
