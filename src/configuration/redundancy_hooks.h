#pragma once
// Redundancy forwarders. The operations for a pair of redundant CPUs are
// forwarders over a table of 76 hook slots; nothing in this runtime fills
// the table, so each operation answers its default (below) unless a
// redundancy implementation plugs its functions in with rSetHook.
//
// A slot's function has the signature of its forwarder, except the
// channel slots (RChannel*Hook below) and slot R_HOOK_CPU_STATE, whose
// function rCpuActive shares with rGetCpuState.
//
// The table is filled during start-up, before the operations are used,
// and read without a lock; each forwarder reads its slots once per call.
// Thread safety is the business of the plugged-in functions.
#include <stdbool.h>
#include <stdint.h>

// The redundancy layer's status "not available": the default of every
// forwarder that answers a status.
#define R_E_NOT_AVAILABLE 35604

#define R_HOOK_SLOTS 76

enum {
  R_HOOK_PROJECT = 0,
  R_HOOK_VERIFY = 1,
  R_HOOK_LINK_CONNECTED = 2,
  R_HOOK_SWITCHOVER_LEVEL = 3,
  R_HOOK_SWITCH_OVER = 4,
  R_HOOK_SET_LINK_ERROR = 5,
  R_HOOK_CLEAR_LINK_ERROR = 6,
  R_HOOK_TRIGGER_RPA = 7,
  R_HOOK_RRAD_STATUS = 8,
  R_HOOK_RRAD_MAPPING = 9,
  R_HOOK_RRAD_MISSING_DATA = 10,
  R_HOOK_RRAD_TIME_RESERVE = 11,
  R_HOOK_CPU_STATE = 12,
  R_HOOK_CPU_MODE_SWITCH = 13,
  R_HOOK_PARTNER_STATE = 14,
  R_HOOK_PARTNER_MODE_SWITCH = 15,
  R_HOOK_STATE_INFO = 22,
  R_HOOK_LOCAL_INFO = 23,
  R_HOOK_CPU_STATUS_FLAG = 31,
  R_HOOK_LN_SET_FORCE_VALUE = 32,
  R_HOOK_LN_SET_FORCING = 33,
  R_HOOK_LN_GLOBAL_FORCE_OFF = 34,
  R_HOOK_CYP_SUSPEND = 35,
  R_HOOK_CYP_RESUME = 36,
  R_HOOK_REGISTER_NOTIFY = 38,
  R_HOOK_UNREGISTER_NOTIFY = 39,
  R_HOOK_TC_TASK_INSTALL = 40,
  R_HOOK_TC_TASK_REMOVE = 41,
  R_HOOK_KOCONF_DUPLICATED = 42,
  R_HOOK_UNINSTALL_NOTIFY = 43,
  R_HOOK_READ_PARTNER_INFO = 45,
  R_HOOK_READ_PARTNER_INFO_SIZE = 46,
  R_HOOK_TC_TASK_INSTALL2 = 67,
  R_HOOK_TC_TASK_REMOVE2 = 68,
  R_HOOK_OPEN = 69,
  R_HOOK_CLOSE = 70,
  R_HOOK_READ = 71,
  R_HOOK_WRITE = 72,
};

// The generic slot type; store a function of the slot's signature cast to
// it.
typedef void (*RHookFunction)(void);

// Channel slots: they answer 1 on success. Open stores the channel in
// `channel`; read and write get the size by reference and update it to
// the bytes moved.
typedef int (*RChannelOpenHook)(const char* name, uint32_t a, uint32_t b, uint32_t c, uint32_t* channel);
typedef int (*RChannelReadHook)(uint32_t channel, void* buffer, int32_t* size);
typedef int (*RChannelWriteHook)(uint32_t channel, const void* buffer, int32_t* size);

typedef void (*RNotifyCallback)(void* argument);

#ifdef __cplusplus
extern "C" {
#endif

// Stores `function` in the slot: true, or false (nothing changed) for a
// slot of R_HOOK_SLOTS or more.
bool rSetHook(uint32_t slot, RHookFunction function);
// Empties the slot; a slot of R_HOOK_SLOTS or more is ignored.
void rClearHook(uint32_t slot);

// Defaults: 0, false, none or nothing done, R_E_NOT_AVAILABLE for a status.
uint32_t rProject(void);  // 0: not a redundant project
uint16_t rVerify(void);
bool rLinkConnected(void);
uint32_t rGetSwitchoverLevel(void);
uint16_t rSwitchOver(uint8_t a, uint8_t b);
uint16_t rSetLinkError(uint8_t code, const char* component, uint32_t flag);
uint16_t rClearLinkError(uint32_t value);
uint16_t rTriggerRPA(uint8_t value);
uint32_t rGetRRADStatus(void);
uint32_t rGetRRADMapping(void);
void rGetRRADMissingData(void* record);  // nothing written when empty
void rGetRRADTimeReserve(void* record);  // nothing written when empty
uint8_t rGetCpuState(void);
// True exactly when slot R_HOOK_CPU_STATE answers the state byte 255.
bool rCpuActive(void);
uint32_t rGetCpuModeSwitch(void);
uint32_t rGetPartnerState(void);
uint32_t rGetPartnerModeSwitch(void);
void* rGetStateInfo(uint32_t selector);
void* rGetLocalInfo(void);
bool rGetCpuStatusFlag(void);
uint16_t rLNSetForceValue(void* linkNode, uint32_t a, uint32_t b);
uint16_t rLNSetForcing(void* linkNode, uint8_t on);
void rLNGlobalForceOff(void);
uint16_t cypSuspendHook(void* cyclicProgram);
uint16_t cypResumeHook(const char* cyclicProgramName);
uint16_t rRegisterNotify(RNotifyCallback callback, void* argument, void* context);
uint16_t rUnregisterNotify(void* registration);
bool rTcTaskInstall(void* taskClassArguments);
void rTcTaskRemove(void* taskClass);
uint16_t rIsKoConfDuplicated(void* module);
uint16_t rUninstallNotify(void* module);
uint16_t rReadPartnerInfo(uint32_t itemId, const char* name, void* buffer, uint32_t size);
uint16_t rReadPartnerInfoSize(uint32_t itemId, uint32_t* size);
bool rTcTaskInstall2(void* taskClassArguments);
void rTcTaskRemove2(void* taskClass);

// rOpen: the channel from slot R_HOOK_OPEN, or 0 when the partner link
// is down (slot R_HOOK_LINK_CONNECTED empty or answering false) or the
// open failed.
uint32_t rOpen(const char* name, uint32_t a, uint32_t b, uint32_t c);
void rClose(uint32_t channel);
// The bytes read by slot R_HOOK_READ. Without a successful read: -1, except
// that a size of 0 answers 0 while the partner link is up (there was
// nothing to read).
int32_t rRead(uint32_t channel, void* buffer, int32_t size);
// The bytes written by slot R_HOOK_WRITE; -1 when the partner link is down
// or nothing was written.
int32_t rWrite(uint32_t channel, const void* buffer, int32_t size);

#ifdef __cplusplus
}
#endif
