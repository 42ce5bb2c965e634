#pragma once
// Restart control: the restart kind that the running system chooses is
// kept in the restart-control memory "crm.nvs" so that the next start boots
// with it (the boot mode), and every orderly end of the runtime runs
// through the task "KoShutdown", which calls the shutdown hook and then a
// finisher that ends the process. On this host the end of the process is
// the restart: the outside loader starts the runtime again.
//
// Restart kinds (exactly one bit): 0x01 warm restart, 0x02 cold restart,
// 0x04 reset, 0x20 diagnosis, 0x40 error. Beside the kind: 0x10 "preset"
// (kept in memory), 0x08 "halt" (request only: end without a reboot).
// Stored kinds are masked with 0x77, compared with 0x67.
//
// Requests (SYS_reset and its companions, sysFatalStop) never return to a
// caller that must stop: it blocks for good and the process ends from
// "KoShutdown". Loaded modules call these by name.
#include <stdbool.h>
#include <stdint.h>

enum {
  RSTC_KIND_WARM = 0x01,
  RSTC_KIND_COLD = 0x02,
  RSTC_KIND_RESET = 0x04,
  RSTC_FLAG_HALT = 0x08,
  RSTC_FLAG_PRESET = 0x10,
  RSTC_KIND_DIAGNOSIS = 0x20,
  RSTC_KIND_ERROR = 0x40,
};
#define RSTC_KIND_MASK 0x67u
#define RSTC_STORE_MASK 0x77u

#define RSTC_SHUTDOWN_TASK "KoShutdown"
#define RSTC_WATCHDOG_TASK "KoServiceWdg"

// Exit code of a process whose shutdown task could not be made: nothing
// can carry out the orderly end, and the outside loader must not take the
// end for a requested restart.
#define RSTC_EXIT_NO_SHUTDOWN_TASK 3

#ifdef __cplusplus
extern "C" {
#endif

// The shutdown hook: (kind & 0x67, reboot, power-fail query answered false).
typedef void (*RstcShutdownHook)(uint8_t kind, bool reboot, bool noPowerFail);
// Finishers end the process; they do not return.
typedef void (*RstcFinisher)(void);

// Root-task steps.
bool rstcInit(void);
bool rpsShutdownInit(void);

// Requests.
void SYS_reset(uint32_t flags);
void sysResetNow(uint32_t flags);
void sysResetNowFlagged(uint32_t flags);
bool sysResetLaterFlagged(uint32_t flags);
bool sysSetRestartKind(uint32_t kind, uint32_t preset);
void sysClearRestartFlags(void);
void sysRestartStop(void);
void sysFatalStop(void);
void RtkShutDown(uint32_t flag);
void sysSetDefaultFinishers(void);

// The start's evaluation and its answers.
bool sysEvaluateBootMode(void);
uint8_t sysGetBootMode(void);
void sysSetBootMode(uint32_t kind);
bool sysHasRestartReason(void);
bool sysWasCrmFlag1Set(void);
bool sysIsCrmFlag2Set(void);
bool sysIsResetCause2(void);
bool sysIsBootMode6(void);
void sysLogRestartReason(const char* prefix);
bool sysPresetPowerFailKind(uint32_t kind);
uint8_t sysGetPowerFailKind(void);
void sysStoreRestartInfo(void);

// The tick generator's and the I/O scheduler's calls.
void sysReleaseServiceWdg(void);
void sysOnSchedulerStopped(void);

// The first shutdown stage, also used by the exception layer.
void sysShutdownCore(uint32_t kind);
void sysThrowReset(uint32_t kind);

#ifdef __cplusplus
}
#endif
