#pragma once
// The disk script queue: hooks that are asked before and told after a
// partition is formatted (kind 1) or a disk partitioned (kind 0). Users
// such as the program start (keeping a file across a format of the system
// partition) and the software transfer add them; the disk layer (fdisk.h)
// runs them.
//
// The list and its lock (a kernel critical section) are made once by
// diskScriptQueueInit; hooks are called in registration order with the
// lock held, so a hook must not add hooks from another task and wait for
// it. Hooks stay until fdiskShutdown frees the queue.
#include <stdbool.h>
#include <stdint.h>

enum { FDISK_HOOK_PARTITION = 0, FDISK_HOOK_FORMAT = 1 };

// What a hook is asked about: for a format the partition path, for a
// partitioning the disk number.
typedef struct FdiskHookRequest {
  int32_t kind;
  const char* path;
  int32_t disk;
} FdiskHookRequest;

// True to approve the operation.
typedef bool (*FdiskHookCheckFn)(void* user, const FdiskHookRequest* request);
// Told the outcome: for a format 1 on success, 0 on failure; for a
// partitioning the disk layer's status.
typedef void (*FdiskHookExecuteFn)(void* user, const FdiskHookRequest* request, int32_t result);

#ifdef __cplusplus
extern "C" {
#endif

// Creates the list and its lock once; true when ready.
bool diskScriptQueueInit(void);
// Add a format hook / a partition hook. A null check approves, a null
// execute does nothing. False when the queue was not created or memory
// is short.
bool diskScriptQueueRun(FdiskHookCheckFn check, FdiskHookExecuteFn execute, void* user);
bool fdiskAddPartitionHook(FdiskHookCheckFn check, FdiskHookExecuteFn execute, void* user);

// AND of every hook's answer (true without hooks or without a queue).
bool fdiskFormatHooksCheck(const char* path);
void fdiskFormatHooksExecute(const char* path, bool success);
bool fdiskPartitionHooksCheck(int32_t disk);
void fdiskPartitionHooksExecute(int32_t disk, int32_t result);

// The path of a format request (null for a partition request); the disk
// of a partition request (-1 for a format request).
const char* fdiskScriptGetData(const FdiskHookRequest* request);
int32_t fdiskHookRequestDisk(const FdiskHookRequest* request);

// False when there is no queue.
bool diskScriptQueueLock(void);
void diskScriptQueueUnlock(void);
// Deletes the lock; the queue is gone afterwards (diskScriptQueueInit
// makes a new one).
void diskScriptQueueFree(void);

#ifdef __cplusplus
}
#endif
