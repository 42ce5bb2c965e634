#pragma once
// Logbook ring: the control block and the records of a logbook module's
// sections 1 and 2, how records are placed, walked and found.
//
// Everything here works on an EvlogRing view of one logbook; the caller
// holds the logbook's lock around every call. Nothing allocates.
//
// The ring's bytes and the control block survive restarts and come back
// from non-volatile memory, so they are input: every record position, length
// and id read from them is checked against the ring before it is followed.
// A walk never reads outside [data, data + size) and never takes more steps
// than the ring can hold records.
//
// EventLogControl (section 1, 44 bytes, little-endian):
//   offset size field         meaning
//   0      4    DataSize      ring size in bytes, at least 4096
//   4      4    Version       0x1020
//   8      4    Wrapped       1 once records were placed at the ring start again
//   12     4    LastId        newest record's id, 0 while empty
//   16     4    LastOffset    newest record's offset
//   20     4    WriteOffset   where the next record would start
//   24     4    FirstId       oldest record's id, 0 while empty
//   28     4    FirstOffset   oldest record's offset
//   32     4    EndGap        bytes at the ring end that hold no record
//   36     2    TimeZone      local time minus UTC in minutes
//   38     2    DaylightSaving
//   40     2    Attributes    bit 0/1: protected against clear/delete
//   42     2    reserved      0
//
// EventLogRecord (88-byte header; payload and end mark follow and may
// continue at the ring start, the header itself never wraps):
//   offset size field          meaning
//   0      4    Magic          0xDEAD5678, written last
//   4      4    RecordId
//   8      4    BackOffset     total length of the previous record, 0 if none
//   12     4    TotalLength    88 + PayloadLength + 4
//   16     4    PayloadLength  text with its NUL + binary data
//   20     4    reserved       0 (text length in the v100 form)
//   24     4    Flags          byte 0 bits 0-1: writer options bits 1-2,
//                              bit 3: event-id record; byte 2: payload kind;
//                              bits 29-31: legacy type marks
//   28     4    Seconds        UTC seconds since 1970
//   32     4    Nanoseconds    millisecond resolution
//   36     4    Severity       0-3 from the event id; legacy 1-4
//   40     4    Code           legacy error number or code
//   44     36   TaskName       NUL-padded
//   80     4    EventId
//   84     4    OriginRecordId id of a record this one refers to, 0 if none
//   88     n    payload        text with its NUL first, then binary data
//   88+n   4    EndMark        0x98CAFE76
#include <stddef.h>
#include <stdint.h>

#define EVLOG_RECORD_MAGIC 0xDEAD5678u
#define EVLOG_END_MARK 0x98CAFE76u
#define EVLOG_HEADER_SIZE 88u
#define EVLOG_END_MARK_SIZE 4u
#define EVLOG_MIN_RECORD (EVLOG_HEADER_SIZE + EVLOG_END_MARK_SIZE)
#define EVLOG_MIN_RING_SIZE 4096u
#define EVLOG_VERSION 0x1020u
#define EVLOG_TASK_NAME_SIZE 36u
// "No record": an offset no ring of at least 4096 bytes can have.
#define EVLOG_NO_RECORD 0xFFFFFFFFu

// Flags of a record.
#define EVLOG_FLAG_OPTIONS_MASK 0x3u
#define EVLOG_FLAG_EVENT_ID 0x8u
#define EVLOG_FLAG_KIND_SHIFT 16
#define EVLOG_FLAG_LEGACY_MARKS 0xE0000000u

// Payload kinds (Flags byte 2).
#define EVLOG_KIND_NONE 0u
#define EVLOG_KIND_TEXT 1u
#define EVLOG_KIND_BLOB 2u
#define EVLOG_KIND_TEXT_BINARY 3u
#define EVLOG_KIND_EXCEPTION 254u

// Statuses of the event logger used at this level.
#define EVLOG_OK 0u
#define EVLOG_ERR_BAD_ARGUMENT 31248u
#define EVLOG_ERR_TOO_LARGE 31251u
#define EVLOG_ERR_DAMAGED 31257u
// Code of the error record the logger writes into a ring it had to clear.
#define EVLOG_CODE_CORRUPT 31293u
// Code of the placeholder for an event-id record in the v100 form.
#define EVLOG_CODE_NOT_V100 31291u

typedef struct EventLogControl {
  uint32_t DataSize;
  uint32_t Version;
  uint32_t Wrapped;
  uint32_t LastId;
  uint32_t LastOffset;
  uint32_t WriteOffset;
  uint32_t FirstId;
  uint32_t FirstOffset;
  uint32_t EndGap;
  int16_t TimeZone;
  int16_t DaylightSaving;
  uint16_t Attributes;
  uint16_t reserved;
} EventLogControl;

typedef struct EventLogRecord {
  uint32_t Magic;
  uint32_t RecordId;
  uint32_t BackOffset;
  uint32_t TotalLength;
  uint32_t PayloadLength;
  uint32_t reserved;
  uint32_t Flags;
  uint32_t Seconds;
  uint32_t Nanoseconds;
  uint32_t Severity;
  uint32_t Code;
  char TaskName[EVLOG_TASK_NAME_SIZE];
  uint32_t EventId;
  uint32_t OriginRecordId;
} EventLogRecord;

// The legacy "v100" read form of a record: the same 88 bytes, changed as
// evlogCreateV100Entry says.
typedef EventLogRecord EventLogV100Entry;

// One logbook's ring as the caller's state holds it. `size` is the length
// of section 2 as the module says; a control block whose DataSize differs is
// damaged. `cached` is the last record found (EVLOG_NO_RECORD when none).
typedef struct EvlogRing {
  EventLogControl* control;
  uint8_t* data;
  uint32_t size;
  uint32_t cached;
} EvlogRing;

#ifdef __cplusplus
static_assert(sizeof(EventLogControl) == 44);
static_assert(offsetof(EventLogControl, LastId) == 12);
static_assert(offsetof(EventLogControl, EndGap) == 32);
static_assert(offsetof(EventLogControl, TimeZone) == 36);
static_assert(offsetof(EventLogControl, Attributes) == 40);
static_assert(sizeof(EventLogRecord) == EVLOG_HEADER_SIZE);
static_assert(offsetof(EventLogRecord, TotalLength) == 12);
static_assert(offsetof(EventLogRecord, Flags) == 24);
static_assert(offsetof(EventLogRecord, Severity) == 36);
static_assert(offsetof(EventLogRecord, TaskName) == 44);
static_assert(offsetof(EventLogRecord, EventId) == 80);
static_assert(offsetof(EventLogRecord, OriginRecordId) == 84);
extern "C" {
#endif

// --- ids -----------------------------------------------------------------
// Ids run 1..0xFFFFFFFF and wrap to 1; 0 is never an id.
uint32_t evlogNextId(uint32_t id);
uint32_t evlogPrevId(uint32_t id);
// Whether `id` lies between FirstId and LastId (across the wrap); false for
// 0 and for an empty logbook.
int evlogIdInRange(const EventLogControl* control, uint32_t id);

// --- the ring --------------------------------------------------------------
// Sets up a view over a control block and ring data of `size` bytes; the
// cache starts empty. Nothing is checked or changed.
void evlogRingBind(EvlogRing* ring, EventLogControl* control, void* data, uint32_t size);
// Initialises a new control block: zeroed, DataSize = size, Version 0x1020.
void evlogControlInit(EventLogControl* control, uint32_t size, int16_t timeZone, int16_t daylightSaving);
// EVLOG_OK when the control block can be trusted for walking: DataSize is
// the ring's size and at least 4096, offsets lie inside it, the end gap is
// below a header, ids are both 0 or both non-zero. Else EVLOG_ERR_DAMAGED.
uint16_t evlogCheckControl(const EvlogRing* ring);
// Zeroes the ring and the positions and ids of the control block; size,
// version, time zone and attributes stay. Drops the cache.
void evlogClearData(EvlogRing* ring);

// --- records ---------------------------------------------------------------
// Copies the header at `offset` into `out` (may be null) when a complete
// record is there: the header lies inside the ring, the start magic and the
// end mark are present, TotalLength is 88 + PayloadLength + 4 and fits the
// ring. Answers 1 for such a record, else 0 and `out` is left alone.
int evlogReadRecord(const EvlogRing* ring, uint32_t offset, EventLogRecord* out);
// Copies up to `size` payload bytes of the record at `offset`, continuing
// at the ring start; answers the bytes copied (0 when no valid record).
uint32_t evlogReadPayload(const EvlogRing* ring, uint32_t offset, uint32_t skip, void* buffer, uint32_t size);
// Bytes of the payload up to and including its first NUL; 0 when the
// payload has no NUL or the record is not valid.
uint32_t evlogTextLength(const EvlogRing* ring, uint32_t offset);

// Places and writes one record. `header` gives everything but Magic,
// RecordId, BackOffset, TotalLength and PayloadLength, which are set here.
// The text (textLength bytes with its NUL; 0 for none) comes first, then
// the binary data. Answers EVLOG_ERR_TOO_LARGE when the record is longer
// than the ring, EVLOG_ERR_DAMAGED when the control block is not sound
// (nothing is written), else EVLOG_OK with the new id in `id` (may be null).
// `saveOffset` (may be null) is the WriteOffset of the last flush; it becomes
// -1 when the record ran over it, so that the next flush writes everything.
uint16_t evlogWriteRecord(EvlogRing* ring, const EventLogRecord* header, const void* binary,
                          uint32_t binaryLength, const char* text, uint32_t textLength, uint32_t* id,
                          int32_t* saveOffset);

// Neighbours of the valid record at `offset`: EVLOG_NO_RECORD when it is the
// newest (next) or the oldest (previous), its id is not in the logbook, it
// is not a valid record, or the computed position lies outside the ring.
// The answer is a position; whether a valid record is there is
// evlogReadRecord's question.
uint32_t evlogNextRecord(const EvlogRing* ring, uint32_t offset);
uint32_t evlogPrevRecord(const EvlogRing* ring, uint32_t offset);

// The record with `id`, starting from the nearest of the cached, the newest
// and the oldest record. EVLOG_OK with its offset in `offset` (it becomes the
// cache); EVLOG_ERR_DAMAGED when the walk met a position without a valid
// record or went on longer than the ring can hold records (the caller
// clears the ring, see evlogClearCorrupt); otherwise EVLOG_NO_RECORD in
// `offset` and EVLOG_OK.
uint16_t evlogFindRecord(EvlogRing* ring, uint32_t id, uint32_t* offset);

// Sum of the TotalLength of at most `count` records from the record at
// `offset` backwards. EVLOG_ERR_DAMAGED, with the ring cleared and given
// the error record "corrupted log data (required size)", when the walk
// meets no valid record.
uint16_t evlogRequiredSize(EvlogRing* ring, uint32_t offset, uint32_t count, uint32_t* bytes);

// Clears the ring and writes a legacy error record (severity 3, code 31293,
// task "EventLogSystem") with `text`.
void evlogClearCorrupt(EvlogRing* ring, const char* text);

// Turns a copied record header into the legacy v100 form in place:
// EventId and OriginRecordId 0, Seconds advanced by `secondsToAdd`; legacy
// severities other than 1-3 become 4 and TotalLength loses the end mark.
// An event-id record becomes a placeholder (code 31291) and the answer is
// EVLOG_ERR_DAMAGED; otherwise EVLOG_OK.
uint16_t evlogCreateV100Entry(EventLogV100Entry* entry, uint32_t secondsToAdd);

#ifdef __cplusplus
}
#endif
