#pragma once
// Host thread-local slots: one pointer per thread per key, for runtime
// state that follows a task (recovery frames, per-task error numbers).
// A key lives for the rest of the process.
#include <cstdint>

using HostTlsKey = uint32_t;

// A new key whose slot reads null on every thread, or false on exhaustion.
bool hostTlsCreate(HostTlsKey* key);
void* hostTlsGet(HostTlsKey key);
void hostTlsSet(HostTlsKey key, void* value);
