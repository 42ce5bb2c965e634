#pragma once
// Queued changes of NV block files, for test and service modules: applied
// by the next start of the NV file storage, after the semaphores have been
// evaluated and before the check and repair, so that a module can make one
// partition disagree with the other and watch the start repair it.
//
// `partition` is 0 for the primary ("RPSHD"), 1 for the secondary
// ("RPSHDS"); any other value, or a path that does not fit or cannot be
// queued, answers false and queues nothing.
#include <stdint.h>

bool kopasNvBlockScriptRemove(uint32_t partition, const char* directory, const char* fileName);
// Stages the data in "KoPas/RPSHD_<directory>_<file name>" (RPSHDS_ for the
// secondary) and queues its copy over the file.
bool kopasNvBlockScriptWrite(uint32_t partition, const char* directory, const char* fileName, const void* data,
                             uint32_t length);
