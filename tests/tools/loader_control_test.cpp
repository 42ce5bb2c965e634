// The outside controls on a time record: each line changes exactly the
// field it names, and malformed lines change nothing.
#include <gtest/gtest.h>

#include <vector>

#include "tools/loader/loader_control.h"
#include "tools/loader/loader_record.h"

namespace {

// Sends single control lines to loaderControl against a time record in plain memory, so the tests
// need neither a loader process nor a shared mapping. Each test starts from a zeroed record, sets
// the fields it cares about, and then checks the reply together with the record. The pointer
// passed beside the record is null throughout: there is no stop event, and this decides how stop
// and restart must answer.
struct Record {
  // Kept as 32-bit words so that a test can also look at a field by its byte offset divided by
  // four, without going through the struct.
  std::vector<uint32_t> words = std::vector<uint32_t>(kLoaderMappingBytes / 4, 0);
  RtkTimeShared* get() { return reinterpret_cast<RtkTimeShared*>(words.data()); }
};

TEST(LoaderControl, CommandsSetTheirFields) {
  struct Case {
    const char* line;
    bool ok;
    int32_t step;
    float speed;
  };
  const Case cases[] = {
      {"run", true, 0, 1.0f},          {"halt", true, -1, 1.0f},       {"step 5", true, 5, 1.0f},
      {"  step\t12  ", true, 12, 1.0f}, {"step 2147483647", true, 2147483647, 1.0f},
      {"speed 2.5", true, 7, 2.5f},     {"speed 0.001", true, 7, 0.001f}, {"speed 0", true, 7, 0.0f},
      // Refused: the fields keep their values.
      {"step 0", false, 7, 1.0f},       {"step -1", false, 7, 1.0f},    {"step 2147483648", false, 7, 1.0f},
      {"step 5x", false, 7, 1.0f},      {"step", false, 7, 1.0f},       {"step 1 2", false, 7, 1.0f},
      {"speed -2", false, 7, 1.0f},     {"speed nan", false, 7, 1.0f},
      {"speed inf", false, 7, 1.0f},    {"run now", false, 7, 1.0f},    {"RUN", false, 7, 1.0f},
      {"", false, 7, 1.0f},             {"fly", false, 7, 1.0f},
  };
  for (const Case& c : cases) {
    Record r;
    // 7 is a step count that no accepted line in the table sets, so finding it afterwards proves
    // that the step field was not written. "step 2147483648" is one above the int32_t maximum and
    // must leave 7, while "speed 2.5" must change the speed and still leave 7.
    loaderSetStepCounter(r.get(), 7);
    loaderSetSpeedFactor(r.get(), 1.0f);
    LoaderReply reply = loaderControl({r.get(), nullptr}, c.line);
    EXPECT_EQ(reply.ok, c.ok) << c.line << ": " << reply.text;
    EXPECT_FALSE(reply.stopRequested) << c.line;
    EXPECT_EQ(r.get()->stepCounter, c.step) << c.line;
    EXPECT_EQ(r.get()->speedFactor, c.speed) << c.line;
  }
}

TEST(LoaderControl, ControlsNeverTouchTheClock) {
  Record r;
  r.get()->clockLow = 0x11111111;
  r.get()->clockHigh = 0x01d00000;
  r.get()->usecTotal = 42;
  for (const char* line : {"run", "halt", "step 3", "speed 4", "status"}) loaderControl({r.get(), nullptr}, line);
  EXPECT_EQ(r.get()->clockLow, 0x11111111u);
  EXPECT_EQ(r.get()->clockHigh, 0x01d00000u);
  EXPECT_EQ(r.get()->usecTotal, 42u);
}

TEST(LoaderControl, StopNeedsTheStopEvent) {
  Record r;
  LoaderReply reply = loaderControl({r.get(), nullptr}, "stop");
  EXPECT_FALSE(reply.ok);
  EXPECT_FALSE(reply.stopRequested);
}

TEST(LoaderControl, RestartRefusedWritesNoCommand) {
  // Without the stop event, and for an unknown kind, the command word stays
  // as it is: a command left behind would decide some later stop.
  for (const char* line : {"restart cold", "restart warm", "restart powerfail", "restart hot", "restart",
                           "restart cold now"}) {
    Record r;
    LoaderReply reply = loaderControl({r.get(), nullptr}, line);
    EXPECT_FALSE(reply.ok) << line;
    EXPECT_FALSE(reply.stopRequested) << line;
    EXPECT_EQ(r.get()->command, 0u) << line;
  }
}

TEST(LoaderControl, StatusShowsTheRecordAsItStands) {
  Record r;
  // 2024-02-29 12:34:56.789 UTC as a file time.
  uint64_t seconds = 1709210096ull;
  // The 3 extra units of 100 ns lie below a millisecond: the printed time must drop them and end
  // in .789, while the raw number in brackets must keep them.
  uint64_t clock = (seconds * RTK_FILETIME_PER_SEC) + RTK_FILETIME_UNIX_EPOCH + 789 * RTK_FILETIME_PER_MS + 3;
  r.get()->clockLow = static_cast<uint32_t>(clock);
  r.get()->clockHigh = static_cast<uint32_t>(clock >> 32);
  r.get()->usecTotal = 123456;
  // Differs from usecTotal by 4, so a status line that mixed up the two counters would fail.
  r.get()->usecCounter = 123460;
  r.get()->tickUsec = 1000;
  loaderSetStepCounter(r.get(), -1);
  loaderSetSpeedFactor(r.get(), 2.0f);
  loaderSetInstanceUp(r.get(), true);
  LoaderReply reply = loaderControl({r.get(), nullptr}, "status");
  ASSERT_TRUE(reply.ok);
  const std::string& s = reply.text;
  EXPECT_NE(s.find("clock=2024-02-29 12:34:56.789 UTC"), std::string::npos) << s;
  EXPECT_NE(s.find("(" + std::to_string(clock) + ")"), std::string::npos) << s;
  // The blank after the number is part of the match; without it a longer number with the same
  // first digits would pass too.
  EXPECT_NE(s.find("usecTotal=123456 "), std::string::npos) << s;
  EXPECT_NE(s.find("usecCounter=123460 "), std::string::npos) << s;
  EXPECT_NE(s.find("stepCounter=-1 "), std::string::npos) << s;
  EXPECT_NE(s.find("speedFactor=2 "), std::string::npos) << s;
  EXPECT_NE(s.find("up=1"), std::string::npos) << s;
}

TEST(LoaderControl, FreshRecordShowsTheFileTimeEpoch) {
  Record r;
  EXPECT_NE(loaderStatusLine(r.get()).find("clock=1601-01-01 00:00:00.000 UTC (0)"), std::string::npos);
}

TEST(LoaderRecord, InstanceUpWordSitsAtItsOffset) {
  Record r;
  loaderSetInstanceUp(r.get(), true);
  // Reads the raw word, so the setter and the published offset constant are checked against each
  // other.
  EXPECT_EQ(r.words[RTK_TIME_SHARED_INSTANCE_UP_OFFSET / 4], 1u);
  loaderSetInstanceUp(r.get(), false);
  EXPECT_EQ(r.words[RTK_TIME_SHARED_INSTANCE_UP_OFFSET / 4], 0u);
}

}  // namespace
