// Start-up, boot load with the predefined logbooks of "KOLOGGER", the
// switch to installed module objects, shutdown.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "configuration/koreg.h"
#include "diagnostics/debuglog/debuglog.h"
#include "eventlog/eventlog.h"
#include "eventlog/evlog_timezone.h"
#include "eventlog/evlog_module.h"
#include "eventlog/evlog_nv.h"
#include "eventlog/evlog_ports.h"
#include "eventlog/evlog_state.h"
#include "kernel/rtk_lock.h"
#include "kernel/sysstate.h"
#include "startup/module/mo_handle.h"
#include "startup/module/mo_image.h"
#include "startup/module/vlm.h"
#include "startup/module/vlm_install.h"

namespace {

constexpr uint32_t kErrorModuleType = 82;

// The fallback also covers a value that is not exactly four bytes long; the registry type is not
// looked at.
uint32_t queryLong(KORegHandle key, const char* name, uint32_t fallback) {
  uint32_t value = 0, size = sizeof value;
  KORegValueType type;
  return KORegQueryValue(key, name, &type, &value, &size) == 0 && size == sizeof value ? value : fallback;
}

bool diagnosisBoot() {
  constexpr uint8_t kBootDiagnosis = 0x20;
  void** anchor = GetRpsAnchorAddress(0);
  return anchor && *anchor && static_cast<const SysStateBlock*>(*anchor)->bootMode == kBootDiagnosis;
}

// A logbook that is already there keeps its records: it is resized only
// when the configured size changed, and never in a diagnosis boot, which
// must leave the records as they were for inspection.
EventLogHandle keepOrResize(EventLogHandle h, uint32_t size) {
  EventLogState* s = evlogStateOf(h);
  if (s->ring.control->DataSize == size || diagnosisBoot()) return h;
  EventLogHandle resized = 0;
  uint16_t status = evlogResize(h, size, EVLOG_CREATE_NO_MODULE_OBJECT, &resized);
  // These three statuses come with a new handle, and `h` is no longer valid. After 31261 neither
  // logbook exists.
  if (status == 0 || status == 31262 || status == 31263) return resized;
  if (status == 31261) return 0;
  // Other failures can leave the old logbook open, as 31249 does, so the handle is checked again
  // before it is returned.
  evlogWriteOwn(h, 1, status, nullptr, 0, "resize of base log module failed");
  return evlogStateOf(h) ? h : 0;
}

// Tries the configured size, then the minimum size, and answers 0 when both fail. In the fallback
// the new logbook's first record holds the status of the failed attempt and the size that was
// asked for.
EventLogHandle createNew(const char* name, uint32_t size, uint32_t index) {
  EventLogHandle h = 0;
  const uint16_t failed = evlogCreateWithFlags(name, size, EVLOG_CREATE_NO_MODULE_OBJECT, 0, &h);
  if (failed == 0) {
    evlogWriteOwn(h, 1, 31280, &size, 4, "base log module created");
  } else if (evlogCreateWithFlags(name, EVLOG_MIN_RING_SIZE, EVLOG_CREATE_NO_MODULE_OBJECT, 0, &h) == 0) {
    evlogWriteOwn(h, 2, failed, &size, 4, "create of base log module with configured len failed");
    evlogWriteOwn(h, 2, 31280, nullptr, 0, "created base log module with min. size");
  } else {
    return 0;
  }
  EventLogState* s = evlogStateOf(h);
  RtkEnterCriticalSection(s->cs);
  // Index 1 gets attribute bit 0 only, every other index gets bits 0 and 1.
  s->ring.control->Attributes |= index == 1 ? 1 : 3;
  RtkLeaveCriticalSection(s->cs);
  evlogFlush(h, 0);
  return h;
}

void createPredefined(const char* subKey, uint32_t size, uint32_t index) {
  char name[EVLOG_NAME_SIZE] = "$";
  // The subkey "KOLOGSYS" becomes "$kologsys". The bound cuts a long name so that the last byte
  // stays zero and ends the string.
  for (size_t i = 0; subKey[i] && i + 2 < sizeof name; ++i)
    name[i + 1] = static_cast<char>(std::tolower(static_cast<unsigned char>(subKey[i])));
  // Overrides the configured index. Without this a user logbook key that has no LogID would take
  // the default 0, the system logbook's place.
  if (std::strcmp(name, "$kologusr") == 0) index = 1;
  EventLogHandle h = evlogFindByName(name);
  h = h ? keepOrResize(h, size) : createNew(name, size, index);
  EventLogState* s = evlogStateOf(h);
  if (!s) return;
  // A larger index still leaves an open logbook, but one that is reached by name or handle only.
  if (index < EVLOG_PREDEFINED_COUNT) {
    evlogSetPredefined(index, h);
    s->index = static_cast<int32_t>(index);
    s->profiler = true;
  }
  evlogDrainQueue(h, index);
}

void createFromRegistry() {
  KORegHandle root = 0;
  if (KORegOpenKey(KOREG_ROOT, "KOLOGGER", &root) != 0) return;
  char subKey[64];
  for (uint32_t i = 0;; ++i) {
    // Reset on each turn because KORegEnumKey receives it by address and may change it.
    uint32_t length = sizeof subKey;
    if (KORegEnumKey(root, i, subKey, &length) != 0) break;
    KORegHandle key = 0;
    if (KORegOpenKey(root, subKey, &key) != 0) continue;
    uint32_t size = queryLong(key, "LogDataLen", 204800);
    uint32_t index = queryLong(key, "LogID", 0);
    KORegCloseKey(key);
    createPredefined(subKey, size, index);
  }
  KORegCloseKey(root);
}

}  // namespace

extern "C" {

// The pool and the global lock come first, since the hooks installed next look up handles in that
// pool.
uint16_t eventLogInit(void) {
  if (evlogPoolInit() != 0) return 31241;
  evlogInstallPorts();
  return evlogTimeZoneStart();
}

// Opens the logbooks already in the store for one memory type. A module that cannot be opened is
// logged and the search goes on with the next. Type 0 also creates the predefined logbooks, after
// its search, so that createPredefined finds the existing ones by name and keeps their records.
uint16_t eventLogLoad(uint32_t memType) {
  uint16_t status = 0;
  MoSearchState search{memType, nullptr};
  for (;;) {
    void* image = nullptr;
    const uint16_t found = MO_ivzsearch(0, nullptr, EVLOG_MODULE_TYPE, MO_SEARCH_TYPE, &search, &image);
    // The search goes on into the other memory types; only this one's count.
    if (found == MO_E_SEARCH_NONE || !image || search.memClass != memType) break;
    char name[EVLOG_NAME_SIZE] = {};
    // A logbook of this name is already open, so the first module found wins.
    if (MO_get_name(image, MO_NAME_DISPLAY, name, sizeof name) && evlogFindByName(name)) continue;
    VlmEntry* entry = VlmListFindByImage(image);
    EventLogHandle h = 0;
    if (!entry || evlogOpenImage(image, VlmEntryGetSize(entry), memType, &h) != 0) {
      debugLog("ELS", 1, __LINE__, __FILE__, __func__, "open log module %s failed", name);
      status = 31242;
    }
  }
  if (memType != 0) return status;
  createFromRegistry();
  MoSearchState leftover{VLM_MEM_USERROM, nullptr};
  void* image = nullptr;
  if (MO_ivzsearch(0, "Errormodul", kErrorModuleType, MO_SEARCH_TYPE | MO_SEARCH_NAME | MO_SEARCH_RESTART,
                   &leftover, &image) == 0 &&
      image)
    MO_deinstKeep(VlmListFindByImage(image));
  return 0;
}

void eventLogAddMoObjectRef(void) {
  // Set before the walk, so that a logbook created from now on is installed by its creation while
  // the walk attaches the older ones.
  evlogSetStarted();
  std::vector<EventLogHandle> unattached;
  evlogForEach([&](EventLogHandle h, EventLogState* s) {
    // Already attached. evlogDeleteModule detaches just once, so a second attach would leave a use
    // that is never given up.
    if (s->moHandle) return;
    MoHandle* module = moFindByName(s->name);
    if (module && moAttach(module))
      s->moHandle = module;
    else
      unattached.push_back(h);
  });
  // Written after the walk, when evlogForEach has released the global lock.
  for (EventLogHandle h : unattached) evlogWriteOwn(h, 2, 31247, nullptr, 0, "module object not found, attach failed");
}

void eventLogClose(void) {
  std::vector<EventLogHandle> pending;
  evlogForEach([&](EventLogHandle h, EventLogState* s) {
    RtkEnterCriticalSection(s->cs);
    s->closed = true;
    if (s->pending) pending.push_back(h);
    s->pending = false;
    RtkLeaveCriticalSection(s->cs);
  });
  // Flushed outside the walk: evlogNvCallback takes the global lock, which evlogForEach holds
  // while it runs. `pending` was taken over and cleared under each logbook's own lock.
  for (EventLogHandle h : pending) evlogFlush(h, 0);
}

}  // extern "C"
