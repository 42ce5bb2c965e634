/*
 * Calls go through a private copy of the installed table, and each pointer is tested first, so a
 * table with only some entries filled works too.
 */
#include "startup/roottask/root_event_logger.h"

namespace {

constexpr uint16_t kBootLoadFailed = 31242;
RootEventLogger g_logger;

}  // namespace

void rootSetEventLogger(const RootEventLogger* logger) { g_logger = logger ? *logger : RootEventLogger{}; }

bool rootEventLoggerInit(void) { return g_logger.init && g_logger.init() == 0; }

uint16_t rootEventLoggerLoad(uint32_t memType) { return g_logger.load ? g_logger.load(memType) : kBootLoadFailed; }

void rootEventLoggerClose(void) {
  if (g_logger.close) g_logger.close();
}
