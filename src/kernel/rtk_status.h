#pragma once
// Status codes of the kernel layer. Every Rtk operation answers a 16-bit
// unsigned status, 0 for success; identifier checks are shared by all kinds.
#include <stdint.h>

typedef uint16_t RtkStatus;

enum {
  RTK_OK = 0,
  RTK_E_IDENT_UNKNOWN = 25000,    // no active object with this identifier
  RTK_E_NAME_UNKNOWN = 25001,     // name unknown, or iteration start not valid
  RTK_E_WRONG_TYPE = 25002,       // identifier names an object of another type
  RTK_E_NO_RESOURCE = 25003,      // no free object record / host resource refused
  RTK_E_NAME_IN_USE = 25004,      // name already used by another object
  RTK_E_SEM_CREATE = 25040,       // semaphore not creatable
  RTK_E_SEM_OVERFLOW = 25042,     // release above the maximum count
  RTK_E_POOL_CREATE = 25201,      // the object pool could not be created
  RTK_E_TIMEOUT = 25204,          // wait timed out
  RTK_E_CS_NULL_OUTPUT = 25250,   // null output for a critical section
};
