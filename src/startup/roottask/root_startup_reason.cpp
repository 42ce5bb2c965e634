/*
 * Searches a small table by the whole mode byte, so 0x02 gives 5 while 0x03 matches no row and
 * gives 0.
 */
#include "startup/roottask/root_startup_reason.h"

namespace {

struct Row {
  uint8_t bootMode;
  uint32_t displayCode;
};

constexpr Row kRows[] = {{0x01, 4}, {0x02, 5}, {0x04, 6}, {0x20, 8}, {0x40, 7}};

}  // namespace

uint32_t bootStartupReasonDisplayCode(uint8_t bootMode) {
  for (const Row& row : kRows) {
    if (row.bootMode == bootMode) return row.displayCode;
  }
  return 0;
}
