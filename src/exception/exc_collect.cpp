/*
 * Gathers registers, code and stack dumps and the stack walk for a faulting thread into one
 * record, which excGetData hands out again. Registers or dumps that cannot be read are zeroed, so
 * the caller still gets a record. The next collection overwrites it, so a caller must be done with
 * it by then.
 */
#include <cstring>

#include "diagnostics/debuglog/debuglog.h"
#include "exception/exc.h"
#include "exception/exc_data.h"
#include "exception/exc_walk.h"
#include "kernel/base/koexc_frame.h"

namespace {

ExcData g_data;

const void* addressOf(uint32_t value) { return reinterpret_cast<const void*>(static_cast<uintptr_t>(value)); }

}  // namespace

// Order number and software version come from the hardware tree and the
// boot, which this library cannot reach yet; they stay empty.
extern "C" ExcData* excCollectData(uint32_t threadId, int32_t priority) {
  std::memset(&g_data, 0, sizeof g_data);
  g_data.priority = priority == -1 ? 0 : static_cast<uint32_t>(priority);
  RtkIdent task = RtkFindTaskByThreadId(threadId);
  if (task == 0 || !excGetThreadRegisters(task, &g_data.registers))
    std::memset(&g_data.registers, 0, sizeof g_data.registers);
  g_data.pc = g_data.registers.eip;
  // With pc 0x00401010 the 32 bytes run from 0x00401000 to 0x0040101F.
  if (koexcSafeCopy(g_data.pcDump, addressOf(g_data.pc - 16), sizeof g_data.pcDump) != 0) {
    std::memset(g_data.pcDump, 0, sizeof g_data.pcDump);
    debugLog(EXC_DEBUGLOG_COMPONENT, 1, __LINE__, __FILE__, __func__, "exception during pc memory dump (pc=%p)",
             addressOf(g_data.pc));
  }
  uint32_t sp = g_data.registers.esp;
  // Of the 128 bytes, 64 lie below esp and 64 from esp upward.
  if (koexcSafeCopy(g_data.stackDump, addressOf(sp - 64), sizeof g_data.stackDump) != 0) {
    std::memset(g_data.stackDump, 0, sizeof g_data.stackDump);
    debugLog(EXC_DEBUGLOG_COMPONENT, 1, __LINE__, __FILE__, __func__, "exception during sp memory dump (sp=0x%x)",
             static_cast<unsigned>(sp));
  }
  excWalkStack(&g_data);
  return &g_data;
}

extern "C" ExcData* excGetData(void) { return &g_data; }
