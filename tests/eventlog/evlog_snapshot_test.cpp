// The snapshot of the system logbook and the time-zone refresh.
#include <vector>

#include "host/host_clock.h"
#include "kernel/rtk_task.h"
#include "kolog_fixture.h"

namespace {

TEST_F(KoLogTest, TheSnapshotCopiesTheSystemLogbookAndCanBeTakenAgain) {
  EXPECT_EQ(31245, evlogSnapshotSystemLog(65));
  EventLogHandle sys = predefined("$kologsys", 0);
  ASSERT_EQ(0, eventLogAttributesSet(sys, 3));
  for (int i = 0; i < 4; ++i) ASSERT_EQ(0, KoLogWrite(sys, 1, 500 + i, &i, 4, "copied"));
  ASSERT_EQ(0, evlogSnapshotSystemLog(65));
  EventLogHandle copy = eventLogHandleGet("$kologsysA");
  ASSERT_NE(0u, copy);
  ASSERT_NE(sys, copy);
  EXPECT_EQ(0, std::memcmp(evlogStateOf(sys)->ring.data, evlogStateOf(copy)->ring.data,
                           control(sys).DataSize));
  uint32_t last = 0, code = 0;
  ASSERT_EQ(0, eventLogCurrentRecordIdGet(copy, &last));
  EXPECT_EQ(4u, last);
  ASSERT_EQ(0, eventLogRead(copy, 3, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &code, nullptr,
                            nullptr));
  EXPECT_EQ(502u, code);
  // The copy is not protected the way the system logbook is, so the next
  // snapshot can replace it.
  uint32_t attributes = 9;
  ASSERT_EQ(0, eventLogAttributesGet(copy, &attributes));
  EXPECT_EQ(0u, attributes);
  ASSERT_EQ(0, KoLogWrite(sys, 1, 600, nullptr, 0, "newer"));
  ASSERT_EQ(0, evlogSnapshotSystemLog(65));
  copy = eventLogHandleGet("$kologsysA");
  ASSERT_EQ(0, eventLogCurrentRecordIdGet(copy, &last));
  EXPECT_EQ(5u, last);
  // A snapshot that cannot be deleted is the answer.
  ASSERT_EQ(0, eventLogAttributesSet(copy, 2));
  EXPECT_EQ(31265, evlogSnapshotSystemLog(65));
}

TEST_F(KoLogTest, AChangedTimeZoneReachesEveryOpenLogbook) {
  EventLogHandle a = emptyLogbook("$zonea");
  EventLogHandle b = emptyLogbook("$zoneb");
  ASSERT_EQ(0, control(a).TimeZone);
  control(b).DaylightSaving = 1;
  testsupport::ScopedTimeZone east("XST-2");  // two hours ahead, no daylight saving
  konotInfo info;
  konotInfoInit(&info, 14);
  ASSERT_EQ(0, konotSend(&info));
  // The refresh runs on the job queue's task.
  for (int i = 0; i < 10000 && (control(a).TimeZone != 120 || control(b).DaylightSaving != 0); ++i)
    RtkSleepTaskUsec(1000);
  for (EventLogHandle h : {a, b}) {
    int16_t zone = 0, dst = 9;
    ASSERT_EQ(0, eventLogTimeZoneGet(h, &zone, &dst));
    EXPECT_EQ(120, zone);
    EXPECT_EQ(0, dst);
  }
}

}  // namespace
