#pragma once
// The event logger's own records: one EventLogState per open logbook,
// reached through an element of the handle pool (12 bytes: magic, pool
// index, state). An EventLogHandle is the address of that element; it is
// checked against the pool before it is read, so a stale or forged value
// is refused instead of followed.
#include <stdint.h>

#include "diagnostics/eventlog/evlog_format.h"
#include "eventlog/evlog_image.h"
#include "kernel/rtk_object.h"

#define EVLOG_HANDLE_MAGIC 0x9876AFFEu
#define EVLOG_PREDEFINED_COUNT 9u
#define EVLOG_MEM_DRAM 65u

typedef uintptr_t EventLogHandle;

struct EventLogState {
  int32_t index;  // predefined index, -1 when none
  RtkIdent cs;
  EvlogRing ring;
  int32_t saveOffset;  // WriteOffset at the last flush; -1: whole module
  bool dirty;
  void* image;
  uint32_t imageLength;
  uint32_t memType;
  bool closed;
  char name[EVLOG_NAME_SIZE];
};

struct EventLogHandleRecord {
  uint32_t magic;
  uint32_t poolIndex;
  EventLogState* state;
};

// The state of a valid open handle, else null. Takes no lock.
EventLogState* evlogStateOf(EventLogHandle handle);
// A handle or a predefined index 0-8 (0 also for "no handle" in the
// eventLog family) to the state, or null.
EventLogState* evlogResolve(EventLogHandle handleOrIndex);
EventLogHandle evlogHandleOf(const EventLogState* state);
EventLogHandle evlogFindByName(const char* name);

// Makes the pool and the global lock (31241 when that fails).
uint16_t evlogPoolInit();

// Global lock "KoLogApiCS" (pool, predefined table, creation).
void evlogGlobalLock();
void evlogGlobalUnlock();

// Predefined table.
EventLogHandle evlogPredefined(uint32_t index);
void evlogSetPredefined(uint32_t index, EventLogHandle handle);

// Opens a logbook over a module image of `size` bytes (already built or
// loaded); the handle is active when this answers 0. An image whose header
// claims another length (a truncated NV block) is refused with 31248.
uint16_t evlogOpenImage(void* image, uint32_t size, uint32_t memType, EventLogHandle* out);
// Removes an open logbook and its module.
uint16_t evlogDestroy(EventLogHandle handle);
// Creates a new logbook (module included) without writing its first record.
uint16_t evlogCreate(const char* name, uint32_t ringSize, uint32_t memType, EventLogHandle* out);

// Writes queued for predefined logbooks that did not exist yet.
void evlogDrainQueue(EventLogHandle handle, uint32_t index);

// The common writer (options bit 8: legacy record).
uint16_t evlogWrite(EventLogHandle target, uint32_t severity, uint32_t code, uint32_t options,
                    const char* taskName, const uint32_t* seconds, const uint32_t* nanoseconds,
                    const void* binary, uint32_t binaryLength, const char* text, uint32_t eventId,
                    uint32_t originId, uint32_t kind, uint32_t* recordId);
// Legacy record of the logger itself: legacy type 1 or 2.
void evlogWriteOwn(EventLogHandle handle, uint32_t legacyType, uint32_t code, const void* binary,
                   uint32_t binaryLength, const char* text);

// Marks the logbook for flushing (flags bit 1: whole module).
void evlogFlush(EventLogHandle handle, uint32_t flags);
