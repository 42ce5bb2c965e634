// ferrantlog's reading of a logbook module image from a file: the image
// checks, the control block (rebuilt from the records when it cannot be
// trusted), the walk from the oldest to the newest record and the line of
// every record, its argument blob decoded.
#include <cstddef>
#include <cstdint>
#include <string>

#include "tools/log/log_book.h"
#include "tools/log/log_record.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LogBook book;
  std::string why, line;
  if (logBookFromImage(std::span(data, size), &book, &why) != LOG_OK) return 0;
  logBookWalk(
      &book, [&](const EvlogRing* ring, uint32_t offset) { logPrintRecord(ring, offset, &line); }, &why);
  return 0;
}
