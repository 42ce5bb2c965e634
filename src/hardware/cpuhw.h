#pragma once
// CPU hardware information: every call opens the device "CPUHW" with
// "/NAME=<item>", makes one device control call and closes it again; on
// the simulator the device is served by the simulator hardware driver.
// Readers answer their default when the device cannot be opened or the
// control fails; writers answer the open's status, else the control's,
// else the close's. Loaded modules call these by name.
//
// Direct access (watchdog, reset status, ready relay, two notification
// functions) is fetched once by HwLibInit at start-up, before any other
// task uses it. A device without such a function answers 26060 and the
// call then does nothing.
#include <stdbool.h>
#include <stdint.h>

#define HW_DISPLAYMODE_BOOT 1
#define HW_FAN_AUTOCONTROL (-1)

// Device controls of the block 0x1500.
enum {
  HW_IOCTL_WRITE = 5377,
  HW_IOCTL_READ = 5378,
  HW_IOCTL_DISPLAY_TEXT = 5379,
  HW_IOCTL_WATCHDOG = 5380,
  HW_IOCTL_RESET_STATUS = 5381,
  HW_IOCTL_READY_RELAY = 5382,
  HW_IOCTL_DIRECT_READY = 5383,
  HW_IOCTL_NOTIFY1 = 5384,
  HW_IOCTL_BEEP = 5386,
  HW_IOCTL_NOTIFY2 = 5387,
  HW_E_NO_CONTROL = 26060,
};

typedef void (*HwWatchdogFn)(uint32_t argument);
typedef int32_t (*HwResetStatusFn)(uint32_t argument);
typedef void (*HwReadyRelayFn)(uint32_t argument, uint32_t state);
typedef int (*HwNotifyFn)(uint32_t argument);

// Control records (i386):
//   5379 text:  0 number1, 4 number2, 8 text pointer        (12 bytes)
//   5380-5384, 5387: 0 function, 4 argument                 (8 bytes)
//   5386 beep:  0 frequency in Hz, 4 duration in ms         (8 bytes)
typedef struct HwDisplayTextRecord {
  uint32_t number1;
  uint32_t number2;
  const char* text;
} HwDisplayTextRecord;

typedef struct HwBeepRecord {
  uint32_t frequencyHz;
  uint32_t durationMs;
} HwBeepRecord;

#ifdef __cplusplus
static_assert(sizeof(void*) != 4 || sizeof(HwDisplayTextRecord) == 12, "5379 record layout");
static_assert(sizeof(HwBeepRecord) == 8, "5386 record layout");
extern "C" {
#endif

int32_t HwGetBattStatus(uint32_t index);
int32_t HwGetCpuBattStatus(void);
bool HwTargetHasCpuBattery(void);
int32_t HwGetCpuTemp(uint32_t index);
int32_t HwGetCpuTempEx(void);
int32_t HwGetBoardTemp(void);
int32_t HwGetCfPluggedStatus(void);
uint8_t HwGetFanStatus(void);
int32_t HwGetMode(void);
int32_t HwGetNodeSwitch(void);
int32_t HwGetStatusInput(uint32_t index);
int32_t HwGetDigitalInput(uint32_t index);
int32_t HwGetRawAnalogInput(void);
int32_t HwGetSerialNumber(void);
int32_t HwGetCpuSerialNumber(void);
int32_t HwGetSysUnitSerialNumber(void);
int32_t HwGetShutdownTimeout(void);
int32_t HwGetTerminationSwitch(uint32_t index);
int32_t HwGetIfActivity(uint32_t index);

uint16_t HwDisplayMode(uint32_t mode);
uint16_t HwDisplayText(uint32_t number1, uint32_t number2, const char* text);
uint16_t HwSetFanSpeed(int32_t speed);
uint16_t HwBeep(uint32_t frequencyHz, uint32_t durationMs);

// 0, or 1 when a function could not be fetched.
uint16_t HwLibInit(void);
bool HwIsDirectAccessReady(void);
void HwRetriggerWatchdog(void);
int32_t HwGetResetStatus(void);
int32_t HwSetReadyRelay(uint32_t state);
int32_t HwNotifyHook1(void);
int32_t HwNotifyHook2(void);

#ifdef __cplusplus
}
#endif
