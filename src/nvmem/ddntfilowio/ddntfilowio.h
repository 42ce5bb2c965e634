#pragma once
// DdNtFiLowio: the host-file device driver. A device maps onto one host
// directory (its base, "/DEVICE="); an open handle is a file handle
// ("/FILE="), a directory handle ("/DIR=") or a device handle (neither).
// Paths given to the device are relative to its base: absolute paths and
// ".." components are refused (26210) and symbolic links are never
// followed, so no device path reaches outside its base directory.
//
// Compound control inputs are records of pointers and numbers as below
// (32-bit layout). A "target handle" is the value that control 0x1213
// answers for an open handle of a host-file device; a value that is no
// live handle of the right kind is refused (26210).
#include <stdint.h>

#include "dd_io/dm.h"

enum {
  FI_E_NOT_AVAILABLE = 9999,  // "/DEVICE=" empty
  FI_E_INIT = 26051,          // base directory too long, no memory, no lock
  FI_E_INSTANCE = 26052,      // not an instance of this driver
  FI_E_OPEN = 26054,          // other host failure while opening
  FI_E_CLOSE = 26055,
  FI_E_NOT_SUPPORTED = 26060,
  FI_E_OTHER = 26061,
  FI_E_WRITE = 26063,
  FI_E_HANDLE_KIND = 26065,
  FI_E_MODE = 26201,           // unknown mode or permission letter
  FI_E_ACCESS = 26202,         // access denied (also: a symbolic link on the path)
  FI_E_TOO_MANY_OPEN = 26203,
  FI_E_EXISTS = 26204,
  FI_E_NOT_FOUND = 26205,
  FI_E_NO_FILE = 26206,        // needs a file handle with a host file
  FI_E_FILE_HANDLE = 26207,    // not allowed on a file handle
  FI_E_NO_SPACE = 26208,
  FI_E_SEEK = 26209,
  FI_E_PATH = 26210,           // missing, too long, escaping or invalid path
  FI_E_RENAME_EXISTS = 26211,
  FI_E_SELECTION = 26212,
  FI_E_NO_ENTRY = 26213,       // also: too many open files while deleting
  FI_E_VOLUME = 26214,
  FI_E_DIR_NAME = 26215,
  FI_E_DIR_EXISTS = 26216,
  FI_E_DIR_NOT_FOUND = 26217,
  FI_E_DIR_NOT_EMPTY = 26218,
  FI_E_COPY = 26221,
  FI_E_DIR_NO_SPACE = 26222,
  FI_E_SET_LENGTH = 26233,
  FI_E_VOLUME_INFO = 26235,
};

// Device controls.
enum {
  FI_IOCTL_FILE_SIZE = 0x1201,     // out u32
  FI_IOCTL_CHECK_ROOM = 0x1202,    // in u32 size
  FI_IOCTL_SEEK = 0x1203,          // in FiSeekInput, out u32 position
  FI_IOCTL_STATUS = 0x1204,        // out FiFileStatus
  FI_IOCTL_DELETE = 0x1205,        // in relative path text
  FI_IOCTL_CAPACITY = 0x1206,      // not supported
  FI_IOCTL_UNAVAILABLE = 0x1207,
  FI_IOCTL_REMOVE_DIR = 0x1208,    // in FiRemoveDirInput
  FI_IOCTL_COPY_FILE = 0x1209,     // in FiCopyFileInput
  FI_IOCTL_COPY_DIR = 0x120A,      // in FiCopyDirInput
  FI_IOCTL_COUNT = 0x120B,         // out FiCountOutput
  FI_IOCTL_RENAME_DIR = 0x120C,    // in FiRenameInput
  FI_IOCTL_RENAME_FILE = 0x120D,   // in FiRenameInput
  FI_IOCTL_SET_ATTRIBUTES = 0x120E,  // in FiSetAttributesInput
  FI_IOCTL_GET_ATTRIBUTES = 0x120F,  // in relative path text, out u16
  FI_IOCTL_SPACE = 0x1210,         // out FiSpaceOutput
  FI_IOCTL_FIND = 0x1211,          // in FiFindInput, out FiFindOutput
  FI_IOCTL_NEXT_ENTRY = 0x1212,    // out FiDirEntry
  FI_IOCTL_HANDLE = 0x1213,        // out the handle value
  FI_IOCTL_SET_LENGTH = 0x1214,    // in u32
  FI_IOCTL_FLUSH = 0x1215,
  FI_IOCTL_CAPACITY2 = 0x1216,     // not supported
  FI_IOCTL_VOLUME_LABEL = 0x1217,  // out text
  FI_IOCTL_VOLUME_SERIAL = 0x1218,  // out u32
};

// Attribute bits; on this host only read-only and directory exist, the
// others read as 0 and are ignored when set.
enum {
  FI_ATTR_READONLY = 0x01,
  FI_ATTR_HIDDEN = 0x02,
  FI_ATTR_SYSTEM = 0x04,
  FI_ATTR_DIRECTORY = 0x10,
  FI_ATTR_ARCHIVE = 0x20,
};

enum { FI_SELECT_FILES = 0, FI_SELECT_DIRS = 1, FI_SELECT_BOTH = 2 };
enum { FI_ENTRY_FILE = 0, FI_ENTRY_DIR = 1 };

typedef struct FiSeekInput {
  int32_t offset;
  uint32_t origin;  // only the low byte counts: 0 start, 1 current, 2 end
} FiSeekInput;

// Times are local seconds since 1970 (UTC plus the zone's offset).
typedef struct FiFileStatus {
  uint32_t device, inode, mode, links, user, group, specialDevice, size;
  uint32_t accessTime, modifyTime, changeTime;
} FiFileStatus;

typedef struct FiRemoveDirInput {
  const char* path;  // "/" or "\" alone: the base directory (its contents)
  uint32_t recursive;
} FiRemoveDirInput;

typedef struct FiCopyFileInput {
  const char* source;
  const char* target;
  uintptr_t targetHandle;
  uint8_t overwrite;
} FiCopyFileInput;

typedef struct FiCopyDirInput {
  const char* source;
  const char* target;
  uintptr_t targetHandle;
} FiCopyDirInput;

typedef struct FiRenameInput {
  const char* oldPath;
  const char* newPath;
} FiRenameInput;

typedef struct FiSetAttributesInput {
  const char* path;
  uint16_t attributes;
} FiSetAttributesInput;

typedef struct FiFindInput {
  const char* path;
  uint32_t index;
  uint16_t selection;
} FiFindInput;

typedef struct FiFindOutput {
  char name[256];
  uint32_t time;
  uint32_t size;
} FiFindOutput;

typedef struct FiCountOutput {
  uint32_t directories;
  uint32_t files;
} FiCountOutput;

typedef struct FiSpaceOutput {
  uint32_t freeBytes;  // all ones from 4 GiB on
  uint32_t totalBytes;
} FiSpaceOutput;

// Output of 0x1212:
//   offset size meaning
//   0      256  name, zero-terminated
//   256    4    modification time (local seconds)
//   260    4    size (0 for a directory)
//   264    2    kind: 0 file, 1 directory
//   266    2    padding
typedef struct FiDirEntry {
  char name[256];
  uint32_t time;
  uint32_t size;
  uint16_t kind;
  uint16_t padding;
} FiDirEntry;

#ifdef __cplusplus
static_assert(sizeof(FiDirEntry) == 268, "directory entry record");
static_assert(sizeof(FiFileStatus) == 44, "file status record");
static_assert(sizeof(FiSeekInput) == 8, "seek input");
static_assert(sizeof(FiFindOutput) == 264, "find output");
static_assert(sizeof(void*) != 4 || sizeof(FiCopyFileInput) == 16, "copy input layout");
extern "C" {
#endif

// The driver entries (for the device manager and for tests).
const DmDriverFunctions* DdNtFiLowioDriverFunctions(void);
// Component "ddfilowio": installs the driver "DdNtFiLowio" (type 5) at
// phase -5; other phases answer 0.
DmStatus DdNtFiLowioInstall(int32_t phase);

#ifdef __cplusplus
}
#endif
