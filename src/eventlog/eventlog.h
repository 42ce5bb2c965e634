#pragma once
// The event logger's entry points: the eventLog family (event ids; handle
// 0 is the system logbook "$kologsys"), the legacy KoLog and ER families
// (legacy types and error numbers; a predefined index 0-8 may stand for a
// handle), start-up and shutdown. Results are statuses, 0 for success.
// Safe from any task.
#include <stdint.h>

#include "kernel/rtk_time.h"

typedef uintptr_t EventLogHandle;

#ifdef __cplusplus
extern "C" {
#endif

uint16_t eventLogInit(void);
// Installs eventLogInit and eventLogClose as the root task's and the
// shutdown's event logger; call before the process entry.
void eventLogAttachStartup(void);
// Opens the logbooks kept in NV memory of `memType`; for memory type 0
// also creates the predefined logbooks of the registry key "KOLOGGER".
uint16_t eventLogLoad(uint32_t memType);
void eventLogClose(void);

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
uint16_t eventLogRead(EventLogHandle handle, uint32_t recordId, uint32_t* eventId, uint32_t* originId,
                      uint32_t* seconds, uint32_t* nanoseconds, uint32_t* kind, uint32_t* payloadLength,
                      uint32_t* taskNameLength, uint32_t* code, uint32_t* severity, uint32_t* flags);
uint16_t eventLogBinaryDataRead(EventLogHandle handle, uint32_t recordId, uint32_t size, void* buffer,
                                uint32_t* length);
uint16_t eventLogCurrentRecordIdGet(EventLogHandle handle, uint32_t* id);
uint16_t eventLogNextRecordIdGet(EventLogHandle handle, uint32_t id, uint32_t* next);
uint16_t eventLogPreviousRecordIdGet(EventLogHandle handle, uint32_t id, uint32_t* previous);
uint16_t eventLogSizeGet(EventLogHandle handle, uint32_t* size);
uint16_t eventLogClear(EventLogHandle handle, uint32_t options);

uint16_t KoLogWrite(EventLogHandle handleOrIndex, uint32_t legacyType, uint32_t code, const void* binary,
                    uint32_t binaryLength, const char* text);
// The 48-byte legacy error record of the `index`-th newest entry of the
// system logbook (0 = the newest); the record is overwritten by the next call.
uint16_t ER_read(uint32_t index, const uint8_t** record);

#ifdef __cplusplus
}
#endif
