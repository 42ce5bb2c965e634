#pragma once
// Host threads: identity of the calling thread. The kernel records it in
// each task so that the exception layer and debugger can map a host thread
// back to its task.
#include <cstdint>

using HostThreadId = uint32_t;

// The kernel's id of the calling thread (as /proc and debuggers show it).
HostThreadId hostCurrentThreadId();
