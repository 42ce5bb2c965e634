#pragma once
// A family of functions attached at run time: the runtime's own copy of the
// component's table and the family's guard. The guard is made by the first
// attach; before it, every stub answers its default without creating one.
//
// A component's table (what attach reads):
//   offset        size   meaning
//   0             4      number of entries the component supplies
//   then          4 n    entries on i386 (null = empty)
// Fewer entries than the family has leave the rest empty; more are ignored.
#include <stdint.h>

#include <atomic>
#include <mutex>

#include "opcua/winplatform/delegate_entry.h"
#include "opcua/winplatform/delegate_guard.h"

struct DelegateFamily {
  const char* name;        // the family's name in the event log
  uint32_t count;          // entries of the family
  DelegateEntry* entries;  // the runtime's copy, `count` entries
  std::atomic<DelegateGuard*> guard;
  std::mutex attachLock;   // one attach or detach of the family at a time
};

// Copies min(givenCount, family count) entries of `given` and empties the
// rest, after every call in progress has left. False (the previous table
// stays) when the guard cannot be made or shut.
bool delegateFamilyAttach(DelegateFamily* family, uint32_t givenCount, const DelegateEntry* given);
// Attaches an empty table: stubs answer their empty-entry defaults.
bool delegateFamilyDetach(DelegateFamily* family);

// One stub call: holds the family's guard for the call's duration.
class DelegateCall {
 public:
  explicit DelegateCall(DelegateFamily& family)
      : family_(family), guard_(family.guard.load(std::memory_order_acquire)), admitted_(delegateGuardEnter(guard_)) {}
  ~DelegateCall() {
    if (admitted_) delegateGuardLeave(guard_);
  }
  DelegateCall(const DelegateCall&) = delete;
  DelegateCall& operator=(const DelegateCall&) = delete;

  bool admitted() const { return admitted_; }
  // The entry `index` as its function type; null when refused or empty.
  template <typename Fn>
  Fn entry(uint32_t index) const {
    return admitted_ && index < family_.count ? reinterpret_cast<Fn>(family_.entries[index]) : nullptr;
  }

 private:
  DelegateFamily& family_;
  DelegateGuard* guard_;
  bool admitted_;
};
