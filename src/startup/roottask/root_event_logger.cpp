#include "startup/roottask/root_event_logger.h"

namespace {

RootEventLogger g_logger;

}  // namespace

void rootSetEventLogger(const RootEventLogger* logger) { g_logger = logger ? *logger : RootEventLogger{}; }

bool rootEventLoggerInit(void) { return g_logger.init && g_logger.init() == 0; }

void rootEventLoggerClose(void) {
  if (g_logger.close) g_logger.close();
}
