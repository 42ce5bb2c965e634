#pragma once
// Host mutex: recursive, owned by the locking thread. The owner may lock it
// again and must unlock it as often. Lock blocks without limit; no error is
// reported for correct use (a broken invariant aborts).
struct HostMutex;

// A new unlocked recursive mutex, or null when the host has no resources.
HostMutex* hostMutexCreate();
void hostMutexDestroy(HostMutex* m);
void hostMutexLock(HostMutex* m);
// True when the lock was taken without waiting.
bool hostMutexTryLock(HostMutex* m);
void hostMutexUnlock(HostMutex* m);

// Scoped holder for C++ callers.
class HostMutexGuard {
 public:
  explicit HostMutexGuard(HostMutex* m) : m_(m) { hostMutexLock(m_); }
  ~HostMutexGuard() { hostMutexUnlock(m_); }
  HostMutexGuard(const HostMutexGuard&) = delete;
  HostMutexGuard& operator=(const HostMutexGuard&) = delete;

 private:
  HostMutex* m_;
};
