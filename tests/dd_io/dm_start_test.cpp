/*
 * Writes device descriptions into the registry, runs the device manager's start functions on them
 * and checks which devices were initialised, in which order and with which recorded status. Data
 * goes in a circle: addDevice() stores the values, the manager reads them and calls the fake
 * driver, the driver appends to fake::calls.log, and status() reads the manager's result back from
 * the registry. The log accumulates within a test, so later expectations repeat the earlier
 * entries.
 */
#include <gtest/gtest.h>

#include <string.h>

#include "dd_io/dm_records.h"
#include "dm_fixture.h"
#include "kernel/sysstate.h"

namespace {

using Log = std::vector<std::string>;

// The defaults let a test name only what it is about: {"A", 1, "B"} is device A with start mode 1,
// waiting for B, of type DM_TYPE_IO and served by "FakeDrv".
struct DeviceEntry {
  const char* name;
  uint32_t startMode;
  const char* dependence = "";
  uint32_t driverType = DM_TYPE_IO;
  const char* extraParameters = "";
  const char* driverName = "FakeDrv";
};

// Sets "DEVICES/<device>/<value>", creating the device's key.
void setValue(const std::string& path, KORegValueType type, const void* data, uint32_t size) {
  // The last slash separates key from value: "DEVICES/Bad/StartMode" becomes the key path
  // "DEVICES/Bad" and the value name "StartMode".
  size_t slash = path.rfind('/');
  KORegPathHandle keys = nullptr;
  // A failure returns from the helper here, before the handle is used.
  ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, path.substr(0, slash).c_str(), '/', 0, nullptr, &keys));
  EXPECT_EQ(0, KORegSetValue(KORegPathGetKey(keys), path.substr(slash + 1).c_str(), 0, type, data, size));
  KORegClosePath(keys);
}

void setText(const std::string& path, const std::string& text) {
  // The stored size includes the terminating zero.
  setValue(path, KOREG_TYPE_STRING, text.c_str(), uint32_t(text.size() + 1));
}

void setLong(const std::string& path, uint32_t value) { setValue(path, KOREG_TYPE_LONG, &value, sizeof value); }

bool readLong(const std::string& path, uint32_t* value) {
  uint32_t size = sizeof *value;
  return KORegDirectQueryValue(path.c_str(), nullptr, value, &size) == 0;
}

class DmStartTest : public DmTest {
 protected:
  void addDevice(const DeviceEntry& d) {
    std::string key = std::string("DEVICES/") + d.name + "/";
    setText(key + "DDriverName", d.driverName);
    setLong(key + "DDriverType", d.driverType);
    // The fake driver labels its log entries with the name it finds behind "/NAME=", so without
    // this item the log could not tell devices apart.
    setText(key + "DeviceParam", std::string("/NAME=") + d.name + " " + d.extraParameters);
    setLong(key + "StartMode", d.startMode);
    // A device without a dependence gets no such value at all, rather than an empty one.
    if (d.dependence[0] != '\0') setText(key + "DeviceDependence", d.dependence);
  }

  // The recorded "Status", or -1 when there is none.
  int64_t status(const char* name) {
    // The wider result type keeps -1 distinct from every 32-bit status, 4294967295 included.
    uint32_t value = 0;
    return readLong(std::string("DEVICES/") + name + "/Status", &value) ? int64_t(value) : -1;
  }
};

TEST_F(DmStartTest, DependencesStartOverPasses) {
  // The registry lists sub-keys by name: A before B before C.
  addDevice({"A", 1, "B"});
  addDevice({"B", 1});
  addDevice({"C", 1, "A"});
  addDevice({"D", 0});
  DmAutoInstanceDevices();
  // A has to wait because B comes later in the list, and C waits for A. B starts first, then A and
  // C can follow; D has mode 0 and stays out.
  EXPECT_EQ((Log{"init B", "init A", "init C"}), fake::calls.log);
  EXPECT_EQ(0, status("A"));
  EXPECT_EQ(0, status("C"));
  EXPECT_EQ(-1, status("D"));
  EXPECT_EQ(0u, DmGetDeviceStatus("B"));
  // D has a registry key but was not started, and it gets the same answer as a name that has no
  // key.
  EXPECT_EQ(DM_E_DEVICE_UNKNOWN, DmGetDeviceStatus("D"));
  EXPECT_EQ(DM_E_DEVICE_UNKNOWN, DmGetDeviceStatus("NoSuch"));
  DmAutoInstanceDevices();
  EXPECT_EQ(3u, fake::calls.log.size());  // started devices are not started again
}

TEST_F(DmStartTest, MissingDependenceIsNeverStarted) {
  addDevice({"A", 1, "Ghost"});
  addDevice({"B", 1, "A"});
  // B waits for A and A for a device that does not exist. The call must still return, so passes
  // have to end once nothing more can start.
  DmAutoInstanceDevices();
  EXPECT_TRUE(fake::calls.log.empty());
  EXPECT_EQ(-1, status("A"));
  EXPECT_EQ(-1, status("B"));
}

TEST_F(DmStartTest, FailedStartIsRecordedAndNotRetried) {
  // "/FAIL=" makes the fake init return that number after logging the call and before creating a
  // context.
  addDevice({"Bad", 1, "", DM_TYPE_IO, "/FAIL=26054"});
  addDevice({"User", 1, "Bad"});
  DmAutoInstanceDevices();
  EXPECT_EQ(26054, status("Bad"));
  EXPECT_EQ(26054u, DmGetDeviceStatus("Bad"));
  EXPECT_EQ((std::vector<LogEntry>{{26054, 2, "Bad"}}), loggedEntries);
  // A failed start counts as started for the dependence.
  EXPECT_EQ((Log{"init Bad", "init User"}), fake::calls.log);
  DmAutoInstanceDevices();
  setLong("DEVICES/Bad/StartMode", 2);
  // Mode 2 normally starts on request, but the failed attempt already counts as the device's one
  // start: the request answers 0 and init is not called again.
  EXPECT_EQ(0, DmDeviceInitFromRegistry("Bad", nullptr));
  EXPECT_EQ(2u, fake::calls.log.size());
}

TEST_F(DmStartTest, NoLogEntryWhileHardwareIsMappedForSimulation) {
  auto* block = static_cast<SysStateBlock*>(*GetRpsAnchorAddress(0));
  block->ethIf103 = 1;
  addDevice({"Bad", 1, "", DM_TYPE_IO, "/FAIL=26054"});
  DmAutoInstanceDevices();
  // The flag is set only while the start runs. It suppresses the log entry alone; the status is
  // still recorded.
  block->ethIf103 = 0;
  EXPECT_EQ(26054, status("Bad"));
  EXPECT_TRUE(loggedEntries.empty());
}

TEST_F(DmStartTest, EachPassStartsItsOwnModes) {
  addDevice({"Cpu", 1, "", DM_TYPE_CPU_HW});
  addDevice({"Eth", 1, "", DM_TYPE_ETHERNET});
  addDevice({"EthOff", 0, "", DM_TYPE_ETHERNET});
  addDevice({"Io", 1});
  addDevice({"Late", 4});
  addDevice({"Nv", 2});
  addDevice({"Hw", 3});
  DmCpuInstanceDevice();
  EXPECT_EQ((Log{"init Cpu"}), fake::calls.log);
  // This pass starts Io but not Eth, whose mode it changes from 1 to 4 instead. EthOff has mode 0
  // and keeps it.
  DmAutoInstanceDevices();
  EXPECT_EQ((Log{"init Cpu", "init Io"}), fake::calls.log);
  uint32_t mode = 0;
  ASSERT_TRUE(readLong("DEVICES/Eth/StartMode", &mode));
  EXPECT_EQ(4u, mode);
  ASSERT_TRUE(readLong("DEVICES/EthOff/StartMode", &mode));
  EXPECT_EQ(0u, mode);
  // The mode decides here, not the type: Late is an I/O device and starts alongside Eth because
  // both now have mode 4.
  DmEthInstanceDevices();
  EXPECT_EQ((Log{"init Cpu", "init Io", "init Eth", "init Late"}), fake::calls.log);
  // Modes 2 and 3 start on request only, once.
  DmHandle nv = 0;
  EXPECT_EQ(0, DmDeviceInitFromRegistry("Nv", &nv));
  EXPECT_NE(nullptr, DmHandleGetRecord(nv, DM_KIND_DEVICE));
  EXPECT_EQ(0, DmDeviceInitFromRegistry("Hw", nullptr));
  // Requests for a started device and for an unknown one also answer 0, so this result does not
  // prove that init ran; only the log does.
  EXPECT_EQ(0, DmDeviceInitFromRegistry("Io", nullptr));
  EXPECT_EQ(0, DmDeviceInitFromRegistry("Nv", nullptr));
  EXPECT_EQ(0, DmDeviceInitFromRegistry("NoSuch", nullptr));
  EXPECT_EQ((Log{"init Cpu", "init Io", "init Eth", "init Late", "init Nv", "init Hw"}), fake::calls.log);
}

TEST_F(DmStartTest, LongTextsAreCut) {
  // The registry will hold this name plus a tail, and the driver is found only if the text is cut
  // to exactly these 127 characters.
  std::string driverName(127, 'd');
  ASSERT_EQ(0, DmInstallDDriver(driverName.c_str(), 5, &fake::kFull, nullptr));
  // "/NAME=Long " has 11 characters, so 389 of padding make a parameter text of 400, of which 383
  // reach the driver.
  std::string padding(400 - strlen("/NAME=Long "), 'p');
  addDevice({"Long", 1, "", DM_TYPE_IO, padding.c_str(), "placeholder"});
  setText("DEVICES/Long/DDriverName", driverName + "tail beyond the limit");
  DmAutoInstanceDevices();
  EXPECT_EQ(0, status("Long"));
  ASSERT_EQ(383u, fake::calls.lastParameters.size());
  EXPECT_EQ(("/NAME=Long " + padding).substr(0, 383), fake::calls.lastParameters);
}

TEST_F(DmStartTest, InitReadsTheDeviceKey) {
  addDevice({"R1", 0, "", DM_TYPE_IO, "/X=1"});
  DmHandle handle = 0;
  // With a null driver name the name comes from the device's key. Start mode 0 does not prevent a
  // direct init.
  EXPECT_EQ(0, DmDeviceInit("R1", nullptr, &handle));
  EXPECT_EQ("/NAME=R1 /X=1", fake::calls.lastParameters);
  EXPECT_EQ(-1, status("R1"));  // neither StartMode nor Status is touched
  // Without a key: empty parameters, and no driver name to find.
  EXPECT_EQ(DM_E_DRIVER_UNKNOWN, DmDeviceInit("Unlisted", nullptr, nullptr));
  EXPECT_EQ(0, DmDeviceInit("Unlisted", "FakeDrv", nullptr));
  EXPECT_EQ("", fake::calls.lastParameters);
}

TEST_F(DmStartTest, RemoveClosesDeletesStatusAndAllowsARestart) {
  addDevice({"Nv", 2});
  DmHandle instance = 0;
  ASSERT_EQ(0, DmDeviceInitFromRegistry("Nv", &instance));
  openDevice("Nv", "a");
  openDevice("Nv", "b");
  // The result tells whether something was removed: 1 now, 0 for the same handle afterwards.
  EXPECT_EQ(1, DmDeviceRemove(instance));
  EXPECT_EQ(-1, status("Nv"));
  EXPECT_EQ(nullptr, DmGetFirstOpen());
  EXPECT_EQ(0, DmDeviceRemove(instance));
  EXPECT_EQ(0, DmDeviceInitFromRegistry("Nv", nullptr));
  // Both handles must be closed before deinit, because the fake close reads the device's name
  // through a pointer to the object that deinit deletes.
  EXPECT_EQ((Log{"init Nv", "open Nv", "open Nv", "close Nv a", "close Nv b", "deinit Nv", "init Nv"}),
            fake::calls.log);
  EXPECT_EQ(0, status("Nv"));
}

}  // namespace
