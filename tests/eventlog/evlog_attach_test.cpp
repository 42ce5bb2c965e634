// The event logger as the start-up's and the shutdown's: installed before
// the root task, brought up by its step, its logbooks loaded by the boot,
// and closed at shutdown before the NV layer's last flush pass, which then
// holds the logbook's final state.
#include <cstring>

#include "evlog_store_fixture.h"
#include "startup/roottask/root_event_logger.h"

namespace {

class EventLogAttachTest : public EvlogStoreTest {
 protected:
  // The logger comes up through the root task's entry points.
  void SetUp() override {
    NvBlockTest::SetUp();
    ASSERT_TRUE(VlmListCreate());
    ASSERT_TRUE(moInit());
  }
};

TEST_F(EventLogAttachTest, ClosedAtShutdownTheLastFlushHoldsEverythingWrittenBefore) {
  ASSERT_EQ(0, NvLoadMemory(NV_MEM_SYSROM));
  ASSERT_EQ(0, VlmLoadFromNv(NV_MEM_SYSROM, VLM_PREFIX_ALL));
  eventLogAttachStartup();
  ER_setWriteHook(nullptr);
  ASSERT_TRUE(rootEventLoggerInit());
  configure({{"KOLOGSYS", 8192, 0}});
  ASSERT_EQ(0, rootEventLoggerLoad(0));
  EventLogHandle sys = eventLogHandleGet("$kologsys");
  ASSERT_NE(0u, sys);

  for (uint32_t i = 0; i < 20; ++i) ASSERT_EQ(0, KoLogWrite(0, 1, 1000 + i, nullptr, 0, "before the shutdown"));
  rootEventLoggerClose();
  EXPECT_EQ(31244, KoLogWrite(0, 1, 2000, nullptr, 0, "after the close"));
  NvApiExit();

  EventLogState* s = evlogStateOf(sys);
  ASSERT_NE(s, nullptr);
  // The newest record is the last one written before the close.
  uint32_t newest = 0, code = 0;
  ASSERT_EQ(0, eventLogCurrentRecordIdGet(sys, &newest));
  ASSERT_EQ(0, eventLogRead(sys, newest, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &code,
                            nullptr, nullptr));
  EXPECT_EQ(1019u, code);
  fakenv::Bytes copy = stored(sys);
  ASSERT_EQ(copy.size(), s->imageLength);
  EXPECT_EQ(0, std::memcmp(copy.data(), s->image, s->imageLength));
}

}  // namespace
