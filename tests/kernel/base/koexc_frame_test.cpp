/*
 * Provokes real processor faults and checks that code run under a `koexcTry` or `koexcSafeCopy`
 * frame gets an answer of 1 while its thread goes on. `GuardedPages` supplies an address that
 * faults on access, and small functions supply division, illegal instruction and stack overflow
 * faults. Further tests cover nested frames, several threads at once and `koexcRecover`, which
 * sends another thread back to its frame. The last test checks that a fault outside any frame
 * still ends the process.
 */
#include "kernel/base/koexc_frame.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

// One readable page followed by one that faults on any access.
class GuardedPages {
 public:
  GuardedPages() {
    size_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* m = mmap(nullptr, 2 * size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    base_ = m == MAP_FAILED ? nullptr : static_cast<uint8_t*>(m);
    // A failed mapping leaves `base_` null; the fixture's `SetUp` checks for that before a test
    // uses the pages.
    if (base_) {
      std::memset(base_, 0x5A, size_);
      mprotect(base_ + size_, size_, PROT_NONE);
    }
  }
  ~GuardedPages() {
    if (base_) munmap(base_, 2 * size_);
  }
  uint8_t* readable() const { return base_; }
  uint8_t* forbidden() const { return base_ + size_; }
  size_t pageSize() const { return size_; }

 private:
  uint8_t* base_ = nullptr;
  size_t size_ = 0;
};

class KoExc : public testing::Test {
 protected:
  void SetUp() override {
    // Runs before each test, so later calls in the same process must answer 1 too.
    ASSERT_EQ(1, koexcInit());
    ASSERT_NE(nullptr, pages_.readable());
  }
  GuardedPages pages_;
};

TEST_F(KoExc, SafeCopyAnswersTheFaultAndTheThreadGoesOn) {
  uint8_t target[64];
  std::memset(target, 0, sizeof target);
  EXPECT_EQ(1, koexcSafeCopy(target, pages_.forbidden(), sizeof target));
  // Straddling into the forbidden page: the readable part may have arrived.
  EXPECT_EQ(1, koexcSafeCopy(target, pages_.forbidden() - 16, sizeof target));
  EXPECT_EQ(1, koexcSafeCopy(pages_.forbidden(), target, sizeof target));  // writes fault too
  // The same thread carries on, and frames keep working.
  EXPECT_EQ(0, koexcSafeCopy(target, pages_.readable(), sizeof target));
  for (uint8_t b : target) EXPECT_EQ(0x5A, b);
  EXPECT_EQ(1, koexcSafeCopy(target, pages_.forbidden(), 1));
  EXPECT_EQ(0, koexcSafeCopy(target, pages_.readable(), 0));
}

int returnsArgument(void* argument) { return static_cast<int>(reinterpret_cast<intptr_t>(argument)); }

// A real processor fault, also in sanitizer builds (which would stop at
// the division themselves).
__attribute__((no_sanitize("undefined"))) int divideTenBy(int divisor) {
  // Being volatile, the divisor is unknown to the compiler, which therefore has to emit the
  // division instead of folding it away.
  volatile int d = divisor;
  return 10 / d;
}

int divideByZero(void* argument) { return divideTenBy(static_cast<int>(reinterpret_cast<intptr_t>(argument))); }

int illegalInstruction(void*) { __builtin_trap(); }

// Deep enough for any stack: 4 KiB per level, a million levels.
int stackOverflow(void* argument) {
  const auto depth = reinterpret_cast<uintptr_t>(argument);
  // The volatile array keeps each level's 4 KiB on the stack, and reading it after the inner call
  // keeps the recursion from becoming a loop.
  volatile uint8_t frame[4096];
  frame[0] = static_cast<uint8_t>(depth);
  if (depth > 1000000) return frame[0];
  return stackOverflow(reinterpret_cast<void*>(depth + 1)) + frame[0];
}

TEST_F(KoExc, TryAnswersTheResultOrOneForEachKindOfFault) {
  // The function's own result is passed through, so one that returned 1 could not be told from a
  // fault; the values used here are 42, 0 and 5.
  EXPECT_EQ(42, koexcTry(returnsArgument, reinterpret_cast<void*>(42)));
  EXPECT_EQ(0, koexcTry(returnsArgument, nullptr));
  EXPECT_EQ(1, koexcTry(divideByZero, nullptr));        // SIGFPE
  EXPECT_EQ(1, koexcTry(illegalInstruction, nullptr));  // SIGILL
  EXPECT_EQ(1, koexcTry(nullptr, nullptr));
  EXPECT_EQ(5, koexcTry(divideByZero, reinterpret_cast<void*>(2)));
}

TEST_F(KoExc, StackOverflowIsRecoveredOnTheAlternateStack) {
  int result = -1;
  // Runs on a new thread to overflow that thread's stack. An alternate signal stack belongs to one
  // thread, so the one that called `koexcInit` does not have it for this thread.
  std::thread t([&] { result = koexcTry(stackOverflow, nullptr); });
  t.join();
  EXPECT_EQ(1, result);
}

struct Nested {
  const uint8_t* forbidden;
  int innerResult = -1;
  bool continuedAfterInner = false;
};

int inner(void* argument) {
  // The volatile read makes sure the load happens, although its value matters to nobody.
  volatile uint8_t v = *static_cast<const volatile uint8_t*>(argument);
  return v;
}

int outer(void* argument) {
  auto* n = static_cast<Nested*>(argument);
  // The fault ends only `inner`: this call answers 1, the next line runs, and the outer frame
  // returns 7 as if nothing had happened.
  n->innerResult = koexcTry(inner, const_cast<uint8_t*>(n->forbidden));
  n->continuedAfterInner = true;
  return 7;
}

TEST_F(KoExc, NestedFaultReturnsToTheInnerFrameOnly) {
  Nested n{pages_.forbidden()};
  EXPECT_EQ(7, koexcTry(outer, &n));
  EXPECT_EQ(1, n.innerResult);
  EXPECT_TRUE(n.continuedAfterInner);
}

TEST_F(KoExc, ThreadsRecoverIndependently) {
  std::atomic<int> failures{0};
  std::thread threads[4];
  for (auto& t : threads) {
    t = std::thread([&] {
      uint8_t target[8];
      for (int i = 0; i < 200; ++i) {
        // Four threads alternate faulting and good copies. A frame shared between threads would
        // send one of them to the wrong place or give a wrong answer, which the atomic counter
        // collects.
        if (koexcSafeCopy(target, pages_.forbidden(), sizeof target) != 1) failures.fetch_add(1);
        if (koexcSafeCopy(target, pages_.readable(), sizeof target) != 0) failures.fetch_add(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(0, failures.load());
}

struct Spinner {
  std::atomic<uint32_t> threadId{0};
  std::atomic<bool> release{false};
};

int spinUntilReleased(void* argument) {
  auto* s = static_cast<Spinner*>(argument);
  // Stored from inside the frame, so once the test sees a non-zero id the frame is known to exist.
  s->threadId = static_cast<uint32_t>(syscall(SYS_gettid));
  // No one sets `release`, so the loop ends only when `koexcRecover` pulls the thread out.
  while (!s->release.load()) {
  }
  return 0;
}

TEST_F(KoExc, RecoverSendsAThreadWithAFrameBackToIt) {
  Spinner spinner;
  int result = -1;
  std::thread t([&] { result = koexcTry(spinUntilReleased, &spinner); });
  while (spinner.threadId.load() == 0) std::this_thread::yield();
  EXPECT_EQ(1, koexcRecover(spinner.threadId));
  t.join();  // only returns when the thread left its frame
  EXPECT_EQ(1, result);
  EXPECT_FALSE(spinner.release.load());
}

TEST_F(KoExc, RecoverRefusesAThreadWithoutAFrame) {
  std::atomic<uint32_t> id{0};
  std::atomic<bool> done{false};
  std::thread t([&] {
    id = static_cast<uint32_t>(syscall(SYS_gettid));
    while (!done.load()) std::this_thread::yield();
  });
  while (id.load() == 0) std::this_thread::yield();
  // The thread stays alive until `done`, so the refusal is due to the absent frame and not to a
  // stale id. The calling thread, also without a frame, and id 0 are refused too.
  EXPECT_EQ(0, koexcRecover(id));
  EXPECT_EQ(0, koexcRecover(static_cast<uint32_t>(syscall(SYS_gettid))));
  EXPECT_EQ(0, koexcRecover(0));
  done = true;
  t.join();
}

#ifdef __SANITIZE_ADDRESS__
// The fault reaches the handler that was there before: the sanitizer's.
#define EXPECT_FAULT_KILLS(statement, signal) \
  EXPECT_EXIT(statement, testing::ExitedWithCode(1), "AddressSanitizer: (SEGV|FPE)")
#else
// The child process has to die of the signal itself, not exit with a code; the empty pattern
// accepts any output.
#define EXPECT_FAULT_KILLS(statement, signal) EXPECT_EXIT(statement, testing::KilledBySignal(signal), "")
#endif

TEST_F(KoExc, FaultWithoutAFrameStillTerminates) {
  // In this style the child starts the test program anew and runs this test up to the statement,
  // which suits a process that has had several threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  uint8_t* forbidden = pages_.forbidden();
  // The recovered copy comes first so that the later write meets installed handlers. That write is
  // on a new thread which never had a frame.
  EXPECT_FAULT_KILLS(
      {
        uint8_t target[4];
        koexcSafeCopy(target, forbidden, sizeof target);  // handlers are in place now
        std::thread t([&] { *reinterpret_cast<volatile uint8_t*>(forbidden) = 1; });
        t.join();
      },
      SIGSEGV);
  // Here the fault is on the same thread that just finished a copy, so a frame left behind would
  // wrongly catch it. Were the division to return, the process would exit normally and fail the
  // check.
  EXPECT_FAULT_KILLS(
      {
        uint8_t target[4];
        koexcSafeCopy(target, forbidden, sizeof target);
        std::exit(divideTenBy(0));
      },
      SIGFPE);
}

}  // namespace
