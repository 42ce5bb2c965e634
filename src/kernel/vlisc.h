#pragma once
// Host services for code modules and drivers: named events, named shared
// memory and an atomic compare-and-exchange, reached through a
// process-wide table that the target services fill at boot
// (vlisc_host.h). Callers never see the host.
//
// Before the boot filled a group, its entry points answer their failure
// value (null, false, -1, 0) instead of calling through an empty slot.
// The table is written once during the boot by one task and only read
// afterwards.
#include <stdbool.h>
#include <stdint.h>

typedef void* VliscHandle;

typedef struct VliscShmOps {
  const char* (*fixedName)(void);
  VliscHandle (*openByName)(const char* name);
  int32_t (*size)(VliscHandle shm);
  void* (*address)(VliscHandle shm);
  void (*close)(VliscHandle shm);
} VliscShmOps;

typedef struct VliscEventOps {
  VliscHandle (*create)(const char* name);
  VliscHandle (*open)(const char* name);
  bool (*trigger)(VliscHandle event);
  bool (*wait)(VliscHandle event, uint32_t milliseconds);
  void (*close)(VliscHandle event);
} VliscEventOps;

typedef uint32_t (*VliscCompareExchangeFn)(uint32_t newValue, uint32_t expected, volatile uint32_t* address);

// Milliseconds of vliscEventWait that mean no limit.
#define VLISC_WAIT_FOREVER 0xFFFFFFFFu

#ifdef __cplusplus
extern "C" {
#endif

// Copy the table (null empties the group).
void vliscSetShmOps(const VliscShmOps* ops);
void vliscSetEventOps(const VliscEventOps* ops);
void vliscSetCompareExchange(VliscCompareExchangeFn fn);

VliscHandle vliscShmOpen(void);
VliscHandle vliscShmOpenByName(const char* name);
void* vliscShmGetAddress(VliscHandle shm);
int32_t vliscShmGetSize(VliscHandle shm);
void vliscShmClose(VliscHandle shm);

// Null also when an event of that name exists already.
VliscHandle vliscEventCreate(const char* name);
VliscHandle vliscEventOpen(const char* name);
bool vliscEventTrigger(VliscHandle event);
// True when signalled within the time.
bool vliscEventWait(VliscHandle event, uint32_t milliseconds);
void vliscEventClose(VliscHandle event);

// Stores newValue at address when it holds expected; answers the old value.
uint32_t vliscInterlockedCompareExchange(uint32_t newValue, uint32_t expected, volatile uint32_t* address);

#ifdef __cplusplus
}
#endif
