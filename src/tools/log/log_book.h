#pragma once
// A logbook as the reader holds it: a copy of the control block and the
// ring of a logbook module image (module type 83) taken from a file, and
// the walk over its records from the oldest to the newest.
//
// The image comes from a host file, so nothing in it is trusted: the
// module functions check the header, its checksum and the section table
// against the bytes that are really there, the ring's length must match
// the control block, and every record is checked (start magic, lengths,
// end mark, consecutive ids) before it is shown. A control block that
// cannot be trusted is recomputed from the records, as the event logger
// does when it opens the module at boot. Nothing is written back.
#include <stdint.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "diagnostics/eventlog/evlog_format.h"

enum LogStatus {
  LOG_OK = 0,
  LOG_DAMAGED = 1,        // a logbook module whose bytes cannot be read as one
  LOG_NOT_A_LOGBOOK = 2,  // some other data: no module image of type 83
};

struct LogBook {
  std::string name;    // the module's name
  std::string source;  // where it was read, for messages
  std::string note;    // how it was read when not as plainly as expected
  EventLogControl control;
  std::vector<uint8_t> ring;
  uint32_t records;    // counted by logBookWalk
};

// Takes the logbook out of a module image of `image.size()` bytes. On
// LOG_DAMAGED `why` tells what is wrong.
LogStatus logBookFromImage(std::span<const uint8_t> image, LogBook* book, std::string* why);

// Calls `visit` with the offset of each record from the oldest to the
// newest and counts them in `book->records`. LOG_DAMAGED, after visiting
// the records before the break, when the chain from the oldest record
// does not reach the newest one; `why` tells where.
LogStatus logBookWalk(LogBook* book, const std::function<void(const EvlogRing*, uint32_t offset)>& visit,
                      std::string* why);
