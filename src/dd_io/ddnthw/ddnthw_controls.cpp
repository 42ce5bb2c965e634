/*
 * Maps control names to indexes and indexes to fixed simulated values, by linear search over two
 * constant tables. The driver's open turns a name into an index with the first lookup, and its
 * read ioctl later passes that index to the second. Neither table changes at run time, so both
 * lookups work without a lock.
 */
#include "dd_io/ddnthw/ddnthw_controls.h"

#include <cstring>
#include <string_view>

namespace {

struct ControlName {
  const char* name;
  uint32_t index;
};

// An index must stay below kDdNtHwControlCount, because open uses it as a position in the
// instance's slots without a further check; the highest here is 52 of 53. A name must also fit
// kDdNtHwControlNameMax characters, the room in open's buffer.
constexpr ControlName kNames[] = {
    {"WDOG", 0},
    {"MODE", 1},
    {"LED_RUN", 2},
    {"LED_READY", 3},
    {"LED_ERROR", 4},
    {"BATT", 5},
    {"BATT1", 5},
    {"BATT2", 6},
    {"RESET_STS", 7},
    {"NODE", 8},
    {"NODE1", 8},
    {"NODE2", 9},
    {"DISPLAY", 10},
    {"TEMP", 11},
    {"TEMP1", 11},
    {"TEMP2", 12},
    {"READY_RELAIS", 13},
    {"FAN", 14},
    {"LED_USER", 15},
    {"SERIAL_NO", 16},
    {"STATUS_INPUT1", 17},
    {"STATUS_INPUT2", 18},
    {"CF1", 19},
    {"CF2", 20},
    {"BEEP", 21},
    {"DIGITAL_INPUT1", 22},
    {"DIGITAL_INPUT2", 23},
    {"DIGITAL_INPUT3", 24},
    {"ANALOG_INPUT1", 25},
    {"BATT2_IS_PRESENT_FOR_TARGET", 26},
    {"TERMINATION_SWITCH0", 27},
    {"TERMINATION_SWITCH1", 28},
    {"TERMINATION_SWITCH2", 29},
    {"TERMINATION_SWITCH3", 30},
    {"TERMINATION_SWITCH4", 31},
    {"TERMINATION_SWITCH5", 32},
    {"TERMINATION_SWITCH6", 33},
    {"TERMINATION_SWITCH7", 34},
    {"IF_ACTIVITY0", 35},
    {"IF_ACTIVITY1", 36},
    {"IF_ACTIVITY2", 37},
    {"IF_ACTIVITY3", 38},
    {"IF_ACTIVITY4", 39},
    {"IF_ACTIVITY5", 40},
    {"IF_ACTIVITY6", 41},
    {"IF_ACTIVITY7", 42},
    {"CF_PLUGGED", 43},
    {"PS_U", 44},
    {"PS_I", 45},
    {"SERIAL_NO_CPU", 46},
    {"SERIAL_NO_SYSUNIT", 47},
    {"SHUTDOWN_TIMEOUT", 48},
    {"LED_USERA", 49},
    {"LED_USERB", 50},
    {"LED_USERC", 51},
    {"LED_USERD", 52},
};

struct SimulatedValue {
  uint32_t index;
  uint32_t value;
};

// A control without a row can still be opened but has no value: DISPLAY gives index 10, which is
// absent here, so reading it answers DDNTHW_E_UNSUPPORTED.
constexpr SimulatedValue kValues[] = {
    {1, 4},  {5, 1},  {6, 1},  {14, 1}, {11, 0}, {12, 0}, {16, 0},
    {17, 0}, {18, 0}, {26, 0}, {46, 0}, {48, 30},
};

}  // namespace

int32_t ddnthwControlIndex(const char* name) {
  if (!name) return -1;
  for (const ControlName& n : kNames) {
    if (std::strcmp(n.name, name) == 0) return static_cast<int32_t>(n.index);
  }
  return -1;
}

bool ddnthwControlValue(uint32_t index, uint32_t* value) {
  for (const SimulatedValue& v : kValues) {
    if (v.index == index) {
      *value = v.value;
      return true;
    }
  }
  return false;
}
