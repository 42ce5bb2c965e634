#pragma once
// State of the module handle system, shared by its files only.
#include <stdint.h>

#include "kernel/base/doa.h"
#include "kernel/base/kortree.h"
#include "kernel/base/kostrpart.h"
#include "kernel/rtk_object.h"
#include "startup/module/mo_handle.h"

struct MoHandleState {
  doaPool* pool;
  kortree names;  // guarded by csNames
  RtkIdent csNames;
  kostrpart* strings;
  bool ready;
};

extern MoHandleState g_mo;

// The pool handle of `handle` when it is an element of the pool in one of
// the accepted states (DOA_ACTIVE, plus DOA_ALLOCATED with `allocated`),
// else 0. Never reads through a pointer that is not an element.
doaHandle moValidate(MoHandle* handle, bool allocated);
// Takes a use reference: the handle must be active and, with
// `refuseRemoving`, not being removed.
bool moAttachChecked(MoHandle* handle, bool refuseRemoving);

// Holds a use reference for a scope, taken without the removing check.
class MoRef {
 public:
  explicit MoRef(MoHandle* handle, bool refuseRemoving = false)
      : handle_(handle), held_(moAttachChecked(handle, refuseRemoving)) {}
  ~MoRef() {
    if (held_) moDetach(handle_);
  }
  MoRef(const MoRef&) = delete;
  MoRef& operator=(const MoRef&) = delete;
  explicit operator bool() const { return held_; }

 private:
  MoHandle* handle_;
  bool held_;
};

// Gives the NV block layer "NmiCritSec" and the module checksum test.
void moInstallNvHooks();
