/*
 * Implements the driver as checks and changes of one state word, with no timing of its own. The
 * regular path is init, open, arm, disarm, close, deinit. Out of turn, open, close and deinit fail
 * and change nothing, while the ioctls still force their state. open hands back the instance
 * context itself, so all entries work on the same word.
 */
#include "dd_io/ddswiotimer/ddswiot.h"

#include <cstring>

#include "kernel/rtk_memory.h"

namespace {

constexpr uint32_t kArmIn = 16;
constexpr uint32_t kArmOut = 8;
constexpr uint32_t kDisarmIn = 4;

uint32_t* stateOf(DmContext context) { return reinterpret_cast<uint32_t*>(context); }

DmStatus init(const char*, DmContext* context) {
  void* memory = nullptr;
  // context is tested before the allocation, so no memory is taken that could not be handed back.
  if (!context || RtkAllocateMemory(sizeof(uint32_t), 0, &memory) != 0 || !memory) return DDSWIOT_E_INIT;
  *static_cast<uint32_t*>(memory) = DDSWIOT_STATE_INIT;
  *context = reinterpret_cast<DmContext>(memory);
  return 0;
}

DmStatus deinit(DmContext context) {
  uint32_t* state = stateOf(context);
  if (!state || *state != DDSWIOT_STATE_INIT) return DDSWIOT_E_DEINIT;
  RtkFreeMemory(state);
  return 0;
}

DmStatus open(DmContext context, const void*, DmContext* openContext) {
  uint32_t* state = stateOf(context);
  // Only the initialised state passes, so a second open fails until the first user has closed.
  if (!state || !openContext || *state != DDSWIOT_STATE_INIT) return DDSWIOT_E_OPEN;
  *state = DDSWIOT_STATE_OPEN;
  *openContext = context;
  return 0;
}

DmStatus close(DmContext openContext) {
  uint32_t* state = stateOf(openContext);
  // An armed device is refused as well: it has to be disarmed before it can be closed.
  if (!state || *state != DDSWIOT_STATE_OPEN) return DDSWIOT_E_STATE;
  *state = DDSWIOT_STATE_INIT;
  return 0;
}

// With the right lengths the new state holds even when the old one was
// wrong: arming always leaves the device armed, disarming disarmed.
DmStatus ioctl(DmContext openContext, uint32_t code, const void*, uint32_t inLength, void* out, uint32_t outLength,
               uint32_t*) {
  uint32_t* state = stateOf(openContext);
  if (!state) return DDSWIOT_E_STATE;
  switch (code) {
    case DDSWIOT_IOCTL_ARM: {
      // Wrong lengths return before the state is touched. The 16 input bytes are required but not
      // read.
      if (inLength != kArmIn || outLength != kArmOut || !out) return DDSWIOT_E_STATE;
      uint32_t was = *state;
      *state = DDSWIOT_STATE_ARMED;
      std::memset(out, 0, kArmOut);
      // The answer judges the old state: arming twice in a row gives 0 and then DDSWIOT_E_STATE,
      // with the device armed after both.
      return was == DDSWIOT_STATE_OPEN ? 0 : DDSWIOT_E_STATE;
    }
    case DDSWIOT_IOCTL_DISARM: {
      if (inLength != kDisarmIn || outLength != 0) return DDSWIOT_E_STATE;
      uint32_t was = *state;
      *state = DDSWIOT_STATE_OPEN;
      return was == DDSWIOT_STATE_ARMED ? 0 : DDSWIOT_E_STATE;
    }
    default: return DDSWIOT_E_CODE;
  }
}

// The null entries are shutdown, read and write; the device manager answers those operations with
// 26002.
constexpr DmDriverFunctions kFunctions = {init, deinit, nullptr, open, close, nullptr, nullptr, ioctl};

}  // namespace

extern "C" {

const DmDriverFunctions* DdxxSWIOTDriverFunctions(void) { return &kFunctions; }

DmStatus DdxxSWIOTModuleInstall(int32_t phase) {
  if (phase != -5 && phase != 0x8000) return 0;
  return DmInstallDDriver(DDSWIOT_DRIVER_NAME, DM_TYPE_SWIOT, &kFunctions, nullptr);
}

}  // extern "C"
