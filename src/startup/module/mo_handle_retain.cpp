// Retention slots: data the program installation carries across the
// replacement of a module.
#include "startup/module/mo_handle_int.h"

namespace {

bool setSlot(MoHandle* handle, int slot, void* address) {
  if (!moValidate(handle, true)) return false;
  handle->retain[slot].address = address;
  // The flag is set for a null address too, so it records that the slot was filled, not that it
  // holds data.
  handle->retain[slot].set = 1;
  return true;
}

// Hands the address over once: a second call answers null. The set flag stays, so moHasRetainData
// remains true until moClearRetainSlots.
void* takeSlot(MoHandle* handle, int slot) {
  if (!moValidate(handle, true)) return nullptr;
  void* address = handle->retain[slot].address;
  handle->retain[slot].address = nullptr;
  return address;
}

}  // namespace

extern "C" {

bool moSetRetainSlot0(MoHandle* handle, void* address) { return setSlot(handle, 0, address); }
bool moSetRetainSlot1(MoHandle* handle, void* address) { return setSlot(handle, 1, address); }
void* moTakeRetainSlot0(MoHandle* handle) { return takeSlot(handle, 0); }
void* moTakeRetainSlot1(MoHandle* handle) { return takeSlot(handle, 1); }

void moClearRetainSlots(MoHandle* handle) {
  if (!moValidate(handle, true)) return;
  // Only forgets the addresses; whoever still needs the data must take it first.
  handle->retain[0] = MoRetainSlot{};
  handle->retain[1] = MoRetainSlot{};
}

bool moHasRetainData(MoHandle* handle) {
  return moValidate(handle, true) && (handle->retain[0].set || handle->retain[1].set);
}

}  // extern "C"
