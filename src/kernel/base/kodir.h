#pragma once
// Directory listing entry by entry, directory status and creation of
// directory paths. A listing is one heap record (two 256-byte entries and
// the host search) owned by its caller: one task at a time, no lock
// inside. An entry handed out stays valid until the next kodirReaddir or
// kodirClosedir. "." and ".." are handed out like any
// other entry; callers skip them.
#include <stdint.h>

typedef struct kodirListing kodirListing;
typedef struct kodirEntry kodirEntry;

// A directory's search pattern (directory + "/*") must stay below this.
#define KODIR_PATTERN_MAX 260
// kodirMakePath takes paths shorter than this.
#define KODIR_MAKEPATH_MAX 1024
// Flag of kodirMakePath and kodirIsDirectoryStat: the path is (to be) a
// directory itself.
#define KODIR_FLAG_DIRECTORY 16

#ifdef __cplusplus
extern "C" {
#endif

// Null for an empty or null path, a path that is not an existing
// directory or whose pattern does not fit, or when the host search fails.
kodirListing* kodirOpendir(const char* path);
// The next entry, null after the last.
kodirEntry* kodirReaddir(kodirListing* listing);
// The entry's file name; null for a null entry.
const char* kodirGetFilename(const kodirEntry* entry);
// 0, -1 for null.
int kodirClosedir(kodirListing* listing);

// Creates every directory that ends before a "/" (past the first
// character), and with `flag` KODIR_FLAG_DIRECTORY the whole path too.
// Directories that exist already are fine. 0 when the deepest of them is
// a directory afterwards; -1 for a null path, one of KODIR_MAKEPATH_MAX
// characters or more, or when that directory could not be made.
int kodirMakePath(const char* path, int flag);
// 0 and *flag = KODIR_FLAG_DIRECTORY for a directory, 0 otherwise; -1 when
// the host has no status for the path.
int kodirIsDirectoryStat(const char* path, int* flag);
// 0 for a directory, else -1.
int kodirIsDirectory(const char* path);

#ifdef __cplusplus
}
#endif
