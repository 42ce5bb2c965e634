// The profiler calls of the exception code. This program stands in for the
// profiler (its two entry points are defined here, so the linker takes
// these in place of the library's) and records every call in one sequence
// with the logbook entries and the process end, so the order shows where
// each event is logged.
#include <string>
#include <vector>

#include "diagnostics/profiler/profiler.h"
#include "exc_fixture.h"

namespace {

using exctest::ExcFixture;

std::mutex g_lock;
std::condition_variable g_changed;
std::vector<std::string> g_calls;

void note(const std::string& call) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls.push_back(call);
  g_changed.notify_all();
}

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
  return text;
}

std::string event(uint32_t id, uint32_t info) { return "event " + hex(id) + "/" + hex(info); }
std::string entry(uint32_t number) { return "entry " + std::to_string(number); }
const std::string kStop = "stop 0";
const std::string kBegin = event(0x15000000, 1);
const std::string kDone = event(0x15000000, 2);
const std::string kEnd = "end 64";

}  // namespace

extern "C" uint16_t KoProfilerLogEvent(uint32_t eventId, uint32_t info) {
  note(event(eventId, info));
  return KOPROFILER_E_NOT_RUNNING;
}

extern "C" uint16_t KoProfilerSystemStop(uint32_t kind) {
  note("stop " + std::to_string(kind));
  return 0;
}

namespace {

class Profiler : public ExcFixture {
 protected:
  void SetUp() override {
    ExcFixture::SetUp();
    ER_setWriteHook([](uint32_t number, uint32_t, uint32_t, uint32_t, const char*) { note(entry(number)); });
    excSetProcessEnd([](uint32_t kind) { note("end " + std::to_string(kind)); });
    std::lock_guard<std::mutex> guard(g_lock);
    g_calls.clear();
  }
  // The calls once `count` were noted (the exception tasks run on their
  // own); the bound only keeps a broken build from hanging.
  static std::vector<std::string> callsUntil(size_t count) {
    std::unique_lock<std::mutex> guard(g_lock);
    g_changed.wait_for(guard, std::chrono::seconds(60), [&] { return g_calls.size() >= count; });
    return g_calls;
  }
};

int handleAll(uint32_t) { return 1; }

TEST_F(Profiler, RaisedExceptionsLogTheirEventAndTheFatalHandlingAroundTheReport) {
  ASSERT_TRUE(excTasksStartLocal());
  exctest::IdleTask task("ExcVictim");
  struct Case {
    const char* what;
    void (*raise)(RtkIdent task);
    std::vector<std::string> calls;
  } cases[] = {
      {"unhandled throw with text",
       [](RtkIdent) { ExcThrow(7, 31000, 0xABCD, "text"); },
       {event(0x12000007, 0xABCD), kStop, kBegin, entry(31000), kDone, kEnd}},
      {"handled throw",
       [](RtkIdent) {
         ExcSetTaskClassTrigger(handleAll);
         ExcThrow(7, 31000, 0xABCD, "text");
         ExcSetTaskClassTrigger(nullptr);
       },
       {event(0x12000007, 0xABCD)}},
      {"reset", [](RtkIdent) { ExcThrowReset(131); }, {}},
      {"asynchronous throw, number cut to 24 bits",
       [](RtkIdent t) { ExcThrowAsync(t, 0x7ABCDEF, 31001, "async"); },
       {event(0x12ABCDEF, 0), kStop, kBegin, entry(31001), kDone, kEnd}},
      {"memory exception, reported with the collected data",
       [](RtkIdent t) { ExcThrowMemory(t, 31002); },
       {event(0x12000000, 0), kStop, kBegin, entry(31002), kDone, kEnd}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetUp();
    c.raise(task.ident);
    EXPECT_EQ(c.calls, callsUntil(c.calls.size()));
  }
}

TEST_F(Profiler, AForwardedProcessorExceptionLogsItsVectorAndTheFatalHandling) {
  exctest::IdleTask task("ExcVictim");
  startWithCompanion();
  send(record(task.threadId, kExcCodeAccessViolation, 0x1234));
  const std::vector<std::string> calls = {event(0x1300000E, 0), kStop, kBegin, entry(25314), entry(6803), kDone, kEnd};
  EXPECT_EQ(calls, callsUntil(calls.size()));
}

TEST_F(Profiler, InDiagnosisModeTheFatalHandlingEndsWithTheEntryInsteadOfTheRestart) {
  exctest::stateBlock()->bootMode = ' ';
  exctest::IdleTask task("ExcVictim");
  startWithCompanion();
  send(record(task.threadId, kExcCodeIntDivideByZero, 0x1234));
  const std::vector<std::string> calls = {event(0x13000000, 0), kStop, kBegin, entry(25300), kDone, entry(25300)};
  EXPECT_EQ(calls, callsUntil(calls.size()));
}

}  // namespace
