#pragma once
// The file system configuration "fscfg.xml" (directory "TOC" below the
// system directory): the file classes with their partition, directory,
// additional directories and groups-allowed flag, and the known file
// groups with their class. Read on first enumeration, kept until
// fileSysCfgFree. No lock of its own: the file class registry (ficlass.h)
// serialises loading and freeing.
#include <stdbool.h>
#include <stdint.h>

enum {
  FSCFG_PART_OTHER = 0,
  FSCFG_PART_SYSTEM = 1,
  FSCFG_PART_USER = 2,
  FSCFG_PART_DATA0 = 3,
  FSCFG_PART_DATA1 = 4,
};

// Valid during the callback only; the texts belong to the module.
typedef struct FileSysCfgClass {
  const char* id;
  const char* dir;
  int32_t partition;
  bool groupsAllowed;
  bool additional;
} FileSysCfgClass;

typedef struct FileSysCfgGroup {
  const char* id;
  const char* className;
} FileSysCfgGroup;

// False stops the enumeration.
typedef bool (*FileSysCfgClassFn)(const FileSysCfgClass* entry, void* user);
typedef bool (*FileSysCfgGroupFn)(const FileSysCfgGroup* entry, void* user);

#ifdef __cplusplus
extern "C" {
#endif

// Each class once with its own directory, then once per additional
// directory. False when the load failed or a callback stopped.
bool fileSysCfgEnumClasses(FileSysCfgClassFn callback, void* user);
bool fileSysCfgEnumGroups(FileSysCfgGroupFn callback, void* user);
// Forgets everything read, so the next enumeration reads the file again.
void fileSysCfgFree(void);
bool fileSysCfgLoad(void);

#ifdef __cplusplus
}
#endif
