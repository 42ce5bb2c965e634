#pragma once
// State shared by the files of the task-class layer.
#include <atomic>

#include "cyclicsystem/tc.h"

struct TcRing {
  RtkIdent lock;  // "KoTcCS"
  TcRecord* first;
  TcRecord* last;
  uint32_t count;
};
extern TcRing g_tcRing;
extern TcExtensionOps g_tcExt;

// One entry per class number 0-9: the scheduler's release request and the
// semaphore "KoSynSem#<n>" the cyclic task releases when its cycle ended.
struct TcSyncEntry {
  std::atomic<uint32_t> flag;
  RtkIdent sem;
  std::atomic<TcRecord*> tc;
};
constexpr uint32_t kTcSyncEntries = 10;
extern TcSyncEntry g_tcSync[kTcSyncEntries];

// Reads the class's keys, checks them and makes its semaphores, cyclic
// task and notification: 0, 5001 (checks, with logbook entries) or 27352.
int32_t tcConfigure(TcRecord* record);
// Only the registry part and the checks, without any resource.
int32_t tcReadConfig(TcRecord* record);

void tcSyncAttach(TcRecord* record);
void tcCycleEntry(void* record);
uint8_t tcNotifyStart(void* record);
uint8_t tcNotifyCheck(void* record);
uint8_t tcNotifyOutput(void* record);

void tcRingAppend(TcRecord* record);
void tcRingUnlink(TcRecord* record);

// Lets the runtime events of the kernel reach the task-class events.
void tcInstallKoEventBranch();

// Called by the cyclic task after its program walk, inside the chain lock.
void cypReapPending(TcRecord* record);
