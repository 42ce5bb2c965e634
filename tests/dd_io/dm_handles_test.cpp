/*
 * Checks how the device manager hands out handles, keeps its records and passes calls on to a
 * driver. A driver is installed first, an instance is then initialised by name, and an open of
 * that instance gives the handle for read, write and ioctl. Teardown runs backwards: an instance
 * with opens cannot be deinitialised, and a driver with instances cannot be deleted. The fake
 * driver logs the calls that reach it, so comparing fake::calls.log with the returned status tells
 * a refusal by the manager from an answer by the driver.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <functional>

#include "dd_io/dm_records.h"
#include "dm_fixture.h"

namespace {

using Log = std::vector<std::string>;

TEST_F(DmTest, HandlesCarryTheirKind) {
  DmHandle instance = initDevice("D1");
  DmHandle open = openDevice("D1", "a");
  EXPECT_EQ(DM_KIND_DRIVER, driver & DM_KIND_MASK);
  EXPECT_EQ(DM_KIND_DEVICE, instance & DM_KIND_MASK);
  EXPECT_EQ(DM_KIND_OPEN, open & DM_KIND_MASK);
  // The lookup returns an untyped pointer, so the kind passed in has to match the record type in
  // the cast.
  auto* record = static_cast<DmInstanceRecord*>(DmHandleGetRecord(instance, DM_KIND_DEVICE));
  ASSERT_NE(nullptr, record);
  // Drivers of other subsystems reach their own context through the record.
  EXPECT_EQ("D1", fake::device(record->context)->name);
  EXPECT_EQ(1u, record->openCount);
  // A driver's use count follows its instances, an instance's open count its open handles; there
  // is one of both here.
  EXPECT_EQ(1u, static_cast<DmDriverRecord*>(DmHandleGetRecord(driver, DM_KIND_DRIVER))->useCount);
}

TEST_F(DmTest, HandleOfAnotherKindIsRefused) {
  DmHandle instance = initDevice("D1");
  DmHandle open = openDevice("D1", "a");
  char buffer[4];
  // The lambdas let calls with different parameters share one table; they run in the loop below.
  // The last entries damage a handle instead of swapping it: its kind bits are removed, bit 29 is
  // added, or the kind is right but the index far too large.
  const struct {
    const char* what;
    std::function<DmStatus()> call;
    DmStatus expected;
  } cases[] = {
      {"instance to read", [&] { return DmDeviceRead(instance, buffer, 4, nullptr); }, DM_E_OPEN_UNKNOWN},
      {"driver to write", [&] { return DmDeviceWrite(driver, buffer, 4, nullptr); }, DM_E_OPEN_UNKNOWN},
      {"instance to ioctl",
       [&] { return DmDeviceIoControl(instance, 1, nullptr, 0, nullptr, 0, nullptr); }, DM_E_OPEN_UNKNOWN},
      {"instance to close", [&] { return DmDeviceClose(instance); }, DM_E_OPEN_UNKNOWN},
      {"open to deinit", [&] { return DmDeviceDeInit(open); }, DM_E_DEVICE_UNKNOWN},
      {"driver to shutdown", [&] { return DmDeviceShutdown(driver, 0); }, DM_E_DEVICE_UNKNOWN},
      {"instance to delete driver", [&] { return DmDeleteDDriver(instance); }, DM_E_DRIVER_UNKNOWN},
      {"open to delete driver", [&] { return DmDeleteDDriver(open); }, DM_E_DRIVER_UNKNOWN},
      {"bare pool handle", [&] { return DmDeviceRead(open & ~DM_KIND_MASK, buffer, 4, nullptr); },
       DM_E_OPEN_UNKNOWN},
      {"bit 29 set", [&] { return DmDeviceRead(open | 0x20000000u, buffer, 4, nullptr); }, DM_E_OPEN_UNKNOWN},
      {"out of range", [&] { return DmDeviceRead(DM_KIND_OPEN | 0x00FFFFFFu, buffer, 4, nullptr); },
       DM_E_OPEN_UNKNOWN},
      {"zero", [&] { return DmDeviceRead(0, buffer, 4, nullptr); }, DM_E_OPEN_UNKNOWN},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.call()) << c.what;
  // The record lookup applies the same kind check and answers null.
  EXPECT_EQ(nullptr, DmHandleGetRecord(instance, DM_KIND_OPEN));
  EXPECT_EQ(nullptr, DmHandleGetRecord(open, DM_KIND_DEVICE));
  // Nothing of the above reached the driver.
  EXPECT_EQ((Log{"init D1", "open D1"}), fake::calls.log);
}

TEST_F(DmTest, ReadWriteIoctlReachTheDriverThroughTheOpenHandle) {
  initDevice("D1");
  DmHandle first = openDevice("D1", "x");
  DmHandle second = openDevice("D1", "y");
  char buffer[5] = {};
  uint32_t count = 0;
  EXPECT_EQ(0, DmDeviceRead(second, buffer, 4, &count));
  // The fake driver fills the buffer from the open argument, so "yyyy" shows that the read used
  // the second open and not the first. The buffer's fifth byte stays 0 and ends the string.
  EXPECT_STREQ("yyyy", buffer);
  EXPECT_EQ(4u, count);
  EXPECT_EQ(26051, DmDeviceRead(first, buffer, 0, &count));  // the entry's own status
  EXPECT_EQ(0, DmDeviceWrite(first, "abc", 3, &count));
  // Three bytes were passed and 2 comes back, so the count is the driver's own and not the length
  // of the request.
  EXPECT_EQ(2u, count);
  uint32_t in = 7;
  uint32_t out = 0;
  EXPECT_EQ(0, DmDeviceIoControl(first, 0x1B01, &in, 4, &out, 8, &count));
  EXPECT_EQ(0x1B01u, fake::calls.code);
  // The addresses are compared, not the contents: the driver gets the caller's own buffers.
  EXPECT_EQ(&in, fake::calls.in);
  EXPECT_EQ(4u, fake::calls.inLength);
  EXPECT_EQ(&out, fake::calls.out);
  EXPECT_EQ(8u, fake::calls.outLength);
  EXPECT_EQ(3u, count);
  EXPECT_EQ(26060, DmDeviceIoControl(second, 0x1B99, nullptr, 0, nullptr, 0, nullptr));
  EXPECT_EQ((Log{"init D1", "open D1", "open D1", "read y", "read x", "write x abc", "ioctl x", "ioctl y"}),
            fake::calls.log);
}

TEST_F(DmTest, MissingEntriesAnswer26002) {
  // The empty braces leave the entries not set below null, which is how the manager knows them as
  // missing.
  DmDriverFunctions onlyInitOpen{};
  onlyInitOpen.init = fake::init;
  onlyInitOpen.open = fake::openEntry;
  ASSERT_EQ(0, DmInstallDDriver("Sparse", 5, &onlyInitOpen, nullptr));
  // A driver without a function table can be installed; the lack shows at its first init, with
  // DM_E_NO_ENTRY.
  ASSERT_EQ(0, DmInstallDDriver("Empty", 5, nullptr, nullptr));
  DmHandle instance = initDevice("S1", "Sparse");
  DmHandle open = openDevice("S1", "a");
  char buffer[4];
  EXPECT_EQ(DM_E_NO_ENTRY, DmDeviceRead(open, buffer, 4, nullptr));
  EXPECT_EQ(DM_E_NO_ENTRY, DmDeviceWrite(open, buffer, 4, nullptr));
  EXPECT_EQ(DM_E_NO_ENTRY, DmDeviceIoControl(open, 1, nullptr, 0, nullptr, 0, nullptr));
  EXPECT_EQ(DM_E_NO_ENTRY, DmDeviceShutdown(instance, 0));
  // Without close the handle is freed all the same.
  EXPECT_EQ(DM_E_NO_ENTRY, DmDeviceClose(open));
  EXPECT_EQ(DM_E_OPEN_UNKNOWN, DmDeviceClose(open));
  // Without deinit the instance goes all the same.
  EXPECT_EQ(DM_E_NO_ENTRY, DmDeviceDeInit(instance));
  EXPECT_EQ(DM_E_DEVICE_UNKNOWN, DmDeviceDeInit(instance));
  EXPECT_EQ(DM_E_NO_ENTRY, DmDeviceInitByDriver("E1", "Empty", "", nullptr));
  onlyInitOpen.open = nullptr;
  ASSERT_EQ(0, DmInstallDDriver("NoOpen", 5, &onlyInitOpen, nullptr));
  DmHandle noOpen = initDevice("N1", "NoOpen");
  EXPECT_EQ(DM_E_NO_ENTRY, DmDeviceOpen("N1", nullptr, nullptr));
  // A failed open must not be counted, or the instance would look open and could not be
  // deinitialised.
  EXPECT_EQ(0u, static_cast<DmInstanceRecord*>(DmHandleGetRecord(noOpen, DM_KIND_DEVICE))->openCount);
}

TEST_F(DmTest, DriverNamesAreUniqueAndReturnAfterDelete) {
  DmHandle handle = 0;
  EXPECT_EQ(DM_E_DRIVER_EXISTS, DmInstallDDriver("FakeDrv", 1, &fake::kFull, &handle));
  // A refused install leaves the caller's handle untouched.
  EXPECT_EQ(0u, handle);
  EXPECT_EQ(DM_E_DRIVER_NAME, DmInstallDDriver("", 1, &fake::kFull, nullptr));
  EXPECT_EQ(DM_E_DRIVER_NAME, DmInstallDDriver(nullptr, 1, &fake::kFull, nullptr));
  EXPECT_EQ(0, DmInstallDDriver("fakedrv", 1, &fake::kFull, nullptr));  // names are case-sensitive
  // Deleting frees the name for the install at the end, while the old handle stays refused.
  EXPECT_EQ(0, DmDeleteDDriver(driver));
  EXPECT_EQ(DM_E_DRIVER_UNKNOWN, DmDeleteDDriver(driver));
  EXPECT_EQ(DM_E_DRIVER_UNKNOWN, DmDeviceInitByDriver("D1", "FakeDrv", "", nullptr));
  EXPECT_EQ(0, DmInstallDDriver("FakeDrv", 1, &fake::kFull, &handle));
}

TEST_F(DmTest, DriverWithInstancesStaysUntilTheyGo) {
  DmHandle instance = initDevice("D1");
  // The instance holds the driver; the same call succeeds once the deinit has released it.
  EXPECT_EQ(DM_E_DRIVER_IN_USE, DmDeleteDDriver(driver));
  EXPECT_EQ(0, DmDeviceDeInit(instance));
  EXPECT_EQ(0, DmDeleteDDriver(driver));
}

TEST_F(DmTest, DeviceNamesAndFailedInit) {
  EXPECT_EQ(DM_E_DEVICE_NAME, DmDeviceInitByDriver("", "FakeDrv", "", nullptr));
  EXPECT_EQ(DM_E_DEVICE_NAME, DmDeviceInitByDriver(nullptr, "FakeDrv", "", nullptr));
  EXPECT_EQ(DM_E_DRIVER_UNKNOWN, DmDeviceInitByDriver("D1", "NoSuch", "", nullptr));
  EXPECT_EQ(DM_E_DRIVER_UNKNOWN, DmDeviceInitByDriver("D1", nullptr, "", nullptr));
  DmHandle handle = 0;
  // The FAIL parameter makes the fake init return that number. The manager passes it on and undoes
  // its own part: no handle, no instance, use count back at 0.
  EXPECT_EQ(26054, DmDeviceInitByDriver("D1", "FakeDrv", "/NAME=D1 /FAIL=26054", &handle));
  EXPECT_EQ(0u, handle);
  EXPECT_EQ(nullptr, DmGetFirstInstance());
  EXPECT_EQ(0u, static_cast<DmDriverRecord*>(DmHandleGetRecord(driver, DM_KIND_DRIVER))->useCount);
  // The failed name is free: the next init is tried, not refused with 26010.
  initDevice("D1");
  EXPECT_EQ(DM_E_DEVICE_EXISTS, DmDeviceInitByDriver("D1", "FakeDrv", "/NAME=D1", nullptr));
  // Two inits are logged, the failed one and the good one. The duplicate name was refused before
  // the driver was called.
  EXPECT_EQ((Log{"init D1", "init D1"}), fake::calls.log);
}

TEST_F(DmTest, OpenAndCloseKeepTheCounts) {
  EXPECT_EQ(DM_E_DEVICE_UNKNOWN, DmDeviceOpen("D1", nullptr, nullptr));
  EXPECT_EQ(DM_E_DEVICE_UNKNOWN, DmDeviceOpen("", nullptr, nullptr));
  EXPECT_EQ(DM_E_DEVICE_UNKNOWN, DmDeviceOpen(nullptr, nullptr, nullptr));
  DmHandle instance = initDevice("D1");
  fake::calls.openStatus = 26055;
  DmHandle open = 0;
  EXPECT_EQ(26055, DmDeviceOpen("D1", "a", &open));
  EXPECT_EQ(0u, open);
  // The failed open leaves no open record behind.
  EXPECT_EQ(nullptr, DmGetFirstOpen());
  fake::calls.openStatus = 0;
  open = openDevice("D1", "a");
  EXPECT_EQ(DM_E_DEVICE_OPEN, DmDeviceDeInit(instance));
  fake::calls.closeStatus = 26056;
  // The driver's error is passed on, but the open count still drops, which is what lets the deinit
  // below succeed.
  EXPECT_EQ(26056, DmDeviceClose(open));  // the handle is freed anyway
  EXPECT_EQ(DM_E_OPEN_UNKNOWN, DmDeviceClose(open));
  EXPECT_EQ(0, DmDeviceDeInit(instance));
  // The refused deinit and the second close are absent, as the manager answered both without the
  // driver.
  EXPECT_EQ((Log{"init D1", "open D1", "open D1", "close D1 a", "deinit D1"}), fake::calls.log);
}

TEST_F(DmTest, ObserversHearOfSuccessfulInitsOnly) {
  // Being static, the list can be used by the callback without a capture.
  static std::vector<std::string> heard;
  heard.clear();
  auto callback = [](const char* name, uintptr_t user) { heard.push_back(name + std::to_string(user)); };
  DmObserver* observer = DmDeviceAddObserver(callback, 7);
  ASSERT_NE(nullptr, observer);
  initDevice("D1");
  EXPECT_EQ(26054, DmDeviceInitByDriver("D2", "FakeDrv", "/FAIL=26054", nullptr));
  DmDeviceRemoveObserver(observer);
  initDevice("D3");
  // "D17" is device D1 followed by the user value 7. D2 is missing because its init failed, D3
  // because the observer had been removed by then.
  EXPECT_EQ((Log{"D17"}), heard);
}

TEST_F(DmTest, ShutdownPassesGoByDriverType) {
  ASSERT_EQ(0, DmInstallDDriver("Eth", DM_TYPE_ETHERNET, &fake::kFull, nullptr));
  ASSERT_EQ(0, DmInstallDDriver("Cpu", DM_TYPE_CPU_HW, &fake::kFull, nullptr));
  DmDriverFunctions noShutdown = fake::kFull;
  noShutdown.shutdown = nullptr;
  ASSERT_EQ(0, DmInstallDDriver("Quiet", DM_TYPE_NV, &noShutdown, nullptr));
  initDevice("IO1");
  initDevice("E1", "Eth");
  initDevice("C1", "Cpu");
  initDevice("Q1", "Quiet");
  // Removes the init entries so that the comparisons below see shutdown calls alone.
  fake::calls.log.clear();
  DmShutdownIoDevices();
  EXPECT_EQ((Log{"shutdown IO1 0"}), fake::calls.log);
  fake::calls.shutdownStatus = 26057;
  // Reaches the CPU and NV drivers. IO1 is not shut down a second time, and E1 waits for the
  // Ethernet pass.
  DmShutdownOtherDevices();
  EXPECT_EQ((Log{"shutdown IO1 0", "shutdown C1 0"}), fake::calls.log);
  // A missing shutdown entry is no failure; the failed one is logged.
  EXPECT_EQ((std::vector<LogEntry>{{26057, 0, "C1"}}), loggedEntries);
  DmShutdownEthDevices();
  EXPECT_EQ("shutdown E1 0", fake::calls.log.back());
  EXPECT_NE(nullptr, DmHandleGetRecord(DmGetFirstInstance()->handle, DM_KIND_DEVICE));  // instances stay
}

}  // namespace
