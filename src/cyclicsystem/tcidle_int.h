#pragma once
// The generator record, shared by its files and tests.
#include <stdint.h>

#include "cyclicsystem/sios_notify.h"
#include "kernel/rtk_object.h"

struct TcIdleGen {
  SiosNotification* notification;
  RtkIdent startSem;
  RtkIdent endSem;
  RtkIdent genTask;
  RtkIdent fillerTask;
  volatile uint8_t active;
  uint32_t tickUsec;
  int32_t idleCycle;
  int32_t idleTime;
  int32_t offsetUsec;
};

// Null while there is no generator.
TcIdleGen* tcIdleGenGet(void);
// The two halves of one idle slice, run by "TcIdleGen".
void tcIdleSliceBegin(TcIdleGen* gen);
void tcIdleSliceEnd(TcIdleGen* gen);
