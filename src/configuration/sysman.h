#pragma once
// System management: the task "SysMan" calls a small table of registered
// service callbacks every 10 ms (drivers put their periodic housekeeping
// there) and, once start-up has finished, checks the module images in
// memory block by block.
//
// The table holds at most SYSMAN_MAX_ENTRIES entries, kept in descending
// order of priority (equal priorities in the order they were added); it
// is a fixed array, nothing allocates. Any task may add or remove entries:
// the table is guarded by the kernel critical section "$CSSySysm", and a
// busy mark keeps two adds or removes from interleaving. Callbacks are
// called without the lock, so a callback may add or remove entries; a
// pass never calls an entry removed before its turn.
#include <stdint.h>

#define SYSMAN_MAX_ENTRIES 12

// sysmanService commands: the upper 16 bits select, the lower 16 qualify.
#define SYSMAN_CMD_INIT 0xFFFFFFFFu      // upper half 0xFFFF
#define SYSMAN_CMD_ADD 0x00000001u
#define SYSMAN_CMD_REMOVE 0x80000001u
#define SYSMAN_CMD_CALL_ALL 0x01000001u  // upper half 0x0100

enum {
  SYSMAN_E_LOCK = 3120,       // creating "$CSSySysm" failed
  SYSMAN_E_COMMAND = 3121,    // command not recognised
  SYSMAN_E_NOT_FOUND = 3122,  // remove: no such entry
  SYSMAN_E_DUPLICATE = 3123,  // add: the same entry is already registered
  SYSMAN_E_FULL = 3124,       // add: the table is full
  SYSMAN_E_BUSY = 3125,       // another add or remove is in progress
};

typedef void (*SysManCallback)(uint32_t argument);

#ifdef __cplusplus
extern "C" {
#endif

// Initialises the table and creates the task "SysMan" (priority from
// GetObjectPriority). 0, the init error or the kernel's status.
uint16_t SysManInit(void);
// Add and remove match an entry by priority, callback and argument. 0 or
// an error above; a kernel lock failure is answered as the kernel's
// status (also before init).
uint16_t sysmanService(uint32_t command, uint8_t priority, SysManCallback callback, uint32_t argument);

#ifdef __cplusplus
}
#endif
