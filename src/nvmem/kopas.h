#pragma once
// Scripted service requests: actions that must wait for the next start
// (deleting or replacing a file of the NV storage, destroying or checking
// a partition's file system) are queued as entries of a script file,
// <root>/KoPas/<kind>, and run and deleted at the point of the next start
// where their kind is safe.
//
// Entry (text, appended in queuing order): six tokens, each followed by
// one blank:
//   "FP" <action> "ARG1" <argument 1> "ARG2" <argument 2>
// an absent argument is written "__unused__". Tokens are read as words
// between white space, so an argument holding white space, an empty one
// or one longer than 255 characters cannot be queued.
//
// No lock: one kind is queued and run by one task at a time.
#include <stdbool.h>

#define KOPAS_DIR "KoPas"
#define KOPAS_UNUSED "__unused__"
#define KOPAS_ARG_MAX 255

#define KOPAS_KIND_FDISK "fdisk"
#define KOPAS_KIND_NVBLOCK "nvBlock"
#define KOPAS_KIND_PARTITION_SEMA "partitionSema"

// Identifiers of the script actions.
#define KOPAS_ACTION_DESTROY_FS "fdiskDestroyFileSystem"
#define KOPAS_ACTION_FORCE_CHKDSK "fdiskForceChkdsk"
#define KOPAS_ACTION_NVBLOCK_REMOVE "nvBlockRemove"
#define KOPAS_ACTION_NVBLOCK_WRITE "nvBlockWrite"

#ifdef __cplusplus
extern "C" {
#endif

// True when the whole entry was written; false for an action outside the
// table, an argument that cannot be read back (see above), a path that
// does not fit or a file that cannot be written.
bool kopasScriptAdd(const char* kind, const char* action, const char* argument1, const char* argument2);
// Runs every complete entry in order up to the first malformed one, then
// deletes the file: true. False when there is no script of the kind.
bool kopasScriptRun(const char* kind);

#ifdef __cplusplus
}
#endif
