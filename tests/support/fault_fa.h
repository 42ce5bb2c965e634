#pragma once
// A fault-injecting FA_FILOWIO: a copy of a real table whose changing
// operations (create, seek, write, flush, delete) are counted, and whose
// n-th changing operation fails, kills the process before it runs, or
// writes half of its bytes and then kills the process (a torn write).
// The count is process-wide and shared by every wrapped table.
#include "nvmem/nvfile/fa_filowio.h"

namespace testsupport {

enum class FaFault { none, fail, crash, tornCrash };

// The operation with index `step` (0 = the next one) gets `fault`.
void faFaultArm(int step, FaFault fault);
// While set, every read fails (reads are not counted).
void faFaultFailReads(bool fail);
// Changing operations since the last arm.
int faFaultSteps();
// The wrapped copy of `inner` (which must outlive it).
FA_FILOWIO faFaultWrap(const FA_FILOWIO* inner);

}  // namespace testsupport
