#pragma once
// The init/exit record, shared by the files of the init/exit task.
#include <stdint.h>

#include "cyclicsystem/sios_notify.h"
#include "cyclicsystem/tcie.h"

struct IeRecord {
  RtkIdent ieTask;
  uint32_t useCount;
  RtkIdent exclusiveSem;
  RtkIdent goSem;
  RtkIdent outputSem;
  RtkIdent doneSem;
  uint16_t idlePriority;
  uint32_t stack;
  SiosNotification* inNotification;
  SiosNotification* exNotification;
  volatile uint8_t busy;
  volatile uint8_t started;
  volatile uint8_t lowered;
  cypRecord* chain;
  TcRecord* tc;
  TcInitExitRecord* role;
  int32_t result;
};

extern IeRecord g_ie;
extern IeProgramOps g_ieOps;

// Creates "IE#n" with the record's stack; 0 or the kernel status.
int32_t ieCreateTask(void);
SiosNotification* ieNotificationOf(const TcInitExitRecord* role);
