#pragma once
// The legacy logbook families: KoLog (legacy types and error numbers,
// reads in the legacy "v100" form) and ER (error entries of the system
// logbook and the 48-byte legacy error record). Wherever a logbook is
// taken, a predefined index 0-8 may stand for a handle. Results are
// statuses, 0 for success. Safe from any task.
//
// Legacy types: 1 -> severity 1, 2 -> 2, 4 -> 4, anything else -> 3.
// Attributes of a logbook (eventLogAttributesSet): bit 0 refuses
// KoLogClearExtContext and KoLogDeleteExtContext, bit 1 refuses KoLogClear,
// KoLogDelete, KoLogResize and KoLogWriteExtContext (31265).
//
// v100 entry (multi-record form of KoLogRead, entries packed back to back):
//   offset size meaning
//   0      88   the record header, changed: EventId and OriginRecordId 0,
//               Seconds in local time (+ TimeZone * 60), severities other
//               than 1-3 become 4, TotalLength without the end mark;
//               PayloadLength = binary length, reserved (20) = text length
//               with its NUL
//   88     b    binary data
//   88+b   t    text with its NUL
// An event-id record has no v100 form: it reads as an 88-byte placeholder
// (code 31291, severity 3, task "EventLogSystem", no payload).
//
// Short form (KoLogReadEntry; UTC seconds, header otherwise as above but
// PayloadLength and reserved as stored):
//   0      88   header
//   88     4    the binary data when it is exactly 4 bytes long, else 0
//   92     t    up to 32 bytes of the text; the entry is 92 + t bytes
#include <stdint.h>

#include "kernel/rtk_time.h"

typedef uintptr_t EventLogHandle;

#define KOLOG_V100_SHORT_MAX 124u
#define ER_RECORD_SIZE 48u

#ifdef __cplusplus
extern "C" {
#endif

// `memType` is a memory type code: 0, 2, 3 or 65; any other selects 65.
uint16_t KoLogCreate(const char* name, uint32_t ringSize, uint32_t memType, EventLogHandle* handle);
uint16_t KoLogClear(EventLogHandle handleOrIndex);
uint16_t KoLogClearExtContext(EventLogHandle handleOrIndex);
uint16_t KoLogDelete(EventLogHandle handleOrIndex);
uint16_t KoLogDeleteExtContext(EventLogHandle handleOrIndex);
// The old handle is invalid afterwards; *newHandle (may be null) is the
// logbook's new one. 0, 31262 (kept the old size), 31263 (minimum size) or
// 31261 (no logbook left).
uint16_t KoLogResize(EventLogHandle handleOrIndex, uint32_t newSize, EventLogHandle* newHandle);
uint16_t KoLogHandleGet(const char* name, EventLogHandle* handle);
// Every output may be null. 31245 for an unknown name.
uint16_t KoLogGetInfo(const char* name, uint32_t* dataSize, uint32_t* memType, uint32_t* newestId,
                      uint32_t* version, EventLogHandle* handle);
uint16_t KoLogInfoGet(EventLogHandle handleOrIndex, uint32_t* dataSize, uint32_t* memType, uint32_t* newestId,
                      uint32_t* version);

// Up to `count` records (0: as many as fit) backwards from `recordId` as
// packed v100 entries. Ends with 0 after `count` records, 31258 at the
// oldest record, 31254 when the next entry does not fit (*required: the
// bytes the remaining records of `count` would need), 31257 for damaged
// data (the logbook is cleared) or a single event-id record asked for.
// *bytes and *records tell what was delivered.
uint16_t KoLogRead(EventLogHandle handleOrIndex, uint32_t recordId, void* buffer, uint32_t size, uint32_t count,
                   uint32_t* bytes, uint32_t* records, uint32_t* required);
// One record: the v100 header into `header` (88 bytes, UTC), its text into
// `text` (cut and terminated: 31260), its binary data into `binary` (31259
// when it does not fit; the first binarySize bytes are copied); a null
// text or binary buffer means that part is not wanted. 31258 for the
// oldest record, 31257 for an event-id record (placeholder header).
// *time is filled for 0 and 31257-31260. `options` is reserved.
uint16_t KoLogReadExtContext(EventLogHandle handleOrIndex, uint32_t recordId, uint32_t options, void* header,
                             RtkRtcTime* time, void* binary, uint32_t binarySize, char* text, uint32_t textSize);
// One record of the system logbook in the short form; 31254 with *required
// when `size` cannot take it.
uint16_t KoLogReadEntry(uint32_t recordId, void* entry, uint32_t size, RtkRtcTime* time, uint32_t* bytes,
                        uint32_t* records, uint32_t* required);

uint16_t KoLogWrite(EventLogHandle handleOrIndex, uint32_t legacyType, uint32_t code, const void* binary,
                    uint32_t binaryLength, const char* text);
// `time` null: now; else local time, daylight saving as the host's rules say.
uint16_t KoLogWriteContext(EventLogHandle handleOrIndex, uint32_t legacyType, uint32_t code, const char* taskName,
                           const RtkRtcTime* time, const void* binary, uint32_t binaryLength, const char* text);
uint16_t KoLogWriteExtContext(EventLogHandle handleOrIndex, uint32_t legacyType, uint32_t code,
                              const char* taskName, const RtkRtcTime* time, const void* binary,
                              uint32_t binaryLength, const char* text);

// Error numbers 35600-35799 go to predefined logbook 4 (the system logbook
// while that does not exist), all others to the system logbook.
uint16_t ER_write_typed(uint32_t legacyType, uint32_t errorNumber, const void* binary, uint32_t binaryLength,
                        const char* text);
// `options` bits 29-31 become the record's legacy type marks.
uint16_t ER_write_options(uint32_t legacyType, uint32_t errorNumber, uint32_t options, const void* binary,
                          uint32_t binaryLength, const char* text);
uint16_t ER_write_data(uint32_t legacyType, uint32_t errorNumber, uint32_t options, const void* binary,
                       uint32_t binaryLength, uint32_t kind);
// The 48-byte legacy error record of the `index`-th newest entry (0-80) of
// the system logbook; 3062 above 80 or for an event-id record (the record
// is then all zero). Each function keeps one record that its next call
// overwrites.
//   offset size meaning
//   0      2    error number, big-endian (the record's Code)
//   2      4    information word, big-endian (the record's 4 binary bytes)
//   6      4    first four characters of the TaskName
//   10     5    local time as packed date and time (DSV_rtk2pack)
//   15     1    legacy type 0-3
//   16     32   first 32 characters of the text
uint16_t ER_read(uint32_t index, const uint8_t** record);
uint16_t ER_read2(uint32_t index, const uint8_t** record);

#ifdef __cplusplus
}
#endif
