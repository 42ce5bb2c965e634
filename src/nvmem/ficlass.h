#pragma once
// File classes and file groups: the named directories of the project's
// files (classes such as "User", "Os", "Data0"; groups such as "PKI" as
// subdirectories of a class), read from the file system configuration
// (fscfg.h) by fiClassInit.
//
// A class directory is its partition's root, "/", its DIR and a trailing
// "/" ("./User/" on the simulator, whose partition roots are all "."):
// partition code 1 the system partition, 2 partition 2, 3 partition 0,
// 4 partition 1 (fdisk.h); classes of other codes are left out.
//
// Lookups take the registry's lock and are safe from any task; every
// lookup answers null or false until fiClassInit has succeeded.
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Reads the configuration again and rebuilds the classes, creating each
// class's own directory; registers the partition roots and the class
// lookup with the path layer (kopath_dirs.h). False when the
// configuration could not be read or memory is short.
bool fiClassInit(void);

// The class's own directory into the buffer; null when the class is
// unknown (names compared exactly) or the directory does not fit.
char* fiClassGetPath(const char* className, char* buffer, uint32_t size);
int fiClassGroupsAllowed(const char* className);
bool fiClassIsSystem(const char* className);
// The name of the record after the first record of `className` (the first
// record for null); null at the end.
char* fiClassNext(const char* className, char* buffer, uint32_t size);
// The class whose directory is the longest prefix of the path (case not
// regarded). The own directory of "Os" holds only the files directly in it.
char* fiClassOfPath(const char* path, char* buffer, uint32_t size);
// The group directory the path lies in, when its class allows groups.
char* fiGroupOfPath(const char* path, char* buffer, uint32_t size);
// The directory of a group, with a trailing "/": an existing subdirectory
// of that name (case not regarded) of a class that allows groups, else
// the declared group's class directory and the group's name, created when
// missing. Null when the group is unknown or the result does not fit.
char* fiFindFilePath(const char* groupName, char* buffer, uint32_t size);

#ifdef __cplusplus
}
#endif
