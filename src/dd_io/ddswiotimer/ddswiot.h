#pragma once
// Software I/O timer driver "DdxxSWIOT" (driver type 11): drives no
// hardware. Each device is a small state machine that its one user opens,
// arms and disarms:
//   42 initialised, not open; 43 open, disarmed; 44 open, armed.
// The context is one 32-bit state word; the open context is the same.
#include <stdint.h>

#include "dd_io/dm.h"

#define DDSWIOT_DRIVER_NAME "DdxxSWIOT"

enum { DDSWIOT_STATE_INIT = 42, DDSWIOT_STATE_OPEN = 43, DDSWIOT_STATE_ARMED = 44 };

enum {
  DDSWIOT_IOCTL_ARM = 5640,     // in length 16, out length 8 (zeroed)
  DDSWIOT_IOCTL_DISARM = 5641,  // in length 4, out length 0
};

enum {
  DDSWIOT_E_INIT = 26051,
  DDSWIOT_E_DEINIT = 26052,
  DDSWIOT_E_OPEN = 26054,
  DDSWIOT_E_CODE = 26060,
  DDSWIOT_E_STATE = 26061,  // wrong state or wrong lengths
};

#ifdef __cplusplus
extern "C" {
#endif

const DmDriverFunctions* DdxxSWIOTDriverFunctions(void);
// Installs the driver for phases -5 and 0x8000; other phases answer 0.
DmStatus DdxxSWIOTModuleInstall(int32_t phase);

#ifdef __cplusplus
}
#endif
