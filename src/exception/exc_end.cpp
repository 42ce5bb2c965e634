/*
 * Announces the coming restart once, then ends the process through a replaceable function that by
 * default exits with the restart kind as status.
 */
#include "exception/exc_end.h"

#include <atomic>

#include "diagnostics/debuglog/debuglog.h"
#include "exception/exc.h"
#include "host/host_process.h"
#include "kernel/er_write.h"

namespace {

std::atomic<bool> g_prepared{false};

void endProcess(uint32_t restartKind) { hostProcessExit(static_cast<int>(restartKind)); }

std::atomic<ExcProcessEnd> g_end{endProcess};

}  // namespace

extern "C" void excPrepareRestart(void) {
  // The flag is set before the reset is thrown, so a call made while that reset is still being
  // handled returns here instead of throwing another.
  if (g_prepared.exchange(true)) return;
  ExcThrowReset(EXC_RESET_REASON_KIND64);
}

extern "C" void excRestartNow(void) {
  debugLog(EXC_DEBUGLOG_COMPONENT, 1, __LINE__, __FILE__, __func__, "restart kind %u after exception",
           EXC_RESTART_KIND64);
  g_end.load()(EXC_RESTART_KIND64);
}

extern "C" void excWriteNoReset(uint32_t code) { ER_write_string(code, 0, ER_TYPE_ERROR, 0, EXC_NO_RESET_TEXT); }

// Null becomes endProcess, so g_end never holds a null pointer.
extern "C" ExcProcessEnd excSetProcessEnd(ExcProcessEnd end) { return g_end.exchange(end ? end : endProcess); }

extern "C" void excResetPrepared(void) { g_prepared = false; }
