#pragma once
// Named kernel critical sections made on first use, for base-library
// facilities that have no init step of their own. Safe when several tasks
// get there first at once: the first makes the section, the others wait
// for it and take the same one.
#include <atomic>

#include "kernel/rtk_object.h"

// The identifier of the section `name`, made when `slot` is still 0; 0
// when the kernel cannot make one (not up, out of objects). A failure is
// not remembered: the next call tries again.
RtkIdent koLazyCriticalSection(std::atomic<RtkIdent>* slot, const char* name);
