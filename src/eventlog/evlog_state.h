#pragma once
// The event logger's own records: one EventLogState per open logbook,
// reached through an element of the handle pool (12 bytes: magic, pool
// index, state). An EventLogHandle is the address of that element; it is
// checked against the pool before it is read, so a stale or forged value
// is refused instead of followed.
//
// Each logbook is a data module of the module store (evlog_image.h) in the
// logbook's memory type; the store owns its memory and, for the NV memory
// types, its NV block. Each logbook has a flush task of its own that the
// writes wake (evlog_flush_task.cpp).
#include <stdint.h>

#include "diagnostics/eventlog/evlog_format.h"
#include "eventlog/evlog_image.h"
#include "kernel/rtk_object.h"

#define EVLOG_HANDLE_MAGIC 0x9876AFFEu
#define EVLOG_PREDEFINED_COUNT 9u
#define EVLOG_MEM_DRAM 65u

// evlogCreateWithFlags: do not refuse an existing module of the name and
// do not install the module as a module object.
#define EVLOG_CREATE_NO_MODULE_OBJECT 0x2u

typedef uintptr_t EventLogHandle;
typedef struct MoHandle MoHandle;

struct EventLogState {
  int32_t index;  // predefined index, -1 when none
  RtkIdent cs;    // "evlogDCS_%lx"
  EvlogRing ring;
  int32_t saveOffset;  // WriteOffset at the last flush; -1: whole module
  bool dirty;
  MoHandle* moHandle;  // the logbook's use of its installed module; null until attached
  void* image;         // the module in the store
  uint32_t imageLength;
  uint32_t memType;
  // Flush task; stop and pending are changed under `cs`.
  RtkIdent flushTask;
  RtkIdent wake;
  RtkIdent done;
  uint32_t flushTimeoutUs;
  uint32_t flushInterval;  // seconds; 0 flushes at every wake-up
  uint32_t flushDue;       // seconds
  bool stop;
  bool pending;
  bool closed;
  bool profiler;  // writes are reported to the profiler (the predefined logbooks)
  char name[EVLOG_NAME_SIZE];
  EventLogHandle handle;  // its own handle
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
EventLogHandle evlogFindByName(const char* name);

// Makes the pool and the global lock (31241 when that fails).
uint16_t evlogPoolInit();

// Global lock "KoLogApiCS" (pool, predefined table, creation).
void evlogGlobalLock();
void evlogGlobalUnlock();

// Predefined table.
EventLogHandle evlogPredefined(uint32_t index);
void evlogSetPredefined(uint32_t index, EventLogHandle handle);

// Opens the logbook module at `image` (a store entry of `size` bytes and
// memory type `memType`, found in the store at boot); the handle is active
// when this answers 0. A module that is no logbook, whose header claims
// another length or whose ring does not match its control block is
// refused with 31248.
uint16_t evlogOpenImage(void* image, uint32_t size, uint32_t memType, EventLogHandle* out);
// Removes an open logbook: handle, flush task, module. 31244 for an
// invalid handle, 31250 when the module could not be removed.
uint16_t evlogDestroy(EventLogHandle handle);
// Creates a new logbook (module included) without writing its first
// record: as a module object once eventLogAddMoObjectRef has run, else
// not installed.
uint16_t evlogCreate(const char* name, uint32_t ringSize, uint32_t memType, EventLogHandle* out);
// The same with explicit create flags (EVLOG_CREATE_NO_MODULE_OBJECT).
uint16_t evlogCreateWithFlags(const char* name, uint32_t ringSize, uint32_t flags, uint32_t memType,
                              EventLogHandle* out);
// The create flags of a logbook made now: EVLOG_CREATE_NO_MODULE_OBJECT
// until eventLogAddMoObjectRef has run, then 0.
uint32_t evlogDefaultCreateFlags();
// Moves a logbook into a ring of `newSize` bytes under the same name;
// the old handle is invalid afterwards. Answers 0 (resized), 31262 (kept
// at its old size), 31263 (rebuilt into the minimum size) with the new
// handle in `out`; 31261, 31244 or 31249 without one (31249 leaves the
// old logbook as it was). `createFlags` as evlogCreateWithFlags.
uint16_t evlogResize(EventLogHandle handle, uint32_t newSize, uint32_t createFlags, EventLogHandle* out);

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
// Tells the logbook's flush task that a record was written.
void evlogWakeFlushTask(EventLogState* state);

// ---------------------------------------------------------------------------

// The pool's active elements in order. Safe without a lock (each step
// re-reads the element's state); the global lock gives a stable view.
EventLogHandleRecord* evlogPoolFirst();
EventLogHandleRecord* evlogPoolNext(EventLogHandleRecord* record);

// Calls f(handle, state) for every open logbook under the global lock.
template <typename F>
void evlogForEach(F f) {
  evlogGlobalLock();
  for (EventLogHandleRecord* r = evlogPoolFirst(); r; r = evlogPoolNext(r))
    f(reinterpret_cast<EventLogHandle>(r), r->state);
  evlogGlobalUnlock();
}
