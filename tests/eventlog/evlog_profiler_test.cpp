// Writes to the predefined logbooks are reported to the profiler. This
// program stands in for the profiler's logbook entry point and records
// what reaches it.
#include <vector>

#include "diagnostics/profiler/profiler.h"
#include "evlog_store_fixture.h"
#include "eventlog/kolog.h"

namespace {

struct Reported {
  uint32_t event, info;
  bool operator==(const Reported&) const = default;
};
std::vector<Reported> g_reported;

}  // namespace

extern "C" uint16_t KoProfilerLogbookEvent(uint32_t eventId, uint32_t info) {
  g_reported.push_back({eventId, info});
  return KOPROFILER_E_NOT_RUNNING;
}

namespace {

using EvlogProfilerTest = EvlogStoreTest;

TEST_F(EvlogProfilerTest, WritesToPredefinedLogbooksReportIndexSeverityAndRecordId) {
  configure({{"KOLOGSYS", 8192, 0}, {"KOLOGFOUR", 8192, 4}});
  ASSERT_EQ(0, boot(0));
  g_reported.clear();
  uint32_t id = 0;
  ASSERT_EQ(0, KoLogWrite(4, 2, 77, nullptr, 0, "to four"));
  ASSERT_EQ(0, eventLogCurrentRecordIdGet(eventLogIdToHandle(4), &id));
  const uint32_t fourId = id;
  ASSERT_EQ(0, eventLogWriteAscii(0, 0xC0420007u, "an error"));
  ASSERT_EQ(0, eventLogCurrentRecordIdGet(eventLogIdToHandle(0), &id));
  EXPECT_EQ((std::vector<Reported>{{0x14000000u + 4 * 256 + 2, fourId}, {0x14000000u + 3, id}}), g_reported);

  EventLogHandle own = 0;
  ASSERT_EQ(0, eventLogCreate("mine", 4096, 3, &own));
  g_reported.clear();
  ASSERT_EQ(0, eventLogWriteAscii(own, 0x40000001u, "not predefined"));
  EXPECT_TRUE(g_reported.empty());
}

}  // namespace
