#pragma once
// Process-wide state of restart control, shared by its files.
#include <atomic>
#include <cstdint>

#include "kernel/rtk_object.h"
#include "startup/restart/rstc.h"

struct RstcState {
  std::atomic<bool> initialised{false};
  // rstcInit's progress: 0 not finished, 1 the tasks exist, 2 it failed.
  std::atomic<int> setup{0};
  std::atomic<bool> reboot{false};
  uint8_t bootMode = RSTC_KIND_WARM;
  bool reasonFlag = false;
  bool powerFailFlag = false;
  bool crmFlag2 = false;
  bool unclean = false;
  uint8_t statusBootMode = 0;
  std::atomic<bool> shutdownStarted{false};
  std::atomic<RtkIdent> watchdogTask{0};
  std::atomic<RtkIdent> shutdownTask{0};
  RtkIdent watchdogSem = 0;
  std::atomic<RstcShutdownHook> shutdownHook{nullptr};
  std::atomic<RstcFinisher> rebootFinisher{nullptr};
  std::atomic<RstcFinisher> powerOffFinisher{nullptr};
};

RstcState& rstcState();

// The restart kind of exactly one bit, as the requests test it.
bool rstcIsSingleKind(uint32_t flags);
// The orderly end: markers, restart notification, event to "KoShutdown".
void rstcRequestShutdown(bool reboot);
// The calling task stops here for good.
[[noreturn]] void rstcBlockForever(void);
void rstcDefaultReboot(void);
void rstcDefaultPowerOff(void);

// Task entries.
void rstcShutdownTask(void* argument);
void rstcWatchdogTask(void* argument);
