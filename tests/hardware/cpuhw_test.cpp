// CPU hardware information over the simulator's hardware driver, over a
// recording device and without a device.
#include "hardware/cpuhw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "configuration/koreg.h"
#include "dd_io/ddnthw/ddnthw.h"
#include "dd_io/dm.h"
#include "kernel/konot.h"
#include "kernel/rtk_object.h"

namespace {

// Runs the hardware calls against a device named "CPUHW" and compares their answers. The fixture
// brings up the kernel objects, registry, notifications and device manager in that order, but
// installs no driver, so a test without further set-up sees a missing device. Other tests first
// put the simulator or the recorder behind that name. The recorder stores what reaches it in
// g_rec, which the test reads after each call.
class CpuHwTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, KORegInit());
    ASSERT_EQ(0, konotInit());
    ASSERT_EQ(0, DmInit());
  }
  // A failed ASSERT in here leaves only this helper: the test is marked as failed, but its body
  // runs on without the device.
  void simulator() {
    ASSERT_EQ(0, DdNtHwModuleInstall(-5));
    ASSERT_EQ(0, DmDeviceInitByDriver("CPUHW", DDNTHW_DRIVER_NAME, "", nullptr));
  }
};

// The lambda brings readers with different arguments and result types to one signature, so a
// single table and loop serve them all.
struct Reader {
  const char* name;
  std::function<int32_t()> read;
  int32_t expected;
};

TEST_F(CpuHwTest, SimulatorAnswersEveryReader) {
  simulator();
  // Readers do not share one answer for a missing value: NodeSwitch gives -1, DigitalInput gives 0
  // and CfPlugged gives 255. Each row therefore pins the fallback of its own reader.
  const Reader cases[] = {
      {"BattStatus(1)", [] { return HwGetBattStatus(1); }, 1},
      {"BattStatus(2)", [] { return HwGetBattStatus(2); }, 1},
      {"BattStatus(3) selects no item", [] { return HwGetBattStatus(3); }, -1},
      {"BattStatus(0) selects no item", [] { return HwGetBattStatus(0); }, -1},
      {"CpuBattStatus", [] { return HwGetCpuBattStatus(); }, 1},
      {"TargetHasCpuBattery", [] { return int32_t(HwTargetHasCpuBattery()); }, 0},
      {"CpuTemp(1)", [] { return HwGetCpuTemp(1); }, 0},
      {"CpuTemp(2)", [] { return HwGetCpuTemp(2); }, 0},
      {"CpuTempEx", [] { return HwGetCpuTempEx(); }, -1},
      {"BoardTemp", [] { return HwGetBoardTemp(); }, -1},
      {"CfPlugged: control without value", [] { return HwGetCfPluggedStatus(); }, 255},
      {"FanStatus", [] { return int32_t(HwGetFanStatus()); }, 1},
      {"Mode", [] { return HwGetMode(); }, 4},
      {"NodeSwitch: no value", [] { return HwGetNodeSwitch(); }, -1},
      {"StatusInput(1)", [] { return HwGetStatusInput(1); }, 0},
      {"StatusInput(3) PS_I: no value", [] { return HwGetStatusInput(3); }, -1},
      {"DigitalInput(1): no value", [] { return HwGetDigitalInput(1); }, 0},
      {"RawAnalogInput", [] { return HwGetRawAnalogInput(); }, 0},
      {"SerialNumber", [] { return HwGetSerialNumber(); }, 0},
      {"CpuSerialNumber", [] { return HwGetCpuSerialNumber(); }, 0},
      {"SysUnitSerialNumber: no value", [] { return HwGetSysUnitSerialNumber(); }, -1},
      {"ShutdownTimeout", [] { return HwGetShutdownTimeout(); }, 30},
      {"TerminationSwitch(1): no value", [] { return HwGetTerminationSwitch(1); }, -1},
      {"TerminationSwitch(9)", [] { return HwGetTerminationSwitch(9); }, -1},
      {"IfActivity(8): no value", [] { return HwGetIfActivity(8); }, -1},
  };
  for (const Reader& c : cases) EXPECT_EQ(c.expected, c.read()) << c.name;
  EXPECT_EQ(DDNTHW_E_UNSUPPORTED, HwSetFanSpeed(HW_FAN_AUTOCONTROL));
  EXPECT_EQ(DDNTHW_E_UNSUPPORTED, HwDisplayText(0, 0, "text"));
  EXPECT_EQ(0, HwBeep(20, 0));  // the simulator has no beeper: not the caller's failure
}

TEST_F(CpuHwTest, SimulatorHasNoDirectAccessControls) {
  simulator();
  for (uint32_t code : {HW_IOCTL_WATCHDOG, HW_IOCTL_RESET_STATUS, HW_IOCTL_READY_RELAY, HW_IOCTL_DIRECT_READY}) {
    DmHandle h = 0;
    // Opening the item must succeed; the refusal is expected only from the control code.
    ASSERT_EQ(0, DmDeviceOpen("CPUHW", "/NAME=RESET_STS", &h));
    uint8_t out[8] = {};
    EXPECT_EQ(HW_E_NO_CONTROL, DmDeviceIoControl(h, code, nullptr, 0, out, sizeof out, nullptr)) << code;
    DmDeviceClose(h);
  }
  // The library initialises with 0 even though the driver offers no direct functions. The calls
  // after it must then cope: the reset status reads 0 and the relay call reports success.
  EXPECT_EQ(0, HwLibInit());
  EXPECT_FALSE(HwIsDirectAccessReady());
  EXPECT_EQ(0, HwGetResetStatus());
  HwRetriggerWatchdog();
  EXPECT_EQ(0, HwSetReadyRelay(1));
}

// A device that records the last control and answers the direct-access
// functions.
struct Recorded {
  std::string item;
  uint32_t code = 0;
  HwBeepRecord beep{};
  uint32_t watchdogCalls = 0;
};
// The driver functions receive no test object, so they record into this global. Nothing clears it
// between calls: item, code and beep are overwritten, while watchdogCalls adds up.
Recorded g_rec;

// Adds the argument instead of 1. With the 2 that recIoctl hands out, one retrigger leaves exactly
// 2, which shows both a single call and the right argument.
void watchdog(uint32_t argument) { g_rec.watchdogCalls += argument; }
// With the argument 41 from the record the result is 42, which the test can see only if the
// function was called with that argument.
int32_t resetStatus(uint32_t argument) { return static_cast<int32_t>(argument) + 1; }

DmStatus recInit(const char*, DmContext* c) {
  *c = 1;
  return 0;
}
// The argument is the item text of the open, such as "/NAME=BEEP". Copying it into a string keeps
// it readable after the call has returned.
DmStatus recOpen(DmContext, const void* argument, DmContext* c) {
  g_rec.item = static_cast<const char*>(argument);
  *c = 1;
  return 0;
}
DmStatus recClose(DmContext) { return 0; }
DmStatus recIoctl(DmContext, uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t, uint32_t*) {
  g_rec.code = code;
  // The answer to a direct-access control: the function's address followed by the argument it is
  // to be called with.
  struct {
    void* function;
    uint32_t argument;
  } record{};
  switch (code) {
    case HW_IOCTL_BEEP:
      // A beep record of any other size is not stored, so the old values stay and the comparison
      // in the test fails.
      if (inLength == sizeof g_rec.beep) std::memcpy(&g_rec.beep, in, inLength);
      return 0;
    case HW_IOCTL_WATCHDOG: record = {reinterpret_cast<void*>(watchdog), 2}; break;
    case HW_IOCTL_RESET_STATUS: record = {reinterpret_cast<void*>(resetStatus), 41}; break;
    case HW_IOCTL_DIRECT_READY: return 0;
    default: return HW_E_NO_CONTROL;
  }
  std::memcpy(out, &record, sizeof record);
  return 0;
}
// The position in this table decides which driver call reaches which function; the null entries
// are calls the recorder does not implement.
constexpr DmDriverFunctions kRecorder = {recInit, nullptr, nullptr, recOpen, recClose, nullptr, nullptr, recIoctl};

TEST_F(CpuHwTest, BeepIsKeptWithinItsRangeAndDirectFunctionsAreCalled) {
  ASSERT_EQ(0, DmInstallDDriver("Recorder", 10, &kRecorder, nullptr));
  ASSERT_EQ(0, DmDeviceInitByDriver("CPUHW", "Recorder", "", nullptr));
  // A frequency that is too low is not raised to the limit but replaced: 20 Hz becomes 440,
  // whereas 20000 Hz is cut to 15000. Durations of 0 and 9 ms are raised to 10. The values 40 and
  // 15000 Hz show that the limits themselves pass unchanged.
  struct {
    uint32_t hz, ms, wantHz, wantMs;
  } beeps[] = {{20, 0, 440, 10}, {20000, 50, 15000, 50}, {40, 10, 40, 10}, {15000, 9, 15000, 10}};
  for (const auto& b : beeps) {
    EXPECT_EQ(0, HwBeep(b.hz, b.ms));
    EXPECT_EQ("/NAME=BEEP", g_rec.item);
    EXPECT_EQ(b.wantHz, g_rec.beep.frequencyHz) << b.hz;
    EXPECT_EQ(b.wantMs, g_rec.beep.durationMs) << b.ms;
  }
  // Battery 5 selects no item, yet the device is still opened, with nothing after "/NAME=".
  HwGetBattStatus(5);
  EXPECT_EQ("/NAME=", g_rec.item);

  // The recorder answers the direct-ready control with 0, which the simulator refuses, so this
  // time direct access must be reported as ready.
  ASSERT_EQ(0, HwLibInit());
  EXPECT_TRUE(HwIsDirectAccessReady());
  EXPECT_EQ(42, HwGetResetStatus());
  HwRetriggerWatchdog();
  EXPECT_EQ(2u, g_rec.watchdogCalls);
  EXPECT_EQ(0, HwNotifyHook1());  // none fetched
}

TEST_F(CpuHwTest, WithoutTheDeviceReadersGiveDefaultsAndWritersTheOpenStatus) {
  // CfPlugged gives -1 here but 255 on the simulator, so a caller can tell a missing device from a
  // control without a value. The shutdown timeout and fan status fall back to 0 instead.
  EXPECT_EQ(-1, HwGetMode());
  EXPECT_EQ(-1, HwGetCfPluggedStatus());
  EXPECT_EQ(0, HwGetShutdownTimeout());
  EXPECT_EQ(0, HwGetFanStatus());
  EXPECT_FALSE(HwTargetHasCpuBattery());
  EXPECT_EQ(DM_E_DEVICE_UNKNOWN, HwDisplayMode(HW_DISPLAYMODE_BOOT));
  // HwBeep hides a missing beeper by answering 0, but not a missing device.
  EXPECT_EQ(DM_E_DEVICE_UNKNOWN, HwBeep(440, 100));
  EXPECT_EQ(1, HwLibInit());
}

}  // namespace
