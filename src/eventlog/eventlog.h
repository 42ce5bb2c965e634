#pragma once
// The event logger's entry points: the eventLog family (event ids; handle
// 0 is the system logbook "$kologsys"), the legacy KoLog and ER families
// (legacy types and error numbers; a predefined index 0-8 may stand for a
// handle), start-up and shutdown. Results are statuses, 0 for success.
// Safe from any task.
#include <stdint.h>

#include "diagnostics/eventlog/evblob.h"
#include "eventlog/kolog.h"
#include "kernel/rtk_time.h"

typedef uintptr_t EventLogHandle;

#ifdef __cplusplus
extern "C" {
#endif

uint16_t eventLogInit(void);
// Installs eventLogInit and eventLogClose as the root task's and the
// shutdown's event logger; call before the process entry.
void eventLogAttachStartup(void);
// Opens the logbook modules of `memType` in the module store (loaded from
// NV memory before); for memory type 0 also creates the predefined
// logbooks of the registry key "KOLOGGER".
uint16_t eventLogLoad(uint32_t memType);
// After the start-up installed the modules: logbooks created from now on
// are installed module objects, and every open logbook attaches its
// module (a logbook whose module is not found gets the record 31247).
void eventLogAddMoObjectRef(void);
// Shutdown: no more writes; a write not yet flushed is flushed once.
void eventLogClose(void);
// Echo of every successful write to the front-end status ring (on from
// start); answers the previous setting.
int evlogSetEcho(int on);

uint16_t eventLogCreate(const char* name, uint32_t ringSize, uint32_t persistence, EventLogHandle* handle);
uint16_t eventLogDestroy(EventLogHandle handle);
EventLogHandle eventLogHandleGet(const char* name);
// The logbook of a predefined index 0-8, or 0 while it does not exist.
EventLogHandle eventLogIdToHandle(uint32_t index);
// New handle or 0; the old one is invalid afterwards.
EventLogHandle eventLogResize(EventLogHandle handle, uint32_t newSize);
uint16_t eventLogWrite(EventLogHandle handle, uint32_t eventId, uint32_t originId, const uint32_t* time,
                       uint32_t kind, uint32_t binaryLength, const void* binary, const char* taskName,
                       uint32_t* recordId);
// Payload kind 1.
uint16_t eventLogWriteAscii(EventLogHandle handle, uint32_t eventId, const char* text);
// The blob's bytes, payload kind = its format.
uint16_t eventLogWriteBlob(EventLogHandle handle, uint32_t eventId, const EvBlob* blob);
// Text formatted into 256 bytes; payload kind 1.
uint16_t eventLogWriteText(EventLogHandle handle, uint32_t eventId, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// Payload kind 3 (text and binary), 1 (text, no binary) or, without a
// format, 0 (binary alone).
uint16_t eventLogWriteTextBinary(EventLogHandle handle, uint32_t eventId, const void* binary,
                                 uint32_t binaryLength, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
uint16_t eventLogRead(EventLogHandle handle, uint32_t recordId, uint32_t* eventId, uint32_t* originId,
                      uint32_t* seconds, uint32_t* nanoseconds, uint32_t* kind, uint32_t* payloadLength,
                      uint32_t* taskNameLength, uint32_t* code, uint32_t* severity, uint32_t* flags);
uint16_t eventLogBinaryDataRead(EventLogHandle handle, uint32_t recordId, uint32_t size, void* buffer,
                                uint32_t* length);
// The record's task name, cut and terminated; *length = its length + 1.
// 31254 when it did not fit, 31255 for a null buffer.
uint16_t eventLogObjectIdRead(EventLogHandle handle, uint32_t recordId, uint32_t size, char* buffer,
                              uint32_t* length);
uint16_t eventLogCurrentRecordIdGet(EventLogHandle handle, uint32_t* id);
uint16_t eventLogNextRecordIdGet(EventLogHandle handle, uint32_t id, uint32_t* next);
uint16_t eventLogPreviousRecordIdGet(EventLogHandle handle, uint32_t id, uint32_t* previous);
// Attributes are the control block's protection bits (see kolog.h);
// 31267 for a mask above 0xFFFF.
uint16_t eventLogAttributesGet(EventLogHandle handle, uint32_t* attributes);
uint16_t eventLogAttributesSet(EventLogHandle handle, uint32_t mask);
uint16_t eventLogAttributesClear(EventLogHandle handle, uint32_t mask);
// 0 system flash, 1 user flash, 2 user RAM, 3 no NV copy; 255 otherwise.
uint16_t eventLogPersistenceGet(EventLogHandle handle, uint32_t* persistence);
uint16_t eventLogSizeGet(EventLogHandle handle, uint32_t* size);
uint16_t eventLogVersionGet(EventLogHandle handle, uint32_t* version);
// Minutes of local time ahead of UTC, and the daylight-saving flag.
uint16_t eventLogTimeZoneGet(EventLogHandle handle, int16_t* timeZone, int16_t* daylightSaving);
uint16_t eventLogClear(EventLogHandle handle, uint32_t options);

// Copies the system logbook into a logbook "::$kologsysA" of memory type
// `memType` (one made before is deleted first). 31245 without a system
// logbook.
uint16_t evlogSnapshotSystemLog(uint32_t memType);

#ifdef __cplusplus
}
#endif
