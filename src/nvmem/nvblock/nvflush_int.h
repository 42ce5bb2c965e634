#pragma once
// Shared by the flush files: waking "NvFlushHandler" and its callback pass.
#include <cstdint>

enum : uint16_t { NVFL_EVENT_FLUSH = 1, NVFL_EVENT_EXIT = 2 };

// Sends the flush handler the event bits; false when it does not run.
bool nvFlushWake(uint16_t bits);
// Serves every requested flush callback once.
void nvFlushCallbackPass(void);
// Calls the exit callbacks in registration order.
void nvFlushRunExitCallbacks(void);
