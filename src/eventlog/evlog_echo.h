#pragma once
// The echo of logbook writes to the front end: one line per successful
// write as a message of type 21 of the front-end status ring, e.g.
//   $kologsys:EventID -1070584596 (ERROR, 48, 11500), lpBin=0x00000000, "TC#1", "text"
// Fields: logbook name, the event id as a signed number (a legacy record's
// is (severity << 30) | (code & 0xFFFF)), severity name, facility, code,
// the binary's address, task name, and the text; without a text a payload
// of kind 1 or 3 is shown as text (up to its first zero or its length),
// any other as "". The ring takes the first 255 characters of the line.
#include <stdint.h>

#include "diagnostics/eventlog/evlog_format.h"

// Runs on the writing task with no logbook lock held. `logbookName` is the
// module name of the logbook written to, for a queued record that of its
// predefined index ("" for indexes above 1).
void evlogEcho(const char* logbookName, const EventLogRecord& header, const void* binary, uint32_t binaryLength,
               const char* text);
// The module name that a record queued for a predefined index will reach.
const char* evlogEchoQueuedName(uint32_t index);
