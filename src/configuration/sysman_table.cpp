// The callback table of the system management task.
#include <atomic>

#include "configuration/sysman.h"
#include "kernel/rtk_lock.h"

namespace {

struct SysManEntry {
  uint8_t priority;
  SysManCallback callback;
  uint32_t argument;
};

struct SysManTable {
  std::atomic<RtkIdent> lock{0};
  uint16_t count = 0;
  bool busy = false;
  SysManEntry entries[SYSMAN_MAX_ENTRIES] = {};
};

SysManTable g_table;

class Held {
 public:
  Held() : ident_(g_table.lock.load()), status_(RtkEnterCriticalSection(ident_)) {}
  ~Held() {
    if (status_ == RTK_OK) RtkLeaveCriticalSection(ident_);
  }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  RtkStatus status() const { return status_; }

 private:
  RtkIdent ident_;
  RtkStatus status_;
};

bool sameEntry(const SysManEntry& e, uint8_t priority, SysManCallback callback, uint32_t argument) {
  return e.priority == priority && e.callback == callback && e.argument == argument;
}

uint16_t init() {
  if (g_table.lock.load() == 0) {
    RtkIdent ident = 0;
    if (RtkCreateCriticalSection("$CSSySysm", &ident) != RTK_OK) return SYSMAN_E_LOCK;
    g_table.lock.store(ident);
  }
  Held held;
  if (held.status() != RTK_OK) return held.status();
  g_table.count = 0;
  g_table.busy = false;
  for (SysManEntry& e : g_table.entries) e = {};
  return 0;
}

// First step of an add or remove: takes the busy mark and finds the place.
// For an add, `*index` is the insertion point (after every entry of the
// same or a higher priority); for a remove, the matching entry.
uint16_t reserve(bool adding, uint8_t priority, SysManCallback callback, uint32_t argument, uint16_t* index) {
  Held held;
  if (held.status() != RTK_OK) return held.status();
  if (g_table.busy) return SYSMAN_E_BUSY;
  uint16_t i = 0;
  for (; i < g_table.count; ++i) {
    const SysManEntry& e = g_table.entries[i];
    if (sameEntry(e, priority, callback, argument)) break;
    if (adding && e.priority < priority) break;
  }
  bool found = i < g_table.count && sameEntry(g_table.entries[i], priority, callback, argument);
  if (adding && found) return SYSMAN_E_DUPLICATE;
  if (adding && g_table.count >= SYSMAN_MAX_ENTRIES) return SYSMAN_E_FULL;
  if (!adding && !found) return SYSMAN_E_NOT_FOUND;
  g_table.busy = true;
  *index = i;
  return 0;
}

uint16_t add(uint8_t priority, SysManCallback callback, uint32_t argument) {
  uint16_t at = 0;
  if (uint16_t st = reserve(true, priority, callback, argument, &at)) return st;
  Held held;
  if (held.status() != RTK_OK) return held.status();
  for (uint16_t i = g_table.count; i > at; --i) g_table.entries[i] = g_table.entries[i - 1];
  g_table.entries[at] = {priority, callback, argument};
  ++g_table.count;
  g_table.busy = false;
  return 0;
}

uint16_t remove(uint8_t priority, SysManCallback callback, uint32_t argument) {
  uint16_t at = 0;
  if (uint16_t st = reserve(false, priority, callback, argument, &at)) return st;
  Held held;
  if (held.status() != RTK_OK) return held.status();
  for (uint16_t i = at; i + 1 < g_table.count; ++i) g_table.entries[i] = g_table.entries[i + 1];
  --g_table.count;
  // A pass that is under way must find nothing callable behind the end.
  g_table.entries[g_table.count] = {};
  g_table.busy = false;
  return 0;
}

// Each index is checked against the count as it stands now, not as it
// stood when the pass began: a callback may have removed entries.
uint16_t callAll() {
  for (uint16_t i = 0;; ++i) {
    SysManEntry entry;
    {
      Held held;
      if (held.status() != RTK_OK) return held.status();
      if (i >= g_table.count) return 0;
      entry = g_table.entries[i];
    }
    if (entry.callback) entry.callback(entry.argument);
  }
}

}  // namespace

extern "C" uint16_t sysmanService(uint32_t command, uint8_t priority, SysManCallback callback, uint32_t argument) {
  if ((command >> 16) == 0xFFFF) return init();
  if (command == SYSMAN_CMD_ADD) return add(priority, callback, argument);
  if (command == SYSMAN_CMD_REMOVE) return remove(priority, callback, argument);
  if ((command >> 16) == 0x0100) return callAll();
  return SYSMAN_E_COMMAND;
}
