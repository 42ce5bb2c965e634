/*
 * Provides the device manager's entry points for the simulated hardware. init allocates one
 * instance with a slot for each control; open picks a slot by name and hands out its address as
 * the open context. close and ioctl get back to the instance through the slot, check it, and ioctl
 * then passes to a handler by code, which reaches the display, the value table or the system
 * services.
 */
#include <cstring>

#include "dd_io/ddnthw/ddnthw_controls.h"
#include "dd_io/ddnthw/ddnthw_int.h"
#include "dd_io/dm_param.h"
#include "kernel/rtk_memory.h"

namespace {

constexpr uint16_t kMagic = 0xCACA;

struct Instance;

// One control of an instance: the open context of every open of it.
struct ControlSlot {
  // Leads close and ioctl, which receive only the slot, back to the instance and its magic.
  Instance* instance;
  uint32_t openCount;
  uint32_t index;
};

struct Instance {
  uint16_t magic;
  ControlSlot slots[kDdNtHwControlCount];
};

// Null stands for both a null context and a wrong magic, so callers need a single test.
Instance* instanceOf(DmContext context) {
  auto* instance = reinterpret_cast<Instance*>(context);
  return instance && instance->magic == kMagic ? instance : nullptr;
}

// Restart announcement: argument 0 tells a plain restart from one after a
// transfer that installed system fix data.
int resetFunction(uint32_t argument) {
  // An argument other than 0 is itself the type byte, cut to eight bits: 4 sends type 4. The
  // result is 1 when the ring took the message and 0 when it refused.
  uint8_t type = static_cast<uint8_t>(argument);
  if (argument == 0) {
    const DdNtHwSystemOps& ops = ddnthwOps();
    type = ops.fixDataInstalled && ops.fixDataInstalled() ? DDNTHW_MSG_RESTART_FIX : DDNTHW_MSG_RESTART;
  }
  return ddnthwSendType(type) == 0;
}

DmStatus init(const char*, DmContext* context) {
  if (!context) return DDNTHW_E_INIT;
  void* memory = nullptr;
  if (RtkAllocateMemory(sizeof(Instance), 0, &memory) != 0 || !memory) return DDNTHW_E_INIT;
  auto* instance = static_cast<Instance*>(memory);
  // A slot's position equals its control index, which lets open reach it without a search.
  for (uint32_t i = 0; i < kDdNtHwControlCount; ++i) instance->slots[i] = {instance, 0, i};
  instance->magic = kMagic;
  *context = reinterpret_cast<DmContext>(instance);
  return 0;
}

// Shared by deinit and shutdown, which differ only in the status for a bad context. The slots lie
// inside the freed block, so open contexts end together with the instance.
DmStatus release(DmContext context, DmStatus bad) {
  Instance* instance = instanceOf(context);
  if (!instance) return bad;
  instance->magic = 0;
  RtkFreeMemory(instance);
  return 0;
}

DmStatus deinit(DmContext context) { return release(context, DDNTHW_E_DEINIT); }
DmStatus shutdown(DmContext context, uint32_t) { return release(context, DDNTHW_E_SHUTDOWN); }

DmStatus open(DmContext context, const void* argument, DmContext* openContext) {
  Instance* instance = instanceOf(context);
  if (!instance || !openContext) return DDNTHW_E_OPEN;
  char name[kDdNtHwControlNameMax + 1] = "";
  ParseStrParameter(static_cast<const char*>(argument), "NAME", name, sizeof name);
  // Aliases meet here: one open by BATT and one by BATT1 both get slot 5, hence the same open
  // context, and bring its count to 2.
  int32_t index = ddnthwControlIndex(name);
  if (index < 0) return DDNTHW_E_OPEN;
  ControlSlot* slot = &instance->slots[index];
  ++slot->openCount;
  *openContext = reinterpret_cast<DmContext>(slot);
  return 0;
}

DmStatus close(DmContext openContext) {
  auto* slot = reinterpret_cast<ControlSlot*>(openContext);
  // The count test keeps a surplus close from wrapping the unsigned counter below 0.
  if (!slot || !instanceOf(reinterpret_cast<DmContext>(slot->instance)) || slot->openCount == 0) {
    return DDNTHW_E_CLOSE;
  }
  --slot->openCount;
  return 0;
}

// Only the display control takes a write, and its data is a 32-bit sub-code. The length is checked
// before the control, so a wrong length answers DDNTHW_E_BAD whatever the control.
DmStatus writeControl(const ControlSlot* slot, const void* in, uint32_t inLength) {
  if (!in || inLength != 4) return DDNTHW_E_BAD;
  if (slot->index != DDNTHW_CTL_DISPLAY) return DDNTHW_E_UNSUPPORTED;
  uint32_t subCode;
  // Copied as bytes because the caller's buffer need not be aligned for a 32-bit value.
  std::memcpy(&subCode, in, 4);
  return ddnthwDisplay(subCode);
}

DmStatus readControl(const ControlSlot* slot, void* out, uint32_t outLength, uint32_t* count) {
  if (!out || outLength != 4) return DDNTHW_E_BAD;
  if (count) *count = 4;
  uint32_t value = 0;
  if (!ddnthwControlValue(slot->index, &value)) return DDNTHW_E_UNSUPPORTED;
  std::memcpy(out, &value, 4);
  return 0;
}

// Pairs the function with the argument meant for it: 0 lets resetFunction choose the message type
// when it is called, 4 fixes it now.
DmStatus handOutReset(void* out, uint32_t outLength, uint32_t argument) {
  if (!out || outLength != sizeof(DdNtHwResetOut)) return DDNTHW_E_BAD;
  DdNtHwResetOut reset{resetFunction, argument};
  std::memcpy(out, &reset, sizeof reset);
  return 0;
}

DmStatus volumeSerial(const ControlSlot* slot, void* out, uint32_t outLength) {
  if (!out || outLength != sizeof(DdNtHwSerialOut)) return DDNTHW_E_BAD;
  if (slot->index != DDNTHW_CTL_CF1) return DDNTHW_E_UNSUPPORTED;
  DdNtHwSerialOut request;
  // out is input here: it carries the caller's text pointer and length. The service gets that text
  // buffer, and the structure itself is not written back.
  std::memcpy(&request, out, sizeof request);
  const DdNtHwSystemOps& ops = ddnthwOps();
  if (!request.text || request.length == 0 || !ops.volumeSerial) return DDNTHW_E_SERIAL;
  return ops.volumeSerial(0, request.text, request.length) == 0 ? 0 : DDNTHW_E_SERIAL;
}

DmStatus ioctl(DmContext openContext, uint32_t code, const void* in, uint32_t inLength, void* out,
               uint32_t outLength, uint32_t* count) {
  if (count) *count = 0;
  auto* slot = reinterpret_cast<ControlSlot*>(openContext);
  if (!slot || !instanceOf(reinterpret_cast<DmContext>(slot->instance)) || slot->openCount == 0) {
    return DDNTHW_E_BAD;
  }
  switch (code) {
    case DDNTHW_IOCTL_WRITE: return writeControl(slot, in, inLength);
    case DDNTHW_IOCTL_READ: return readControl(slot, out, outLength, count);
    // A known code that no control supports, kept apart from unknown codes, which answer
    // DDNTHW_E_CODE.
    case DDNTHW_IOCTL_TEXT: return DDNTHW_E_UNSUPPORTED;
    case DDNTHW_IOCTL_RESET_FN: return handOutReset(out, outLength, 0);
    case DDNTHW_IOCTL_SERIAL: return volumeSerial(slot, out, outLength);
    case DDNTHW_IOCTL_RESET_FN4: return handOutReset(out, outLength, 4);
    default: return DDNTHW_E_CODE;
  }
}

// Controls carry no data stream: read and write exist and move nothing.
DmStatus read(DmContext, void*, uint32_t, uint32_t* count) {
  if (count) *count = 0;
  return 0;
}

DmStatus write(DmContext, const void*, uint32_t, uint32_t* count) {
  if (count) *count = 0;
  return 0;
}

// Filled by position, so the order must match the members of DmDriverFunctions.
constexpr DmDriverFunctions kFunctions = {init, deinit, shutdown, open, close, read, write, ioctl};

}  // namespace

extern "C" const DmDriverFunctions* DdNtHwDriverFunctions(void) { return &kFunctions; }
