// Named events behave as auto-reset events and are shared by name.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "host/host_event.h"
#include "host/host_process.h"

namespace {

// Checks signalling, sharing and removal of named events. Each test builds its own name from the
// process id and a tag, so parallel runs do not meet. The name ends in a slash, which a plain file
// name cannot hold, and create, open and unlink must still agree on it. Closing ends only a
// handle, so tests also unlink the name.
std::string uniqueName(const char* tag) { return "ev" + std::to_string(hostProcessId()) + tag + "\r\n/"; }

TEST(HostEvent, AutoResetWithOneSignalPending) {
  std::string name = uniqueName("a");
  HostEvent* e = hostEventCreate(name);
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(hostEventWait(e, 0));
  EXPECT_TRUE(hostEventSet(e));
  // A second set does not add up: the first wait takes the signal, the next finds none.
  EXPECT_TRUE(hostEventSet(e));
  EXPECT_TRUE(hostEventWait(e, 0));
  EXPECT_FALSE(hostEventWait(e, 0));
  hostEventSet(e);
  hostEventReset(e);
  EXPECT_FALSE(hostEventWait(e, 0));
  hostEventClose(e);
  EXPECT_TRUE(hostEventUnlink(name));
}

TEST(HostEvent, SharedByNameAndGoneAfterUnlink) {
  std::string name = uniqueName("b");
  EXPECT_EQ(hostEventOpen(name), nullptr);
  HostEvent* a = hostEventCreate(name);
  HostEvent* b = hostEventOpen(name);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  hostEventSet(a);
  // The signal set through one handle must arrive at the other.
  EXPECT_TRUE(hostEventWait(b, 0));
  hostEventClose(a);
  hostEventClose(b);
  EXPECT_TRUE(hostEventUnlink(name));
  EXPECT_EQ(hostEventOpen(name), nullptr);
  EXPECT_FALSE(hostEventUnlink(name));
}

TEST(HostEvent, TimedWaitLastsAtLeastItsTimeout) {
  std::string name = uniqueName("c");
  HostEvent* e = hostEventCreate(name);
  ASSERT_NE(e, nullptr);
  auto begin = std::chrono::steady_clock::now();
  // The timeout is in microseconds: 50000 are the 50 ms checked below.
  EXPECT_FALSE(hostEventWait(e, 50000));
  EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(50));
  hostEventClose(e);
  hostEventUnlink(name);
}

}  // namespace
