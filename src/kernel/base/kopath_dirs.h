#pragma once
// The runtime's directories: the well-known directories below the
// partition roots, and the logical prefixes "USER_PATH" and "SYSTEM_PATH"
// resolved to the directories of the file classes "User" and "Os".
//
// Where the roots and class directories come from is plugged in by the
// layers that own them (the disk partitioning layer, the file classes of
// the storage subsystem, which sits above this library), through
// koPathSetSources during start-up. Until then the roots are "." (every
// partition of the simulator is the working directory) and no file class
// is known.
//
// The texts are built with "/" into process-wide 256-byte buffers on first
// use and cached; only the Transfer directory is rebuilt (when partition
// 0's root changes) and built under the kernel lock "koPathCS". The others
// are first built during start-up by a single task: callers must not race
// for the very first build.
#include <stdbool.h>
#include <stdint.h>

typedef struct koPathSources {
  // Root of the system partition, null while unknown.
  const char* (*systemRoot)(void);
  // Root of partition 0, null while unknown.
  const char* (*partition0Root)(void);
  // Directory of a file class into the buffer; false when unknown or too
  // long.
  bool (*classPath)(const char* className, char* buffer, uint32_t size);
} koPathSources;

#define KOPATH_DIR_BYTES 256

#ifdef __cplusplus
extern "C" {
#endif

// Copies the table; null members (or a null table) keep the defaults.
// Call before the first directory query: cached texts are not rebuilt.
void koPathSetSources(const koPathSources* sources);

// Null when the root is unknown or the path does not fit.
const char* koPathGetRootDir(void);
const char* koPathGetSystemDir(void);       // root/SYSTEM
const char* koPathGetSystemBaseDir(void);   // root/SYSTEM/BASE
const char* koPathGetSystemAddonDir(void);  // root/SYSTEM/ADDON
const char* koPathGetSystemGrubDir(void);   // root/SYSTEM/GRUB
const char* koPathGetSystemRthDir(void);    // root/SYSTEM/RTH
const char* koPathGetVlmDir(void);          // root/VLM: the module directory
// Partition 0's root + "/Transfer"; also null when "koPathCS" cannot be
// made or entered.
const char* koPathGetTransferDir(void);

// When the text begins with "USER_PATH" or "SYSTEM_PATH" followed by its
// end or one of "/", ":", "\", replaces that prefix and its separator by
// the directory of the class "User" (or "Os"); the rest follows the class
// directory directly. Unchanged when there is no such prefix, the class is
// unknown or the result would not fit.
void koPathResolveLogical(char* buffer, uint32_t size);

#ifdef __cplusplus
}
#endif
