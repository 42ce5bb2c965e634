/*
 * Sends settings to the display, fan and beeper, with one device control for each call and no
 * state kept between them.
 */
#include "hardware/cpuhw.h"
#include "hardware/cpuhw_device.h"

namespace {

constexpr uint32_t kBeepDefaultHz = 440;
constexpr uint32_t kBeepMinHz = 40;
constexpr uint32_t kBeepMaxHz = 15000;
constexpr uint32_t kBeepMinMs = 10;

DmStatus write(const char* item, uint32_t code, const void* in, uint32_t inLength) {
  DmStatus control = 0;
  DmStatus st = cpuhwControl(item, code, in, inLength, nullptr, 0, &control);
  // The control's failure hides the close's; after a failed open control is still 0 and the open's
  // status is returned.
  return control ? control : st;
}

}  // namespace

extern "C" {

uint16_t HwDisplayMode(uint32_t mode) { return write("DISPLAY", HW_IOCTL_WRITE, &mode, 4); }

uint16_t HwDisplayText(uint32_t number1, uint32_t number2, const char* text) {
  // The record carries the caller's pointer and not a copy, so the text must stay valid during the
  // call.
  HwDisplayTextRecord record{number1, number2, text};
  return write("DISPLAY", HW_IOCTL_DISPLAY_TEXT, &record, sizeof record);
}

// The speed is passed on unchecked, so HW_FAN_AUTOCONTROL (-1) reaches the device as it is.
uint16_t HwSetFanSpeed(int32_t speed) { return write("FAN", HW_IOCTL_WRITE, &speed, 4); }

uint16_t HwBeep(uint32_t frequencyHz, uint32_t durationMs) {
  // A frequency that is too low becomes the default, not the minimum: 39 gives 440, 40 stays, and
  // 20000 is cut to 15000. A duration of 5 is raised to 10.
  if (frequencyHz < kBeepMinHz) frequencyHz = kBeepDefaultHz;
  if (frequencyHz > kBeepMaxHz) frequencyHz = kBeepMaxHz;
  if (durationMs < kBeepMinMs) durationMs = kBeepMinMs;
  HwBeepRecord record{frequencyHz, durationMs};
  // A device without a beeper is no failure of the caller.
  return cpuhwControl("BEEP", HW_IOCTL_BEEP, &record, sizeof record, nullptr, 0, nullptr);
}

}  // extern "C"
