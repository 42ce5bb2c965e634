// The profiler calls of the task classes. This program stands in for the
// profiler's entry points (defined here, so the linker takes these in
// place of the library's) and notes every call with the task that made
// it, in one sequence with the copies, the programs and the class events
// of the run, so the order shows where each event is logged.
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include "cyclicsystem/tc_fixture.h"
#include "cyclicsystem/tcie.h"
#include "diagnostics/profiler/profiler.h"
#include "exception/exc.h"
#include "kernel/rtk_task.h"

namespace {

// The task is kept with each call because several tasks note into one list; comparing a single
// task's calls gives a fixed order.
struct Call {
  RtkIdent task;
  std::string what;
};

// Guards g_calls, which class tasks and the test's own task both use.
std::mutex g_lock;
std::vector<Call> g_calls;

void note(std::string what) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_calls.push_back({RtkGetCurrentTaskIdent(), std::move(what)});
}

// What one task called, in its order.
std::vector<std::string> callsOf(RtkIdent task) {
  std::lock_guard<std::mutex> guard(g_lock);
  std::vector<std::string> calls;
  for (const Call& c : g_calls)
    if (c.task == task) calls.push_back(c.what);
  return calls;
}

// The profiler's info word has 32 bits, so on a 64-bit host only the low half of the address is
// kept. Expected and noted texts both pass through here and therefore still match.
uint32_t address(const cypRecord* program) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(program)); }

std::string hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(value));
  return text;
}

// For example, event(0x1E000000, 1) gives "event 1e000000/1". The overload below puts a program's
// address in place of the number.
std::string event(uint32_t id, uint32_t info) { return "event " + hex(id) + "/" + hex(info); }
std::string event(uint32_t id, const cypRecord* program) { return event(id, address(program)); }
std::string registered(const cypRecord* program) { return "register " + hex(address(program)); }
std::string removed(const cypRecord* program) { return "remove " + hex(address(program)); }
// A part of a program that ran: "run", "init" or "exit".
std::string ran(const char* part, const cypRecord* program) { return part + (" " + hex(address(program))); }

}  // namespace

extern "C" uint16_t KoProfilerLogEvent(uint32_t eventId, uint32_t info) {
  note(event(eventId, info));
  // The callers go on logging whatever this returns: the expected lists hold further events after
  // each one.
  return KOPROFILER_E_NOT_RUNNING;
}

extern "C" void KoProfilerCycleBegin(void) { note("cycle begin"); }
extern "C" void KoProfilerCycleEnd(void) { note("cycle end"); }

extern "C" void KoProfilerRegisterProgram(const void* program) {
  note(registered(static_cast<const cypRecord*>(program)));
}

extern "C" void KoProfilerUnregisterProgram(const void* program) { note(removed(static_cast<const cypRecord*>(program))); }

namespace {

int32_t noteStep(void* what) {
  note(static_cast<const char*>(what));
  return 0;
}

void noteClassEvent(TcRecord*, void* what) { note(static_cast<const char*>(what)); }

// A dynamic program's argument is filled in once its record exists.
void noteRun(void* self) { note(ran("run", *static_cast<cypRecord**>(self))); }

// Init and exit parts receive the record itself, so they need no pointer filled in later as
// noteRun does.
int32_t noteInit(cypRecord* program) {
  note(ran("init", program));
  return 0;
}

int32_t noteExit(cypRecord* program) {
  note(ran("exit", program));
  return 0;
}

void noteCopies(TcRecord* tc) {
  // The casts only fit the void* argument; noteStep reads the text and never writes to it.
  tc->cbCycleStart = {noteStep, const_cast<char*>("cycle start")};
  tc->cbInput = {noteStep, const_cast<char*>("input")};
  tc->cbOutput = {noteStep, const_cast<char*>("output")};
}

class TcProfiler : public tctest::Tc {
 protected:
  // Module programs in the chain of `tc`, enabled as their loader does.
  static cypRecord* moduleProgram(TcRecord* tc, uint8_t orderMinor) {
    // Only its address matters: it serves as the module of every program made here, and being
    // static it outlives them.
    static int module;
    cypRecord* p = cypCreateProg(&module);
    EXPECT_TRUE(cypInsert(p, tc, 1, orderMinor));
    // Enabling is also what registers the program with the profiler, so it comes after the insert.
    cypEnable(p);
    return p;
  }
};

TEST_F(TcProfiler, ACycleLogsItsStepsAndEachProgramBetweenTheTaskSwitches) {
  bringUp();
  tctest::configureClass("TC#1", 10000, 0);
  TcRecord* tc = create("TC#1");
  ASSERT_NE(nullptr, tc);
  noteCopies(tc);
  ASSERT_NE(nullptr, tceSubscribe(TCE_CYCLE_BEGIN, tc, noteClassEvent, const_cast<char*>("class cycle begins")));
  ASSERT_NE(nullptr, tceSubscribe(TCE_INPUT_DONE, tc, noteClassEvent, const_cast<char*>("class input done")));
  ASSERT_NE(nullptr, tceSubscribe(TCE_PROGRAMS_DONE, tc, noteClassEvent, const_cast<char*>("class programs done")));
  ASSERT_NE(nullptr, tceSubscribe(TCE_CYCLE_END, tc, noteClassEvent, const_cast<char*>("class cycle ended")));
  // Static, because the programs get the addresses of these pointers as arguments. noteRun reads
  // them only when a cycle runs, and the class starts after both are set.
  static cypRecord* p1;
  static cypRecord* p2;
  // The program with order 2 is made first, which shows that the chain follows the order number
  // and not the order of creation.
  p2 = cypCreateDynamicProgEx(noteRun, &p2, 1, 2, "second");
  p1 = cypCreateDynamicProgEx(noteRun, &p1, 1, 1, "first");
  ASSERT_TRUE(p1 && p2);
  ASSERT_EQ(0, tcSyncStartClass(tc));
  step(10);  // the class's first cycle, at 10 ms

  // The step events carry the class number 1, the program events the program's address. The "cycle
  // start" copy is absent although noteCopies hooks it: the cyclic task does not make that call,
  // so callsOf leaves it out.
  const std::vector<std::string> cycle = {"cycle begin",
                                          event(0x1E000000, 1),
                                          "class cycle begins",
                                          "input",
                                          event(0x1E000001, 1),
                                          "class input done",
                                          event(0x02000000, p1),
                                          ran("run", p1),
                                          event(0x02000001, p1),
                                          event(0x02000000, p2),
                                          ran("run", p2),
                                          event(0x02000001, p2),
                                          event(0x1E000002, 1),
                                          "class programs done",
                                          event(0x1E000003, 1),
                                          "output",
                                          event(0x1E000004, 1),
                                          "class cycle ended",
                                          "cycle end"};
  EXPECT_EQ(cycle, callsOf(tc->cyclicTask));
}

TEST_F(TcProfiler, EnablingRegistersAndDisablingRemovesOnlyAValidProgram) {
  bringUp();
  tctest::configureClass("TC#1", 10000, 0);
  TcRecord* tc = create("TC#1");
  ASSERT_NE(nullptr, tc);
  cypRecord* module = moduleProgram(tc, 1);
  cypDisable(module);
  // A record given back to the pool is stale: neither call reaches the
  // profiler, which would otherwise keep a program that no longer exists.
  static int image;
  cypRecord* freed = cypCreateProg(&image);
  ASSERT_TRUE(cypFree(freed));
  cypEnable(freed);
  cypDisable(freed);
  // No cypEnable follows, yet a registration is expected: creating a dynamic program already
  // registers it.
  cypRecord* dynamic = cypCreateDynamicProgEx([](void*) {}, nullptr, 1, 2, "dynamic");
  ASSERT_NE(nullptr, dynamic);
  const std::vector<std::string> calls = {registered(module), removed(module), registered(dynamic)};
  EXPECT_EQ(calls, callsOf(RtkGetCurrentTaskIdent()));
}

class TcProfilerInitExit : public TcProfiler {
 protected:
  void SetUp() override {
    tcInstallExtensions();
    // Static, so that the pointer handed over stays valid after SetUp returns.
    static const IeProgramOps ops = {nullptr, noteInit, noteExit, nullptr};
    ieSetProgramOps(&ops);
    // Without the idle-time generator, whose notification would also run.
    ASSERT_EQ(0, RtkKernelInit());
    // The registry must be up before the key can be written, and the key must be there before
    // bringUp starts the system. An idle time of 0 makes no generator.
    ASSERT_EQ(0, KORegInit());
    KORegPathHandle path = nullptr;
    ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, "CYCLICSYSTEM/IDLETIME", '/', 0, nullptr, &path));
    KORegClosePath(path);
    ASSERT_EQ(0, KORegDirectSetLong("CYCLICSYSTEM/IDLETIME/IdleTime", 0));
    bringUp();
    tctest::configureClass("TC#1", 10000, 5000);
    tc = create("TC#1");
    ASSERT_NE(nullptr, tc);
    noteCopies(tc);
    first = moduleProgram(tc, 1);
    second = moduleProgram(tc, 2);
  }

  TcRecord* tc = nullptr;
  cypRecord* first = nullptr;
  cypRecord* second = nullptr;
};

TEST_F(TcProfilerInitExit, InitOfTheChainLogsItsStepsAndEachInitPart) {
  // The call returns only when the request is done, and the request needs scheduler ticks. It
  // therefore runs on another thread while finish() steps the scheduler here.
  auto request = std::async(std::launch::async, [&] { return tcRunProgramInit(tc, nullptr); });
  ASSERT_EQ(0, finish(request));
  // A null program means the whole chain, so both init parts run, in chain order. Unlike a cycle,
  // the list has no event ending in 3 before the output copy.
  const std::vector<std::string> calls = {event(0x1B000000, 1),
                                          "input",
                                          event(0x1B000001, 1),
                                          event(0x02000002, first),
                                          ran("init", first),
                                          event(0x02000003, first),
                                          event(0x02000002, second),
                                          ran("init", second),
                                          event(0x02000003, second),
                                          event(0x1B000002, 1),
                                          "output",
                                          event(0x1B000004, 1)};
  EXPECT_EQ(calls, callsOf(tc->init.task));
}

TEST_F(TcProfilerInitExit, ExitLogsItsStepsAndTheCopyStepsOnlyWhenItCopies) {
  struct Case {
    const char* what;
    bool classStarted;
    std::vector<std::string> copies[2];  // around the exit part: before, after
  } cases[] = {
      {"class stopped: the request copies", false, {{"input", event(0x1C000001, 1)}, {"output", event(0x1C000004, 1)}}},
      {"class started: its own cycle copies", true, {{}, {}}},
  };
  // The order of the cases matters: the second one starts the class and nothing stops it again.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.classStarted) {
      ASSERT_EQ(0, tcStart(tc));
    }
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_calls.clear();
    }
    // Only the program passed in exits; the first one appears in neither list.
    auto request = std::async(std::launch::async, [&] { return tcRunProgramExit(tc, second); });
    ASSERT_EQ(0, finish(request));
    // With the class stopped the list has nine entries. With it started, both copies and the
    // events ending in 1 and 4 drop out, which leaves five.
    std::vector<std::string> calls = {event(0x1C000000, 1)};
    calls.insert(calls.end(), c.copies[0].begin(), c.copies[0].end());
    for (const std::string& s :
         {event(0x02000004, second), ran("exit", second), event(0x02000005, second), event(0x1C000002, 1)})
      calls.push_back(s);
    calls.insert(calls.end(), c.copies[1].begin(), c.copies[1].end());
    EXPECT_EQ(calls, callsOf(tc->exit.task));
  }
}

class TcProfilerException : public TcProfiler {
 protected:
  void SetUp() override {
    tcInstallExtensions();
    bringUp();
    ASSERT_EQ(0, tcCreateException(TC_EXC_NAME, &exc));
    noteCopies(exc);
    // In the exception class the order number selects the exception: 7 goes to "seven", while
    // "any" sits at 145. Both pointers are static members, so their addresses stay valid as
    // arguments.
    any = cypCreateDynamicProgEx(noteRun, &any, TC_EXC_NUMBER, 145, "any");
    seven = cypCreateDynamicProgEx(noteRun, &seven, TC_EXC_NUMBER, 7, "seven");
    ASSERT_TRUE(any && seven);
  }
  TcRecord* exc = nullptr;
  static inline cypRecord* any;
  static inline cypRecord* seven;
};

TEST_F(TcProfilerException, AnExceptionRunLogsItsStepsAndTheProgramThatHandledIt) {
  struct Case {
    uint32_t number;
    cypRecord* program;  // null: nothing handles it
  } cases[] = {{7, seven}, {152, any}, {160, nullptr}};
  // 152 has no program of its own and falls to "any". 160 reaches neither program, so "any" does
  // not take every number.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    {
      std::lock_guard<std::mutex> guard(g_lock);
      g_calls.clear();
    }
    // No step() is needed: the whole run is over when the call returns, so the list can be read at
    // once. The result is 1 if a program handled the exception and 0 if not.
    EXPECT_EQ(c.program ? 1 : 0, ExcCallUserHandler(c.number));
    // Here "cycle start" does appear, because the exception task makes that copy call itself.
    std::vector<std::string> calls = {event(0x1D000000, 9), "cycle start", "input", event(0x1D000001, 9)};
    // Without a handler only these three entries are missing; the copies and step events remain.
    if (c.program) {
      for (const std::string& s : {event(0x02000000, c.program), ran("run", c.program), event(0x02000001, c.program)})
        calls.push_back(s);
    }
    for (const std::string& s : {event(0x1D000002, 9), std::string("output"), event(0x1D000004, 9)})
      calls.push_back(s);
    EXPECT_EQ(calls, callsOf(exc->excTask));
  }
}

}  // namespace
