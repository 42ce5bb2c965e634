/*
 * Asks the kernel for the thread id once per thread and caches it.
 */
#include "host/host_thread.h"

#include <sys/syscall.h>
#include <unistd.h>

HostThreadId hostCurrentThreadId() {
  thread_local HostThreadId id = static_cast<HostThreadId>(syscall(SYS_gettid));
  return id;
}
