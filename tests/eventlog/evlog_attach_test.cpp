// The event logger as the start-up's and the shutdown's: installed before
// the root task, brought up by its step, and closed at shutdown before the
// NV layer's last flush pass, which then holds the logbook's final state.
#include <cstring>

#include "../nvmem/nvblock_fixture.h"
#include "configuration/koreg.h"
#include "eventlog/eventlog.h"
#include "eventlog/evlog_state.h"
#include "startup/roottask/root_event_logger.h"

namespace {

class EventLogAttachTest : public NvBlockTest {};

TEST_F(EventLogAttachTest, ClosedAtShutdownTheLastFlushHoldsEverythingWrittenBefore) {
  ASSERT_EQ(0, NvLoadMemory(NV_MEM_SYSROM));
  eventLogAttachStartup();
  ER_setWriteHook(nullptr);
  ASSERT_TRUE(rootEventLoggerInit());
  KORegHandle root = 0, key = 0;
  const uint32_t size = 8192, id = 0;
  ASSERT_EQ(0, KORegCreateKey(KOREG_ROOT, "KOLOGGER", 0, &root, nullptr));
  ASSERT_EQ(0, KORegCreateKey(root, "KOLOGSYS", 0, &key, nullptr));
  ASSERT_EQ(0, KORegSetValue(key, "LogDataLen", 0, KOREG_TYPE_LONG, &size, 4));
  ASSERT_EQ(0, KORegSetValue(key, "LogID", 0, KOREG_TYPE_LONG, &id, 4));
  ASSERT_EQ(0, eventLogLoad(0));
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
  fakenv::Bytes stored = object("SYSROM", "$kologsys");
  ASSERT_EQ(stored.size(), s->imageLength);
  EXPECT_EQ(0, std::memcmp(stored.data(), s->image, s->imageLength));
}

}  // namespace
