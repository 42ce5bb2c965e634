/*
 * Wraps one device control in its own open and close, keeping the control's status apart from the
 * returned one.
 */
#include <stdio.h>

#include "hardware/cpuhw_device.h"

DmStatus cpuhwControl(const char* item, uint32_t code, const void* in, uint32_t inLength, void* out,
                      uint32_t outLength, DmStatus* controlStatus) {
  char parameters[48];
  snprintf(parameters, sizeof parameters, "/NAME=%s", item ? item : "");
  DmHandle handle = 0;
  // After a failed open *controlStatus is left unwritten, so callers set it beforehand.
  if (DmStatus st = DmDeviceOpen("CPUHW", parameters, &handle)) return st;
  DmStatus st = DmDeviceIoControl(handle, code, in, inLength, out, outLength, nullptr);
  if (controlStatus) *controlStatus = st;
  // The close runs even when the control failed, so the handle is not leaked.
  return DmDeviceClose(handle);
}
