/*
 * Reads single hardware values by item name and turns each failure into a default, so callers get
 * a plain number and no status. The public calls pick an item, from a table where they take an
 * index, and go through readOr to readValue, which makes one device read. HwGetCfPluggedStatus
 * uses readValue itself because it tells two kinds of failure apart. No state is kept between
 * calls, so each read reaches the device again.
 */
#include <stddef.h>

#include "hardware/cpuhw.h"
#include "hardware/cpuhw_device.h"

namespace {

constexpr const char* kBatteries[] = {"BATT1", "BATT2"};
constexpr const char* kTemperatures[] = {"TEMP1", "TEMP2"};
// The table order is the index callers pass: 3 reads PS_I and 4 reads PS_U.
constexpr const char* kStatusInputs[] = {"STATUS_INPUT1", "STATUS_INPUT2", "PS_I", "PS_U"};
constexpr const char* kDigitalInputs[] = {"DIGITAL_INPUT1", "DIGITAL_INPUT2", "DIGITAL_INPUT3"};
constexpr const char* kTerminationSwitches[] = {
    "TERMINATION_SWITCH0", "TERMINATION_SWITCH1", "TERMINATION_SWITCH2", "TERMINATION_SWITCH3",
    "TERMINATION_SWITCH4", "TERMINATION_SWITCH5", "TERMINATION_SWITCH6", "TERMINATION_SWITCH7"};
constexpr const char* kIfActivities[] = {"IF_ACTIVITY0", "IF_ACTIVITY1", "IF_ACTIVITY2", "IF_ACTIVITY3",
                                         "IF_ACTIVITY4", "IF_ACTIVITY5", "IF_ACTIVITY6", "IF_ACTIVITY7"};

// Index 1 is the first item; 0 and indices past the table name no item.
template <size_t N>
const char* itemAt(const char* const (&items)[N], uint32_t index) {
  // The index counts from 1, so index 2 of kTemperatures takes items[1], "TEMP2".
  return index >= 1 && index <= N ? items[index - 1] : "";
}

// 0 with the value; else the open's or the control's failure.
DmStatus readValue(const char* item, uint32_t* value, bool* opened) {
  // Must start at 0, since a failed open does not write it and the open's status has to show
  // through below.
  DmStatus control = 0;
  DmStatus st = cpuhwControl(item, HW_IOCTL_READ, nullptr, 0, value, 4, &control);
  *opened = st == 0 || control != 0;
  // The control's failure goes first; a failed close also counts as a failed read, even if a value
  // arrived.
  return control ? control : st;
}

// The 32 bits are taken as signed, so a device value of 0xFFFFFFFF comes out as -1 and looks the
// same as a failed read with that default.
int32_t readOr(const char* item, int32_t defaultValue) {
  uint32_t value = 0;
  bool opened = false;
  return readValue(item, &value, &opened) == 0 ? static_cast<int32_t>(value) : defaultValue;
}

}  // namespace

extern "C" {

int32_t HwGetBattStatus(uint32_t index) { return readOr(itemAt(kBatteries, index), -1); }
// Reads the same item as HwGetBattStatus(2).
int32_t HwGetCpuBattStatus(void) { return readOr("BATT2", -1); }
bool HwTargetHasCpuBattery(void) { return readOr("BATT2_IS_PRESENT_FOR_TARGET", 0) != 0; }
int32_t HwGetCpuTemp(uint32_t index) { return readOr(itemAt(kTemperatures, index), -1); }
// This call and HwGetBoardTemp answer -1 without asking the device, the same value HwGetCpuTemp
// gives for a failed read.
int32_t HwGetCpuTempEx(void) { return -1; }
int32_t HwGetBoardTemp(void) { return -1; }

// Any nonzero value counts as plugged and becomes 1. A control that fails on an opened device
// gives 255, and a failed open gives -1.
int32_t HwGetCfPluggedStatus(void) {
  uint32_t value = 0;
  bool opened = false;
  if (readValue("CF_PLUGGED", &value, &opened) == 0) return value ? 1 : 0;
  return opened ? 255 : -1;
}

// Only the low byte is kept, so 256 would read as 0, which is also the answer on failure.
uint8_t HwGetFanStatus(void) { return static_cast<uint8_t>(readOr("FAN", 0)); }
int32_t HwGetMode(void) { return readOr("MODE", -1); }
int32_t HwGetNodeSwitch(void) { return readOr("NODE", -1); }
int32_t HwGetStatusInput(uint32_t index) { return readOr(itemAt(kStatusInputs, index), -1); }
// The default is 0 here, so a failed read cannot be told from an input that is 0.
int32_t HwGetDigitalInput(uint32_t index) { return readOr(itemAt(kDigitalInputs, index), 0); }
int32_t HwGetRawAnalogInput(void) { return readOr("ANALOG_INPUT1", 0); }
int32_t HwGetSerialNumber(void) { return readOr("SERIAL_NO", -1); }
int32_t HwGetCpuSerialNumber(void) { return readOr("SERIAL_NO_CPU", -1); }
int32_t HwGetSysUnitSerialNumber(void) { return readOr("SERIAL_NO_SYSUNIT", -1); }
int32_t HwGetShutdownTimeout(void) { return readOr("SHUTDOWN_TIMEOUT", 0); }

int32_t HwGetTerminationSwitch(uint32_t index) {
  // Index 1 reads TERMINATION_SWITCH0 and 8 reads TERMINATION_SWITCH7. Above 8 the answer is -1
  // without opening the device.
  return index > 8 ? -1 : readOr(itemAt(kTerminationSwitches, index), -1);
}

int32_t HwGetIfActivity(uint32_t index) { return index > 8 ? -1 : readOr(itemAt(kIfActivities, index), -1); }

}  // extern "C"
