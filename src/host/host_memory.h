#pragma once
// Host memory figures for the kernel's memory queries. Reads the host's
// process and system counters (on Linux /proc/self/statm and
// /proc/meminfo); nothing blocks beyond reading those files. False when
// the host does not answer, and the outputs are then left alone.
#include <cstdint>

// The process's resident set (its working set) and the physical memory
// the host could still hand out without swapping, in bytes.
bool hostMemoryStatus(uint64_t* workingSetBytes, uint64_t* availableBytes);

// The host's installed physical memory in kilobytes.
bool hostInstalledMemoryKb(uint64_t* kilobytes);
