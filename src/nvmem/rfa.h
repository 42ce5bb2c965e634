#pragma once
// Restricted file access: the one path check in front of the host file
// system for the host-file device driver, the object upload and loaded
// modules. A path is sorted into the areas of the target's file system:
//
//   area                         class
//   file class "User"            free
//   file group "PKI"             free
//   file group "DEVICE"          free
//   file class "Data0"           protected
//   file class "Data1"           protected
//   file class "Os"              watched
//
// the first area that holds the path decides; a path in no area is free.
// Free paths pass; watched paths pass and a write is recorded in the
// system logbook (information 0x4030290D with the path); protected paths
// pass only for a privileged task and are refused (runtime errno EACCES)
// for any other.
//
// The check is closed where it cannot decide: a relative path is taken
// against the instance directory, "." and ".." are resolved (".." above
// the root refuses), areas are matched on whole path components without
// regard to case, and a path that is missing, 256 characters or longer or
// cannot be resolved is refused. Privileged are the tasks created with a
// name beginning "VCRmTarget" after the checks were first switched on,
// recorded by identity at their creation; a thread that is no kernel
// task is never privileged.
//
// The switch starts off; the program start switches the checks on.
// Safe from any task.
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>

#include "kernel/base/kodir.h"

enum { RFA_READ = 1, RFA_WRITE = 2, RFA_READ_WRITE = 3 };

#define RFA_WATCHED_WRITE_EVENT 0x4030290Du
#define RFA_PRIVILEGED_PREFIX "VCRmTarget"

#ifdef __cplusplus
extern "C" {
#endif

// Answers true.
bool restrictedFileAccessOff(void);
void restrictedFileAccessOn(void);

// `path` when it may be used, or null (koerrnoGet() is then EACCES).
const char* rfaCheckPath(const char* path, int access);

// The checked operations: the host call's result, or the failure value
// (null, -1) without touching the host when the check refuses.
FILE* rfaFopen(const char* path, const char* mode);
int rfaMkdir(const char* path);
kodirListing* rfaOpendir(const char* path);
int rfaRemove(const char* path);
int rfaUnlink(const char* path);
int rfaRename(const char* oldPath, const char* newPath);

#ifdef __cplusplus
}
#endif
