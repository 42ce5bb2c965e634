// Keeps the logbooks' TimeZone and DaylightSaving in step with the zone:
// readers turn record times into local time with them.
#include <vector>

#include "diagnostics/debuglog/debuglog.h"
#include "eventlog/evlog_state.h"
#include "eventlog/evlog_timezone.h"
#include "kernel/kojob.h"
#include "kernel/konot.h"
#include "kernel/kotime_zone.h"
#include "kernel/rtk_lock.h"

namespace {

constexpr uint32_t kTimeZoneChanged = 14;
constexpr uint16_t kPriority = 99;
constexpr uint32_t kStackSize = 16384;
constexpr uint32_t kDepth = 128;

kojob* g_queue;

void refreshJob(void*) { evlogTimeZoneRefresh(); }

// Runs on the notifying task: only hands the work on, as the notification
// lock is held while hooks run.
void onTimeZoneChanged(konotInfo*, void*) { kojobPost(g_queue, refreshJob, nullptr, nullptr); }

}  // namespace

void evlogTimeZoneRefresh() {
  const int16_t zone = static_cast<int16_t>(localtimeOffsetNow() / 60);
  const int16_t daylightSaving = 0;  // the host's offset already holds a daylight-saving hour
  // Flushing takes the NV layer's locks, which are taken before the global
  // lock elsewhere: collect first, then change each logbook on its own.
  std::vector<EventLogHandle> open;
  evlogForEach([&](EventLogHandle h, EventLogState*) { open.push_back(h); });
  for (EventLogHandle h : open) {
    EventLogState* s = evlogStateOf(h);
    if (!s) continue;
    RtkEnterCriticalSection(s->cs);
    EventLogControl* c = s->ring.control;
    const bool differs = c->TimeZone != zone || c->DaylightSaving != daylightSaving;
    c->TimeZone = zone;
    c->DaylightSaving = daylightSaving;
    RtkLeaveCriticalSection(s->cs);
    if (differs) evlogFlush(h, 0);
  }
}

uint16_t evlogTimeZoneStart() {
  if (g_queue) return 0;
  g_queue = kojobCreate("evLogAsync", kPriority, kStackSize, kDepth);
  if (!g_queue) return 31241;
  // Without notification hooks (none set up) the logbooks still work; only
  // their local-time offset stays as it was at boot.
  if (!konotHookAdd(kTimeZoneChanged, onTimeZoneChanged, nullptr))
    debugLog("ELS", 1, __LINE__, __FILE__, __func__, "no time zone hook, logbook time zones stay");
  return 0;
}
