#pragma once
// Host task threads: the threads under kernel tasks, with the thread
// control the kernel needs and POSIX does not offer directly.
//
// Promises:
// - A thread is created suspended (suspend count 1) and runs its entry only
//   after a resume takes the count to 0. Its host name (first 15 bytes of
//   the task name) and thread id are set before hostTaskCreate returns.
// - Suspend and resume keep a count like the Windows calls they stand in
//   for and answer the count before the call (-1 on failure). Suspending
//   another thread returns once that thread has stopped; it stops wherever
//   it is, holding whatever it holds. A suspended thread is parked in a
//   handler of the signal hostTaskSignal() on its own semaphore; the
//   blocking calls it interrupted (semaphore waits, sleeps) resume or
//   restart afterwards, as the host layer's waits loop on EINTR.
// - Priorities are best effort: levels map onto nice values under the
//   normal scheduler (never a real-time policy, so a busy task cannot
//   starve the host). When the host refuses a level, creation and the
//   setter still succeed; the refusal is written to stderr once.
// - Stacks are never smaller than kHostTaskMinStackBytes, because task code
//   written for Windows relies on its 1 MiB thread reservation.
#include <cstdint>

#include "host/host_thread.h"

struct HostTask;
using HostTaskEntry = void (*)(void* argument);

// The thread priority levels of the host the runtime was written for.
enum class HostPriority { Idle, Lowest, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };

inline constexpr uint32_t kHostTaskMinStackBytes = 1024 * 1024;

// A new suspended thread that will run entry(argument), or null when the
// host refuses a thread.
HostTask* hostTaskCreate(const char* name, uint32_t stackBytes, HostTaskEntry entry, void* argument);

HostThreadId hostTaskThreadId(const HostTask* task);
// The host task running the calling thread, or null on other threads.
HostTask* hostTaskCurrent();

// Both answer the suspend count before the call, or -1 when the thread
// has ended or was retired. Resume at count 0 changes nothing.
int hostTaskSuspend(HostTask* task);
int hostTaskResume(HostTask* task);

void hostTaskSetPriority(HostTask* task, HostPriority priority);

// Gives up another thread for good: when this returns, the thread has ended
// or is parked and never runs again (it keeps its stack and whatever locks
// it holds). `task` must not be used afterwards.
void hostTaskRetire(HostTask* task);

// Ends the calling host task's thread; its stack unwinds (destructors run).
[[noreturn]] void hostTaskExitCurrent();

void hostTaskYield();

// The signal that parks suspended threads; other code must not use it.
int hostTaskSignal();
