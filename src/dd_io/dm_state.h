#pragma once
// The device manager's own state, shared by its files only: the three
// record pools, the name partition, the lock and the observer list.
#include <stdint.h>

#include "dd_io/dm_records.h"
#include "kernel/base/doa.h"
#include "kernel/base/koobs.h"
#include "kernel/base/kostrpart.h"
#include "kernel/rtk_object.h"

struct DmState {
  doaPool* drivers = nullptr;
  doaPool* instances = nullptr;
  doaPool* opens = nullptr;
  kostrpart* names = nullptr;
  RtkIdent lock = 0;          // "DmCSDevAdmin"
  RtkIdent observerLock = 0;
  koobsObservable* observers = nullptr;
};

extern DmState dmState;

// Holds "DmCSDevAdmin" for a scope. `held` is false when the lock could not
// be taken (before DmInit); callers then answer their refusal status.
class DmLock {
 public:
  DmLock();
  ~DmLock();
  DmLock(const DmLock&) = delete;
  DmLock& operator=(const DmLock&) = delete;
  bool held() const { return held_; }

 private:
  bool held_;
};

inline constexpr uint32_t kDmPoolMask = 0x3FFFFFFFu;

inline DmHandle dmMakeHandle(uint32_t kind, doaHandle poolHandle) { return kind | poolHandle; }
inline doaHandle dmPoolHandle(DmHandle handle) { return handle & kDmPoolMask; }

// Records are active from a finished creation to the start of their
// removal; a reserved record (being created or removed) is allocated only.
// Under the lock: the driver or instance of that name, active or reserved
// (`activeOnly` false) or active only; null when none.
DmDriverRecord* dmFindDriver(const char* name);
DmInstanceRecord* dmFindInstance(const char* name, bool activeOnly);

// The observer list and its lock, made by DmInit; false when one of them
// cannot be made (nothing is left behind).
bool dmObserversCreate();
void dmObserversDestroy();
// Tells the observers that `deviceName` was initialised.
void dmNotifyObservers(const char* deviceName);
