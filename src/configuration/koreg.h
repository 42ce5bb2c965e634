#pragma once
// The runtime registry: one key tree of named keys holding named, typed
// values, reached by handles, by slash-separated paths ("CYCLICSYSTEM/
// SystemTick") and by direct access from the root. Loaded modules call
// these functions by name, hence C linkage and status codes only.
//
// Handles: 1 (KOREG_ROOT) is the root key, named "KOREG_ROOT", never
// opened or closed; every other handle is an opened reference returned by
// create, open, the path operations or an iteration callback and must be
// closed once with KORegCloseKey. A key cannot be deleted while a handle
// to it or below it is open.
//
// Locking: done inside. Key operations are serialised by the tree lock,
// value operations by the tree's value lock; a blocking delete waits
// without holding either. Callable from any task.
//
// Value names: a missing or empty name is stored as "_noID" and reported
// by enumeration as an empty name. Data sizes: 4 for long and boolean, the
// text length + 1 for a string, the byte count for a binary, 0 for none.
#include <stdint.h>

#include "configuration/koreg_valueset.h"

typedef uint32_t KORegHandle;
typedef uint16_t KORegStatus;

#define KOREG_ROOT ((KORegHandle)1)
// Keys a path may have below its start key.
#define KOREG_PATH_MAX_COMPONENTS 30u

enum {
  KOREG_OK = 0,
  KOREG_E_NAME_MISSING = 27001,
  KOREG_E_NOT_UP = 27002,
  KOREG_E_KEY_NOT_FOUND = 27003,
  KOREG_E_FAILURE = 27004,
  KOREG_E_NO_MORE_ENTRIES = 27005,
  KOREG_E_BUFFER_SMALL = 27006,
  KOREG_E_BAD_HANDLE = 27007,
  KOREG_E_VALUE_NOT_FOUND = 27008,
  KOREG_E_BAD_TYPE = 27009,
  KOREG_E_KEY_IN_USE = 27010,
  KOREG_E_NO_MEMORY = 27011,
  KOREG_E_XML_MALFORMED = 27012,
  KOREG_E_TYPE_DIFFERS = 27013,
  KOREG_E_EXPORT = 27014,
  KOREG_E_IMPORT = 27015,
  KOREG_E_ARGUMENT = 27017,
  KOREG_E_NV_TOO_SMALL = 27019,
  KOREG_E_NV_DELETE = 27020,
  KOREG_E_NV_SAVE = 27021,
};

// Called, without any registry lock held and in the task that made the
// change, after a successful key delete, after deleting a value flagged
// NV, and after a set whose old or new flags have the NV bit.
typedef void (*KORegChangeHook)(KORegHandle key, uint32_t user);

// The keys opened along a path: keys[0] is the start key (not owned),
// keys[count - 1] the deepest. An owned handle is freed by KORegClosePath.
typedef struct KORegPath {
  KORegHandle* keys;
  uint32_t count;
  uint32_t owned;
} KORegPath;
typedef KORegPath* KORegPathHandle;

// Iteration callbacks answer non-zero to go on, 0 to stop.
typedef int (*KORegSubKeyCallback)(KORegHandle subKey, const char* name, void* user);
typedef int (*KORegValueCallback)(const char* name, KORegValueType type, const void* data, uint32_t size,
                                  void* user);
typedef int (*KORegPathKeyCallback)(KORegHandle key, void* user);

// KORegPathForEachKey flags.
#define KOREG_PATH_DEEPEST_FIRST 0x1u
#define KOREG_PATH_WITHOUT_DEEPEST 0x2u

#ifdef __cplusplus
extern "C" {
#endif

KORegStatus KORegInit(void);
// Installs `hook` (replacing any other; null removes it). An installed hook
// is called once at once with (KOREG_ROOT, user).
KORegStatus KORegSetChangeHook(KORegChangeHook hook, uint32_t user);

KORegStatus KORegCreateKey(KORegHandle key, const char* name, uint32_t options, KORegHandle* subKey,
                           uint32_t* existed);
KORegStatus KORegOpenKey(KORegHandle key, const char* name, KORegHandle* subKey);
KORegStatus KORegCloseKey(KORegHandle key);
KORegStatus KORegDeleteKey(KORegHandle key, const char* name);
KORegStatus KORegDeleteKeyBlocking(KORegHandle key, const char* name, uint32_t timeoutUs);
// On success *length is the name's length; on 27006 the size it needs.
KORegStatus KORegEnumKey(KORegHandle key, uint32_t index, char* buffer, uint32_t* length);
// *length always counts the terminator; without a buffer it only measures.
KORegStatus KORegEnumKeyRaw(KORegHandle key, uint32_t index, char* buffer, uint32_t* length);
const char* KORegKeyNameRef(KORegHandle key);

KORegStatus KORegSetValue(KORegHandle key, const char* name, uint32_t flags, KORegValueType type, const void* data,
                          uint32_t size);
// Sizes count a string's terminator; 27006 reports the needed size.
KORegStatus KORegQueryValueEx(KORegHandle key, const char* name, uint32_t* flags, KORegValueType* type,
                              void* buffer, uint32_t* size);
// As KORegQueryValueEx, but a string's size leaves out the terminator.
KORegStatus KORegQueryValue(KORegHandle key, const char* name, KORegValueType* type, void* buffer,
                            uint32_t* size);
KORegStatus KORegEnumValueRaw(KORegHandle key, uint32_t index, char* name, uint32_t* nameLength,
                              KORegValueType* type, void* data, uint32_t* dataSize);
KORegStatus KORegEnumValue(KORegHandle key, uint32_t index, char* name, uint32_t* nameLength,
                           KORegValueType* type, void* data, uint32_t* dataSize);
KORegStatus KORegDeleteValue(KORegHandle key, const char* name);

// Joins the parts (up to a null part) with `separator` (0: '/'); null when
// the first part is null or the text does not fit (the buffer then holds
// the truncated text).
char* KORegBuildPath(char* buffer, uint32_t size, char separator, const char* part, ...);
// With `valueName` the last component is not opened but returned, pointing
// into `path`. Leading, doubled and trailing separators are skipped.
KORegStatus KORegOpenPath(KORegHandle start, const char* path, char separator, const char** valueName,
                          KORegPathHandle* pathHandle);
KORegStatus KORegCreatePath(KORegHandle start, const char* path, char separator, uint32_t options,
                            uint32_t* existed, KORegPathHandle* pathHandle);
KORegHandle KORegPathGetKey(KORegPathHandle path);
KORegStatus KORegPathForEachKey(KORegPathHandle path, uint32_t flags, KORegPathKeyCallback callback, void* user);
void KORegClosePath(KORegPathHandle path);

KORegStatus KORegIterateSubKeys(KORegHandle start, const char* path, char separator, uint32_t firstIndex,
                                KORegSubKeyCallback callback, void* user);
KORegStatus KORegIterateValue(KORegHandle start, const char* path, char separator, uint32_t firstIndex,
                              KORegValueCallback callback, void* user);
KORegStatus KORegCopyKey(KORegHandle key, const char* source, const char* destination);

// Direct access by a '/'-separated path from the root whose last part is
// the value name.
int32_t KORegDirectGetLong(const char* path, int32_t defaultValue);
uint32_t KORegDirectGetFlags(const char* path, uint32_t defaultFlags);
KORegStatus KORegDirectQueryValue(const char* path, KORegValueType* type, void* buffer, uint32_t* size);
KORegStatus KORegDirectQueryValueEx(const char* path, char separator, uint32_t* flags, KORegValueType* type,
                                    void* buffer, uint32_t* size);
KORegStatus KORegDirectSetLong(const char* path, int32_t value);
KORegStatus KORegDirectSetValue(const char* path, uint32_t flags, KORegValueType type, const void* data,
                                uint32_t size);

#ifdef __cplusplus
}
#endif
