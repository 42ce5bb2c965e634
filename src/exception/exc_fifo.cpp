// The exception FIFO: a kernel byte FIFO of whole ExcRecords. Writers never
// wait (an exception raised while the FIFO is full is lost and logged), the
// exception tasks block on it.
#include "diagnostics/debuglog/debuglog.h"
#include "exception/exc.h"
#include "exception/exc_fifo.h"
#include "exception/exc_profile.h"
#include "kernel/rtk_fifo.h"
#include "kernel/rtk_lock.h"

namespace {

RtkIdent g_fifo = 0;

}  // namespace

RtkStatus excFifoCreate(void) {
  if (g_fifo != 0) return 0;
  return RtkCreateFifo("ExcFifo", EXC_FIFO_BYTES, 0, &g_fifo);
}

extern "C" RtkStatus exceptionRaise(const ExcRecord* record) {
  RtkStatus status = RTK_E_FIFO_WRITE;
  if (record) {
    excProfileRaise(record);
    status = RtkWriteFifo(g_fifo, record, sizeof *record, 0);
  }
  if (status != 0)
    debugLog(EXC_DEBUGLOG_COMPONENT, 1, __LINE__, __FILE__, __func__,
             "Exception handler failed to raise exception (exception fifo 0x%x)", static_cast<unsigned>(g_fifo));
  return status;
}

extern "C" bool exceptionWait(ExcRecord* record) {
  RtkStatus status = RtkReadFifo(g_fifo, record, sizeof *record, RTK_WAIT_FOREVER);
  if (status != 0)
    debugLog(EXC_DEBUGLOG_COMPONENT, 1, __LINE__, __FILE__, __func__,
             "Exception handler failed to wait for exception (exception fifo 0x%x)", static_cast<unsigned>(g_fifo));
  return status == 0;
}
