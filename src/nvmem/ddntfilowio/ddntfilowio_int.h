#pragma once
// Records of the host-file device driver, shared by its files.
#include <stdint.h>

#include "host/host_fileops.h"
#include "kernel/base/kolist.h"
#include "kernel/rtk_object.h"
#include "nvmem/ddntfilowio/ddntfilowio.h"

inline constexpr uint32_t kFiMagic = 0xCAFEFEE1u;
// Full paths (base directory and relative path) stay below this.
inline constexpr uint32_t kFiPathMax = 256;

enum : uint32_t { FI_KIND_FILE = 0, FI_KIND_DIR = 1 };

struct FiHandle;
// One device control: the handle, then the manager's ioctl arguments.
using FiControlFn = DmStatus (*)(FiHandle* handle, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                                 uint32_t* count);

struct FiInstance {
  char* baseDir;        // host path ending in "/"
  uint32_t baseLength;
  RtkIdent lock;        // guards `handles` only
  kolistHead handles;
  const FiControlFn* controls;  // indexed by code - 0x1201
  uint32_t magic;
  char createMode[32];
  uint8_t restrictedAccess;
  char baseBuffer[257];
};

struct FiHandle {
  kolistNode node;
  uint32_t kind;
  FiInstance* instance;
  int fd;                   // kind 0: -1 for a device handle
  char path[kFiPathMax];    // kind 0: full host path; kind 1: path below the base ("" the base)
  uint32_t nextIndex;       // kind 1: next entry of 0x1212
};

// Checks a device path and writes it with "/" separators, runs collapsed
// and without a trailing separator ("" for the base itself). 26210 for a
// null, absolute or too long path or one with a ".." component; the full
// path (base + result) must stay below kFiPathMax.
DmStatus fiPathRelative(const FiInstance* instance, const char* path, char* out, uint32_t size);
// The text of a control input, bounded by its length; null when it is
// missing or not terminated within the input.
const char* fiInputText(const void* in, uint32_t inLength);

// Host errors to statuses; every error passes the file-system error list.
struct FiErrorMap {
  DmStatus notFound, denied, exists, invalid, tooManyOpen, noSpace, notEmpty, other;
};
DmStatus fiStatus(const char* path, HostFileError error, const FiErrorMap& map);

// Local seconds of a UTC time, as the directory and status records want.
uint32_t fiLocalSeconds(int64_t utcSeconds);

// Live handles of every instance, so a handle value from a caller can be
// checked before it is used.
bool fiHandleRegister(FiHandle* handle);
void fiHandleUnregister(FiHandle* handle);
FiHandle* fiHandleLookup(uintptr_t value, uint32_t kind);

// The two ends of a copy control: `source` below the device of `handle`,
// `target` below the device of the live handle `targetHandle` of `kind`.
// Both outputs hold kFiPathMax bytes. 26210 when the target handle or
// either path is refused.
DmStatus fiCopyEnds(const FiHandle* handle, const char* source, const char* target, uintptr_t targetHandle,
                    uint32_t kind, FiHandle** targetOut, char* sourceOut, char* targetPathOut);

// Entry search of 0x1211, 0x1212 and 0x120B.
struct FiFound {
  FiDirEntry entry;
  uint32_t directories;  // matching entries seen, by kind
  uint32_t files;
};
DmStatus fiFindEntry(FiHandle* handle, const char* rel, uint32_t index, uint16_t selection, FiFound* found);

extern const FiControlFn kFiControls[];
inline constexpr uint32_t kFiControlFirst = 0x1201;
inline constexpr uint32_t kFiControlLast = 0x1218;
