#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "dm_fixture.h"

namespace {

// An init entry that holds the first caller until the test lets it go, so
// that a second initialisation runs while the first is inside the driver.
std::promise<void> entered;
std::promise<void> release;

DmStatus slowInit(const char* parameters, DmContext* context) {
  entered.set_value();
  release.get_future().wait();
  return fake::init(parameters, context);
}

TEST_F(DmTest, NameStaysTakenWhileItsInitRuns) {
  DmDriverFunctions slow = fake::kFull;
  slow.init = slowInit;
  ASSERT_EQ(0, DmInstallDDriver("Slow", DM_TYPE_IO, &slow, nullptr));
  auto first = std::async(std::launch::async, [] { return DmDeviceInitByDriver("D1", "Slow", "/NAME=D1", nullptr); });
  entered.get_future().wait();
  // The driver entry runs outside the lock: other devices go on meanwhile.
  EXPECT_EQ(DM_E_DEVICE_EXISTS, DmDeviceInitByDriver("D1", "FakeDrv", "/NAME=D1", nullptr));
  EXPECT_EQ(DM_E_DEVICE_UNKNOWN, DmDeviceOpen("D1", nullptr, nullptr));
  initDevice("D2");
  release.set_value();
  EXPECT_EQ(0, first.get());
  DmHandle open = openDevice("D1", "a");
  EXPECT_NE(0u, open);
}

}  // namespace
