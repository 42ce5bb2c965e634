/*
 * Checks named events, the fixed shared memory block and compare-exchange, within one process and
 * across a fork. The fixture sets the instance name first and registers the services after it,
 * because registering clears that instance's leftover event names. The process id in the name
 * keeps parallel runs apart.
 */
#include "kernel/vlisc.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "kernel/vlisc_host.h"

namespace {

class Vlisc : public ::testing::Test {
 protected:
  void SetUp() override {
    vliscHostSetInstance(("vlisc-test-" + std::to_string(getpid())).c_str());
    vliscRegisterEvents();
    vliscRegisterShm();
    vliscRegisterInterlocked();
  }
};

TEST_F(Vlisc, ChildTriggerWakesTheParent) {
  VliscHandle ev = vliscEventCreate("wake");
  ASSERT_NE(ev, nullptr);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A second create of an existing name answers null; open reaches it.
    bool ok = vliscEventCreate("wake") == nullptr;
    VliscHandle other = vliscEventOpen("wake");
    ok = ok && other && vliscEventTrigger(other);
    // The child reports through its exit status, and _exit skips the exit handlers and buffered
    // output it inherited from the parent.
    _exit(ok ? 0 : 1);
  }
  EXPECT_TRUE(vliscEventWait(ev, VLISC_WAIT_FOREVER));
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_FALSE(vliscEventWait(ev, 0));  // auto-reset: the signal was taken
  vliscEventClose(ev);
  EXPECT_FALSE(vliscEventTrigger(ev));  // a closed handle is refused, not read
}

TEST_F(Vlisc, FixedSharedMemoryOpensOncePerProcess) {
  VliscHandle shm = vliscShmOpen();
  ASSERT_NE(shm, nullptr);
  EXPECT_EQ(vliscShmOpen(), nullptr);
  EXPECT_EQ(vliscShmGetSize(shm), int32_t(VLISC_SHM_BYTES));
  auto* word = static_cast<volatile uint32_t*>(vliscShmGetAddress(shm));
  ASSERT_NE(word, nullptr);
  // The arguments are new value, expected value and address, and the old value is returned. The
  // first call finds 0 and stores 5; the second expects 0, finds 5 and changes nothing.
  EXPECT_EQ(vliscInterlockedCompareExchange(5, 0, word), 0u);
  EXPECT_EQ(vliscInterlockedCompareExchange(9, 0, word), 5u);  // not replaced
  EXPECT_EQ(*word, 5u);
  vliscShmClose(shm);
  EXPECT_EQ(vliscShmGetSize(shm), -1);
  VliscHandle again = vliscShmOpen();
  ASSERT_NE(again, nullptr);
  // The 5 written before the close is still there after reopening.
  EXPECT_EQ(*static_cast<volatile uint32_t*>(vliscShmGetAddress(again)), 5u);  // same object
  vliscShmClose(again);
}

TEST_F(Vlisc, RegisteringSweepsStaleNamesOfTheInstance) {
  VliscHandle ev = vliscEventCreate("stale");
  ASSERT_NE(ev, nullptr);
  vliscEventClose(ev);
  vliscRegisterEvents();  // a new start of the same instance
  EXPECT_EQ(vliscEventOpen("stale"), nullptr);
  VliscHandle fresh = vliscEventCreate("stale");
  EXPECT_NE(fresh, nullptr);
  vliscEventClose(fresh);
  vliscRegisterEvents();
}

}  // namespace
