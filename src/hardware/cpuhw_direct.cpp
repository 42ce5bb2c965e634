/*
 * Fetches function pointers from the device once and afterwards calls them directly, without
 * opening the device each time. HwLibInit fills the shared records, and the other calls only read
 * them. There is no lock, so the initialisation must be finished before other tasks use these
 * calls. Until then, and where the device offers no function, the calls do nothing or answer 0.
 */
#include "hardware/cpuhw.h"
#include "hardware/cpuhw_device.h"

namespace {

// The device control fills this record as raw bytes, so the order and size of the fields are
// fixed: on a 32-bit target the function is at 0 and the argument at 4.
template <typename Fn>
struct FunctionRecord {
  Fn function;
  uint32_t argument;
};
static_assert(sizeof(void*) != 4 || sizeof(FunctionRecord<HwNotifyFn>) == 8, "function record layout");

void noWatchdog(uint32_t) {}
int32_t noResetStatus(uint32_t) { return 0; }
void noReadyRelay(uint32_t, uint32_t) {}

// Written by HwLibInit at start-up only.
FunctionRecord<HwWatchdogFn> g_watchdog{noWatchdog, 0};
FunctionRecord<HwResetStatusFn> g_resetStatus{noResetStatus, 0};
FunctionRecord<HwReadyRelayFn> g_readyRelay{noReadyRelay, 0};
FunctionRecord<HwNotifyFn> g_notify1{nullptr, 0};
FunctionRecord<HwNotifyFn> g_notify2{nullptr, 0};
bool g_directReady = false;

// The device's function for `code` into `record`; 26060 (no such function)
// keeps what the record holds, and so does a device that answers no
// function at all.
template <typename Fn>
bool fetch(const char* item, uint32_t code, FunctionRecord<Fn>* record) {
  // Fetched into a local, so a failed control or a null function cannot overwrite a working entry.
  FunctionRecord<Fn> fetched{nullptr, 0};
  DmStatus control = 0;
  if (cpuhwControl(item, code, nullptr, 0, &fetched, sizeof fetched, &control) != 0) return false;
  if (control == HW_E_NO_CONTROL) return true;
  if (control != 0) return false;
  if (fetched.function) *record = fetched;
  return true;
}

}  // namespace

extern "C" {

uint16_t HwLibInit(void) {
  // The chain stops at the first failure; the records after it keep their initial functions.
  if (!fetch("WDOG", HW_IOCTL_WATCHDOG, &g_watchdog) || !fetch("RESET_STS", HW_IOCTL_RESET_STATUS, &g_resetStatus) ||
      !fetch("READY_RELAIS", HW_IOCTL_READY_RELAY, &g_readyRelay)) {
    return 1;
  }
  // Only the control's status matters here. The buffer just gives the control its 8 bytes of
  // output, and its content is ignored.
  uint8_t unused[8];
  DmStatus control = 0;
  if (cpuhwControl("RESET_STS", HW_IOCTL_DIRECT_READY, nullptr, 0, unused, sizeof unused, &control) != 0) return 1;
  if (control == 0) g_directReady = true;
  else if (control != HW_E_NO_CONTROL) return 1;
  // A failure from here on answers 1, but the functions fetched so far and g_directReady stay in
  // effect.
  if (!fetch("RESET_STS", HW_IOCTL_NOTIFY1, &g_notify1)) return 1;
  return fetch("RESET_STS", HW_IOCTL_NOTIFY2, &g_notify2) ? 0 : 1;
}

bool HwIsDirectAccessReady(void) { return g_directReady; }
void HwRetriggerWatchdog(void) { g_watchdog.function(g_watchdog.argument); }
// Needs the direct-ready flag as well as the function: even a fetched function is not called while
// the flag is false.
int32_t HwGetResetStatus(void) { return g_directReady ? g_resetStatus.function(g_resetStatus.argument) : 0; }

int32_t HwSetReadyRelay(uint32_t state) {
  g_readyRelay.function(g_readyRelay.argument, state);
  return 0;
}

int32_t HwNotifyHook1(void) { return g_notify1.function ? g_notify1.function(g_notify1.argument) : 0; }
int32_t HwNotifyHook2(void) { return g_notify2.function ? g_notify2.function(g_notify2.argument) : 0; }

}  // extern "C"
