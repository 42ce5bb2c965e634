/*
 * Reads and writes a single value by its full path from the root, so the caller needs no key
 * handle. Query and set both open the path with KoregScopedPath, which splits off the value name,
 * and pass the deepest key to the ordinary value calls. The remaining functions wrap these two
 * with a fixed separator, type or default.
 */
#include "configuration/koreg_path_walk.h"

extern "C" {

KORegStatus KORegDirectQueryValueEx(const char* path, char separator, uint32_t* flags, KORegValueType* type,
                                    void* buffer, uint32_t* size) {
  if (!koregRoot()) return KOREG_E_NOT_UP;
  if (!path) return KOREG_E_NAME_MISSING;
  const char* valueName = nullptr;
  // For "CYCLICSYSTEM/SystemTick" the deepest key is CYCLICSYSTEM and valueName is "SystemTick".
  KoregScopedPath keys(KOREG_ROOT, path, separator, &valueName);
  if (keys.status() != KOREG_OK) return keys.status();
  return KORegQueryValueEx(keys.deepest(), valueName, flags, type, buffer, size);
}

KORegStatus KORegDirectQueryValue(const char* path, KORegValueType* type, void* buffer, uint32_t* size) {
  return KORegDirectQueryValueEx(path, '/', nullptr, type, buffer, size);
}

// Any failure gives the default, including a value longer than four bytes.
int32_t KORegDirectGetLong(const char* path, int32_t defaultValue) {
  int32_t number = 0;
  uint32_t size = sizeof(number);
  return KORegDirectQueryValueEx(path, '/', nullptr, nullptr, &number, &size) == KOREG_OK ? number : defaultValue;
}

uint32_t KORegDirectGetFlags(const char* path, uint32_t defaultFlags) {
  int32_t number = 0;
  uint32_t size = sizeof(number);
  uint32_t flags = 0;
  KORegStatus st = KORegDirectQueryValueEx(path, '/', &flags, nullptr, &number, &size);
  // A string such as "hello" needs 6 bytes and does not fit the number, but only the flags are
  // wanted here, so that status counts as success.
  return st == KOREG_OK || st == KOREG_E_BUFFER_SMALL ? flags : defaultFlags;
}

KORegStatus KORegDirectSetValue(const char* path, uint32_t flags, KORegValueType type, const void* data,
                                uint32_t size) {
  if (!koregRoot()) return KOREG_E_NOT_UP;
  if (!path) return KOREG_E_NAME_MISSING;
  const char* valueName = nullptr;
  KoregScopedPath keys(KOREG_ROOT, path, '/', &valueName);
  if (keys.status() != KOREG_OK) return keys.status();
  return KORegSetValue(keys.deepest(), valueName, flags, type, data, size);
}

KORegStatus KORegDirectSetLong(const char* path, int32_t value) {
  return KORegDirectSetValue(path, 0, KOREG_TYPE_LONG, &value, sizeof(value));
}

}  // extern "C"
