#pragma once
// One logbook record as one line of text, for people:
//
//   2023-11-14 22:13:20.250 #27 ERROR 0xC0420007 [Writer] "text" args: 7, "abc"
//
// time of writing (UTC, milliseconds), record id, severity, event, task
// name in brackets, text in quotes, then what the payload carries besides
// the text. An event-id record shows its severity name (SUCCESS, INFO,
// WARNING, ERROR, from the event id) and the event id in hex; a legacy
// record its legacy severity 1-4 and its code in decimal. The payload is
// split by its kind: text (1), text and binary data (3), an argument blob
// (2, shown as "args: " and its values), binary data alone (0, 254 and
// unknown kinds, shown as "data: " and hex).
#include <stdint.h>

#include <span>
#include <string>

#include "diagnostics/eventlog/evlog_format.h"

// The line of a record whose header and payload (PayloadLength bytes, in
// one run of bytes) the caller has; `line` is replaced.
void logFormatRecord(const EventLogRecord& header, std::span<const uint8_t> payload, std::string* line);
// The line of the record at `offset` of a ring, its payload read across
// the ring end. False, `line` untouched, when no valid record is there.
bool logPrintRecord(const EvlogRing* ring, uint32_t offset, std::string* line);
