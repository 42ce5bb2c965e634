#pragma once
// Simulator hardware driver "DdNtHwFERRANT" (driver type 10): answers the
// hardware library's control queries with fixed simulated values, turns
// display writes into messages of the front-end status ring, counts the
// system ticks for the front end and hands out the reset function that
// announces a restart.
//
// The front-end status ring lives in the instance's shared memory, behind
// the shared time record (kernel/rtk_time_shared.h):
//   offset  size   writer      field
//   0       4      runtime     tick counter (+1 per tick while active, else 0)
//   4       4      front end   command word: 102, 103, 104 ask for a restart
//   8       36     kernel      shared time record
//   44      4      front end   ring read index r (next slot it reads)
//   48      4      runtime     ring write index w (next slot written)
//   52      4      outside     number of slots n
//   56      257 n  runtime     slots; slot i at 56 + 257 i
// Slot: byte 0 the message type, bytes 1-256 the body, unused bytes zero.
// The ring holds at most n - 1 messages. Every index comes from another
// process: the writer refuses n = 0, n above RTK_TIME_SHARED_RING_MAX_SLOTS
// and r or w not below n rather than write outside the slots.
//
// Ring writers are safe from any task (one lock over read, copy and index
// update). They answer 0 when the message was placed, 1 when it was
// dropped (ring full, bad indices, no shared memory).
#include <stdint.h>

#include "dd_io/dm.h"

#define DDNTHW_DRIVER_NAME "DdNtHwFERRANT"
#define DDNTHW_SLOT_SIZE 257u
#define DDNTHW_TEXT_MAX 255u

// Message types.
enum {
  DDNTHW_MSG_RESTART = 0,
  DDNTHW_MSG_RESTART_4 = 4,
  DDNTHW_MSG_RESTART_FIX = 5,
  DDNTHW_MSG_LOG = 21,
  DDNTHW_MSG_TEXT = 22,
  DDNTHW_MSG_VERSION = 23,
  DDNTHW_MSG_MODE = 40,
};

// Operating modes (byte 1 of a mode message).
enum { DDNTHW_MODE_DIAG = 97, DDNTHW_MODE_SERVICE = 98, DDNTHW_MODE_RUN = 99 };

// Front-end commands in the word at offset 4: the next start is a cold
// restart (preset), a warm restart (preset), or takes the kind kept for
// after a power failure (not preset).
enum { DDNTHW_CMD_RESTART_COLD = 102, DDNTHW_CMD_RESTART_WARM = 103, DDNTHW_CMD_RESTART_STORED = 104 };

// I/O control codes (CPU hardware class 0x1500).
enum {
  DDNTHW_IOCTL_WRITE = 0x1501,
  DDNTHW_IOCTL_READ = 0x1502,
  DDNTHW_IOCTL_TEXT = 0x1503,
  DDNTHW_IOCTL_RESET_FN = 0x1508,
  DDNTHW_IOCTL_SERIAL = 0x1509,
  DDNTHW_IOCTL_RESET_FN4 = 0x150B,
};

// Driver status codes.
enum {
  DDNTHW_E_INIT = 26051,
  DDNTHW_E_DEINIT = 26052,
  DDNTHW_E_SHUTDOWN = 26053,
  DDNTHW_E_OPEN = 26054,
  DDNTHW_E_CLOSE = 26055,
  DDNTHW_E_UNSUPPORTED = 26059,
  DDNTHW_E_CODE = 26060,
  DDNTHW_E_BAD = 26061,
  DDNTHW_E_SERIAL = 26067,
};

#ifdef __cplusplus
extern "C" {
#endif

// The reset function (ioctl 5384 and 5387): sends the restart message of
// its argument; non-zero when it was placed.
typedef int (*DdNtHwResetFn)(uint32_t argument);

// Out buffer of 5384 and 5387 (8 bytes on i386).
typedef struct DdNtHwResetOut {
  DdNtHwResetFn function;
  uint32_t argument;
} DdNtHwResetOut;

// Out buffer of 5385 (12 bytes on i386).
typedef struct DdNtHwSerialOut {
  char* text;
  uint32_t length;
  uint32_t spare;
} DdNtHwSerialOut;

// What the driver needs of the start-up, the restart control, the software
// transfer and the disk partitioning, which sit above it. The start-up
// installs them; a null entry reads as: no version text, no fix data, the
// restart kind left as it is, no volume serial.
typedef struct DdNtHwSystemOps {
  const char* (*sysSwVersion)(char* buffer, uint32_t size);
  int (*fixDataInstalled)(void);
  void (*setRestartKind)(uint32_t kind, uint32_t flag);
  uint32_t (*storedRestartKind)(void);
  uint16_t (*volumeSerial)(uint32_t device, char* text, uint32_t size);
} DdNtHwSystemOps;

// The table is copied; null restores the defaults.
void DdNtHwSetSystemOps(const DdNtHwSystemOps* ops);

// Ring writers. `message` is DDNTHW_SLOT_SIZE bytes; texts are cut to
// DDNTHW_TEXT_MAX characters.
int DdNtHwRingWrite(const uint8_t* message);
int DdNtHwLogMessage(const char* text);
int DdNtHwTextMessage(const char* text);
int DdNtHwVersionMessage(const char* text);
// Sends mode 99 unless it is the current mode already.
int DdNtHwModeRun(void);

// Clock and tick of the I/O scheduler.
uint64_t DdNtHwUsecGet(void);
void DdNtHwTickActiveSet(uint32_t flag);
void DdNtHwTickUpdate(void);

// The driver entries (for the device manager and for tests).
const DmDriverFunctions* DdNtHwDriverFunctions(void);
// The restart handling of the shutdown notification (kind 10).
void DdNtHwShutdownCommand(void);

// Module entries: install for phases -5 and 0x8000 (also registers the
// shutdown hook once), remove for phase 2; other phases answer 0.
DmStatus DdNtHwModuleInstall(int32_t phase);
DmStatus DdNtHwModuleRemove(int32_t phase);

#ifdef __cplusplus
}
static_assert(sizeof(void*) != 4 || sizeof(DdNtHwResetOut) == 8, "ioctl 5384 out layout");
static_assert(sizeof(void*) != 4 || sizeof(DdNtHwSerialOut) == 12, "ioctl 5385 out layout");
#endif
