#pragma once
// Helpers shared by the legacy families' files.
#include <stdint.h>

#include "eventlog/evlog_state.h"
#include "kernel/rtk_time.h"

#define KOLOG_ATTR_EXT_PROTECT 0x1u  // refuses the ...ExtContext clear and delete
#define KOLOG_ATTR_PROTECT 0x2u      // refuses clear, delete, resize, ExtContext write
#define KOLOG_REFUSED 31265u

// Severity of a legacy type: 1, 2 and 4 stay, anything else is 3.
uint32_t kologSeverity(uint32_t legacyType);

// The handle behind a handle or a predefined index 0-8, or 0 when there is
// no such open logbook.
EventLogHandle kologHandle(EventLogHandle handleOrIndex);
// 31244 when there is no such logbook, 31265 when `bit` is set in its
// attributes, else 0.
uint16_t kologCheck(EventLogHandle handleOrIndex, uint16_t bit);

// A record's time as a local-time clock record.
void kologRtcOfRecord(uint32_t seconds, uint32_t nanoseconds, RtkRtcTime* time);
// A local-time clock record as record time; false when it is not a valid
// moment of the record's range.
bool kologSecondsOfRtc(const RtkRtcTime* time, uint32_t* seconds, uint32_t* nanoseconds);

// Bytes of the text at the start of the record's payload with its NUL; only
// payload kinds 1 and 3 carry a text, so binary data that holds a zero byte
// is never taken for one.
uint32_t kologTextLength(const EvlogRing* ring, uint32_t offset, const EventLogRecord& header);

// The short v100 form of record `recordId` of the system logbook, see
// KoLogReadEntry.
uint16_t kologReadShort(uint32_t recordId, uint8_t* entry, uint32_t size, RtkRtcTime* time, uint32_t* bytes,
                        uint32_t* required);
