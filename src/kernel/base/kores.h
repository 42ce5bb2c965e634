#pragma once
// Resource partitions: the process-wide heap partition and the process-wide
// shared string partition. Callers pass a partition name ("COMM", a
// driver's or a registry's own), but there is one partition of each kind
// and the name selects nothing.
//
// Both are made on first use, under a creation lock of their own so that two
// first users cannot make two partitions. The heap partition takes no lock
// (the C heap locks itself). The shared string partition lives in a fast
// partition of 256 KiB over kernel memory, which grows by further chunks
// when an allocation does not fit; it has its own critical section, taken
// before the memory partition's. Neither is ever destroyed.
#include <stdint.h>

#include "kernel/base/komempart.h"
#include "kernel/base/kostrpart.h"

#ifdef __cplusplus
extern "C" {
#endif

// Null when the partition cannot be made (a later call tries again).
komempart* koresGetMemPart(const char* name);
void koresReleaseMemPart(const char* name, komempart* part);
// Null when any step of the creation fails; a later call retries only the
// steps still missing.
kostrpart* koresGetStrPart(const char* name);
void koresReleaseStrPart(const char* name, kostrpart* part);

// Growth of the shared string memory, for inspection only: how many chunks
// were melted in and their total size in bytes.
uint32_t koresStrPartGrowCount(void);
uint32_t koresStrPartGrownBytes(void);

#ifdef __cplusplus
}
#endif
