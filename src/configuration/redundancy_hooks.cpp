/*
 * Sends each redundancy call to a function kept in one array of untyped pointers indexed by slot
 * number. rSetHook and rClearHook change the array, and the forwarders fetch their pointer through
 * hook, which gives it back its real type. The channel calls do more than forward: rOpen, rRead
 * and rWrite turn a success code plus a by-reference result into one return value and consult the
 * partner link, each at a different point.
 */
#include "configuration/redundancy_hooks.h"

namespace {

// Zeroed at load, so all slots start empty. The element type is only a container: a pointer must
// be cast back to its function's own type before it is called.
RHookFunction g_hooks[R_HOOK_SLOTS];

// The slot's function as the type it was stored as; null when empty.
template <typename Function>
Function hook(uint32_t slot) {
  // The cast keeps a null pointer null, so callers can test the result. The slot is not
  // range-checked here, and calling through a type that differs from the stored function's is
  // undefined, so slot and Function must be changed together.
  return reinterpret_cast<Function>(g_hooks[slot]);
}

// Asks the slot afresh on every call and keeps no state. The decltype only names the signature of
// rLinkConnected, it does not call it; an empty slot counts as no link.
bool linkConnected() {
  auto f = hook<decltype(&rLinkConnected)>(R_HOOK_LINK_CONNECTED);
  return f && f();
}

}  // namespace

extern "C" {

// Slot 75 is the last one accepted; 76 answers false. A function already in the slot is replaced
// without notice, and a null function empties the slot yet still answers true. The signature
// cannot be checked here, because the caller has cast it away.
bool rSetHook(uint32_t slot, RHookFunction function) {
  if (slot >= R_HOOK_SLOTS) return false;
  g_hooks[slot] = function;
  return true;
}

// Only later calls see the empty slot: a forwarder that has already loaded the pointer still calls
// it, so the function must stay loaded until such calls have returned.
void rClearHook(uint32_t slot) {
  if (slot < R_HOOK_SLOTS) g_hooks[slot] = nullptr;
}

// The slot's type is taken from this forwarder's own declaration. Changing that signature also
// changes what the plugged-in function must look like, and the compiler will not report a function
// that no longer fits.
uint32_t rProject(void) {
  auto f = hook<decltype(&rProject)>(R_HOOK_PROJECT);
  return f ? f() : 0;
}

uint16_t rVerify(void) {
  auto f = hook<decltype(&rVerify)>(R_HOOK_VERIFY);
  return f ? f() : R_E_NOT_AVAILABLE;
}

bool rLinkConnected(void) { return linkConnected(); }

uint32_t rGetSwitchoverLevel(void) {
  auto f = hook<decltype(&rGetSwitchoverLevel)>(R_HOOK_SWITCHOVER_LEVEL);
  return f ? f() : 0;
}

uint16_t rSwitchOver(uint8_t a, uint8_t b) {
  auto f = hook<decltype(&rSwitchOver)>(R_HOOK_SWITCH_OVER);
  return f ? f(a, b) : R_E_NOT_AVAILABLE;
}

uint16_t rSetLinkError(uint8_t code, const char* component, uint32_t flag) {
  auto f = hook<decltype(&rSetLinkError)>(R_HOOK_SET_LINK_ERROR);
  return f ? f(code, component, flag) : R_E_NOT_AVAILABLE;
}

uint16_t rClearLinkError(uint32_t value) {
  auto f = hook<decltype(&rClearLinkError)>(R_HOOK_CLEAR_LINK_ERROR);
  return f ? f(value) : R_E_NOT_AVAILABLE;
}

uint16_t rTriggerRPA(uint8_t value) {
  auto f = hook<decltype(&rTriggerRPA)>(R_HOOK_TRIGGER_RPA);
  return f ? f(value) : R_E_NOT_AVAILABLE;
}

uint32_t rGetRRADStatus(void) {
  auto f = hook<decltype(&rGetRRADStatus)>(R_HOOK_RRAD_STATUS);
  return f ? f() : 0;
}

uint32_t rGetRRADMapping(void) {
  auto f = hook<decltype(&rGetRRADMapping)>(R_HOOK_RRAD_MAPPING);
  return f ? f() : 0;
}

void rGetRRADMissingData(void* record) {
  if (auto f = hook<decltype(&rGetRRADMissingData)>(R_HOOK_RRAD_MISSING_DATA)) f(record);
}

void rGetRRADTimeReserve(void* record) {
  if (auto f = hook<decltype(&rGetRRADTimeReserve)>(R_HOOK_RRAD_TIME_RESERVE)) f(record);
}

uint8_t rGetCpuState(void) {
  auto f = hook<decltype(&rGetCpuState)>(R_HOOK_CPU_STATE);
  return f ? f() : 0;
}

// Reads the state slot directly, so the type comes from rGetCpuState and not from this function. A
// state of 254 gives false, and so does an empty slot.
bool rCpuActive(void) {
  auto f = hook<decltype(&rGetCpuState)>(R_HOOK_CPU_STATE);
  return f && f() == 255;
}

uint32_t rGetCpuModeSwitch(void) {
  auto f = hook<decltype(&rGetCpuModeSwitch)>(R_HOOK_CPU_MODE_SWITCH);
  return f ? f() : 0;
}

uint32_t rGetPartnerState(void) {
  auto f = hook<decltype(&rGetPartnerState)>(R_HOOK_PARTNER_STATE);
  return f ? f() : 0;
}

uint32_t rGetPartnerModeSwitch(void) {
  auto f = hook<decltype(&rGetPartnerModeSwitch)>(R_HOOK_PARTNER_MODE_SWITCH);
  return f ? f() : 0;
}

void* rGetStateInfo(uint32_t selector) {
  auto f = hook<decltype(&rGetStateInfo)>(R_HOOK_STATE_INFO);
  return f ? f(selector) : nullptr;
}

void* rGetLocalInfo(void) {
  auto f = hook<decltype(&rGetLocalInfo)>(R_HOOK_LOCAL_INFO);
  return f ? f() : nullptr;
}

bool rGetCpuStatusFlag(void) {
  auto f = hook<decltype(&rGetCpuStatusFlag)>(R_HOOK_CPU_STATUS_FLAG);
  return f ? f() : false;
}

uint16_t rLNSetForceValue(void* linkNode, uint32_t a, uint32_t b) {
  auto f = hook<decltype(&rLNSetForceValue)>(R_HOOK_LN_SET_FORCE_VALUE);
  return f ? f(linkNode, a, b) : R_E_NOT_AVAILABLE;
}

uint16_t rLNSetForcing(void* linkNode, uint8_t on) {
  auto f = hook<decltype(&rLNSetForcing)>(R_HOOK_LN_SET_FORCING);
  return f ? f(linkNode, on) : R_E_NOT_AVAILABLE;
}

void rLNGlobalForceOff(void) {
  if (auto f = hook<decltype(&rLNGlobalForceOff)>(R_HOOK_LN_GLOBAL_FORCE_OFF)) f();
}

uint16_t cypSuspendHook(void* cyclicProgram) {
  auto f = hook<decltype(&cypSuspendHook)>(R_HOOK_CYP_SUSPEND);
  return f ? f(cyclicProgram) : R_E_NOT_AVAILABLE;
}

uint16_t cypResumeHook(const char* cyclicProgramName) {
  auto f = hook<decltype(&cypResumeHook)>(R_HOOK_CYP_RESUME);
  return f ? f(cyclicProgramName) : R_E_NOT_AVAILABLE;
}

uint16_t rRegisterNotify(RNotifyCallback callback, void* argument, void* context) {
  auto f = hook<decltype(&rRegisterNotify)>(R_HOOK_REGISTER_NOTIFY);
  return f ? f(callback, argument, context) : R_E_NOT_AVAILABLE;
}

uint16_t rUnregisterNotify(void* registration) {
  auto f = hook<decltype(&rUnregisterNotify)>(R_HOOK_UNREGISTER_NOTIFY);
  return f ? f(registration) : R_E_NOT_AVAILABLE;
}

bool rTcTaskInstall(void* taskClassArguments) {
  auto f = hook<decltype(&rTcTaskInstall)>(R_HOOK_TC_TASK_INSTALL);
  return f ? f(taskClassArguments) : false;
}

void rTcTaskRemove(void* taskClass) {
  if (auto f = hook<decltype(&rTcTaskRemove)>(R_HOOK_TC_TASK_REMOVE)) f(taskClass);
}

uint16_t rIsKoConfDuplicated(void* module) {
  auto f = hook<decltype(&rIsKoConfDuplicated)>(R_HOOK_KOCONF_DUPLICATED);
  return f ? f(module) : R_E_NOT_AVAILABLE;
}

uint16_t rUninstallNotify(void* module) {
  auto f = hook<decltype(&rUninstallNotify)>(R_HOOK_UNINSTALL_NOTIFY);
  return f ? f(module) : R_E_NOT_AVAILABLE;
}

uint16_t rReadPartnerInfo(uint32_t itemId, const char* name, void* buffer, uint32_t size) {
  auto f = hook<decltype(&rReadPartnerInfo)>(R_HOOK_READ_PARTNER_INFO);
  return f ? f(itemId, name, buffer, size) : R_E_NOT_AVAILABLE;
}

uint16_t rReadPartnerInfoSize(uint32_t itemId, uint32_t* size) {
  auto f = hook<decltype(&rReadPartnerInfoSize)>(R_HOOK_READ_PARTNER_INFO_SIZE);
  return f ? f(itemId, size) : R_E_NOT_AVAILABLE;
}

// Has its own slot, independent of rTcTaskInstall: filling one does not serve the other.
bool rTcTaskInstall2(void* taskClassArguments) {
  auto f = hook<decltype(&rTcTaskInstall2)>(R_HOOK_TC_TASK_INSTALL2);
  return f ? f(taskClassArguments) : false;
}

void rTcTaskRemove2(void* taskClass) {
  if (auto f = hook<decltype(&rTcTaskRemove2)>(R_HOOK_TC_TASK_REMOVE2)) f(taskClass);
}

// The link is checked first, so the open function is not called while the link is down. Only an
// answer of exactly 1 counts as success. The channel is preset to 0, so a function that reports
// success without storing a channel still yields 0.
uint32_t rOpen(const char* name, uint32_t a, uint32_t b, uint32_t c) {
  if (!linkConnected()) return 0;
  auto f = hook<RChannelOpenHook>(R_HOOK_OPEN);
  uint32_t channel = 0;
  return f && f(name, a, b, c, &channel) == 1 ? channel : 0;
}

// Does not ask for the link, so a channel can still be handed to the close function after the link
// has dropped.
void rClose(uint32_t channel) {
  if (auto f = hook<decltype(&rClose)>(R_HOOK_CLOSE)) f(channel);
}

// A read or write that did not happen answers -1: reporting the caller's
// size would tell it that bytes were moved when none were.
int32_t rRead(uint32_t channel, void* buffer, int32_t size) {
  // Unlike rOpen and rWrite, the read function is tried without asking for the link first. With a
  // size of 100, a function that sets 40 and answers 1 gives 40; if it answers 0, the 40 is
  // dropped and the result is -1.
  if (auto f = hook<RChannelReadHook>(R_HOOK_READ)) {
    int32_t moved = size;
    if (f(channel, buffer, &moved) == 1) return moved;
  }
  // Reached when the slot is empty or the read failed. The link is asked only for a size of 0,
  // since any other size gives -1 regardless.
  return size == 0 && linkConnected() ? 0 : -1;
}

// The link test comes before everything else, so even a size of 0 gives -1 while the link is down.
// There is no special case for 0 as in rRead: with the link up and the slot empty, it is -1 too.
// The size goes in through a local copy, which becomes the result only when the function answers
// 1.
int32_t rWrite(uint32_t channel, const void* buffer, int32_t size) {
  if (!linkConnected()) return -1;
  auto f = hook<RChannelWriteHook>(R_HOOK_WRITE);
  int32_t moved = size;
  return f && f(channel, buffer, &moved) == 1 ? moved : -1;
}

}  // extern "C"
