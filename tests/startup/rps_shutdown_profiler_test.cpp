// The profiler's view of the shutdown: this program stands in for the
// profiler's entry points and records every call in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diagnostics/profiler/profiler.h"
#include "kernel/rtk_object.h"
#include "startup/restart/rps_shutdown.h"

namespace {

std::vector<std::string> g_calls;

}  // namespace

extern "C" uint16_t KoProfilerLogEvent(uint32_t eventId, uint32_t info) {
  g_calls.push_back(std::to_string(eventId >> 24) + "/" + std::to_string(info));
  return KOPROFILER_E_NOT_RUNNING;
}

extern "C" uint16_t KoProfilerSystemStop(uint32_t kind) {
  g_calls.push_back("system stop " + std::to_string(kind));
  return 0;
}

namespace {

TEST(ShutdownProfiler, EveryStageIsLoggedAsItBeginsAndTheProfilerEndsInStageEight) {
  ASSERT_EQ(0, RtkKernelInit());
  // Kind 0 raises no reset exception: nothing else is running here.
  rpsShutdownHook(0, false, false);
  const std::vector<std::string> expected{"21/4", "21/5", "21/6", "21/7", "21/8", "system stop 1", "21/9", "21/10",
                                          "21/11", "21/12", "21/13", "21/14", "21/15"};
  EXPECT_EQ(expected, g_calls);
}

}  // namespace
