#pragma once
// The host back-ends of the vlisc table (vlisc.h), registered during the
// boot.
//
// Events are auto-reset host events, shared memory objects are 16 MiB
// host mappings (hostShm*), each kind named under a prefix of its own and
// of the instance: "VLISC", the kind letter ('E' events, 'S' shared
// memory), eight hex digits of the FNV-1a hash of the instance name and
// "-", so instances never meet and no prefix contains another. Host names
// outlive their processes on this host: registering a group first removes
// the names of its kind that its instance left behind in an earlier run.
//
// Handles are checked against the live objects before use, so a stale or
// foreign handle answers the failure value instead of being read.
#include <stdint.h>

#define VLISC_EVENT_MAGIC 0x69696699u
#define VLISC_SHM_MAGIC 0x96969966u
#define VLISC_SHM_BYTES 0x1000000u
#define VLISC_FIXED_SHM_NAME "VLFixedSharedMemory"

#ifdef __cplusplus
extern "C" {
#endif

// The instance whose names the objects carry; "" until set. Set it before
// registering.
void vliscHostSetInstance(const char* instanceName);

void vliscRegisterEvents(void);
void vliscRegisterShm(void);
void vliscRegisterInterlocked(void);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <string>
inline constexpr char kVliscKindEvent = 'E';
inline constexpr char kVliscKindShm = 'S';
// The host object name of a vlisc object `name` of the current instance.
std::string vliscHostObjectName(char kind, const char* name);
// The prefix all objects of that kind of the current instance share.
std::string vliscHostPrefix(char kind);
#endif
