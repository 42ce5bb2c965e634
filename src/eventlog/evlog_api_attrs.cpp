// The eventLog family's control-block values.
#include <cstring>

#include "eventlog/eventlog.h"
#include "eventlog/evlog_state.h"
#include "kernel/rtk_lock.h"

namespace {

constexpr uint32_t kBadMask = 31267;

EventLogHandle orSystem(EventLogHandle handle) { return handle ? handle : evlogPredefined(0); }

// Runs f(control) under the logbook's lock.
template <typename F>
uint16_t withControl(EventLogHandle handle, F f) {
  EventLogState* s = evlogStateOf(orSystem(handle));
  if (!s) return 31244;
  RtkEnterCriticalSection(s->cs);
  // Runs with the lock held, so f should do no more than copy or change control values. When the
  // logbook does not exist f is not called, and the caller's outputs stay untouched.
  f(*s->ring.control);
  RtkLeaveCriticalSection(s->cs);
  return 0;
}

uint16_t changeAttributes(EventLogHandle handle, uint32_t mask, bool set) {
  // The attributes are 16 bits wide, so higher mask bits would be lost in the cast below. This
  // test precedes the handle lookup: a bad mask answers 31267 even without a logbook.
  if (mask > 0xFFFF) return kBadMask;
  uint16_t status = withControl(handle, [&](EventLogControl& c) {
    // With attributes 0x0005 and mask 0x0004, setting leaves 0x0005 and clearing gives 0x0001.
    c.Attributes = static_cast<uint16_t>(set ? c.Attributes | mask : c.Attributes & ~mask);
  });
  // The protection must survive a restart like the records do.
  if (!status) evlogFlush(orSystem(handle), 0);
  return status;
}

// Reverses the table used by eventLogCreate: memory type 3 gives persistence 2. Types outside that
// table, such as 1, give 255.
uint32_t persistenceOf(uint32_t memType) {
  switch (memType) {
    case 0: return 0;
    case 2: return 1;
    case 3: return 2;
    case EVLOG_MEM_DRAM: return 3;
    default: return 255;
  }
}

}  // namespace

extern "C" {

uint16_t eventLogAttributesGet(EventLogHandle handle, uint32_t* attributes) {
  return withControl(handle, [&](const EventLogControl& c) {
    if (attributes) *attributes = c.Attributes;
  });
}

uint16_t eventLogAttributesSet(EventLogHandle handle, uint32_t mask) { return changeAttributes(handle, mask, true); }

uint16_t eventLogAttributesClear(EventLogHandle handle, uint32_t mask) {
  return changeAttributes(handle, mask, false);
}

uint16_t eventLogPersistenceGet(EventLogHandle handle, uint32_t* persistence) {
  EventLogState* s = evlogStateOf(orSystem(handle));
  if (!s) return 31244;
  // The memory type is kept in the logbook's state, not in its control block.
  if (persistence) *persistence = persistenceOf(s->memType);
  return 0;
}

uint16_t eventLogVersionGet(EventLogHandle handle, uint32_t* version) {
  return withControl(handle, [&](const EventLogControl& c) {
    if (version) *version = c.Version;
  });
}

uint16_t eventLogTimeZoneGet(EventLogHandle handle, int16_t* timeZone, int16_t* daylightSaving) {
  // Both values are copied under one lock, so they belong together.
  return withControl(handle, [&](const EventLogControl& c) {
    if (timeZone) *timeZone = c.TimeZone;
    if (daylightSaving) *daylightSaving = c.DaylightSaving;
  });
}

}  // extern "C"
