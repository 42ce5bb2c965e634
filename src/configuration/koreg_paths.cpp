/*
 * Turns separator-delimited paths into rows of open registry keys and builds such paths from
 * parts. Opening and creating share one routine: it checks the arguments, lets the walk open key
 * after key into a stack array, then copies that array into a heap block that becomes the path
 * handle. Slot 0 is the caller's start key, which is neither opened nor closed here; each later
 * slot holds one open that closing the path gives back. Closing also frees the handle, so it must
 * not be used afterwards.
 */
#include <stdarg.h>
#include <string.h>

#include "configuration/koreg_buf.h"
#include "configuration/koreg_path_walk.h"

namespace {

struct Span {
  const char* text;
  uint32_t length;
};

// Closes from the deepest key upwards and stops before slot 0, because the start key belongs to
// the caller.
void closeOpened(const KORegHandle* keys, uint32_t count) {
  for (uint32_t i = count; i > 1; --i) iVtreeCloseKey(koregKey(keys[i - 1]));
}

// Opens (or creates) one component below `parent`; short names are
// terminated on the stack, long ones on the heap.
KORegStatus openComponent(KORegHandle parent, Span part, bool create, uint32_t options, KORegHandle* key,
                          uint32_t* existed) {
  char local[64];
  KoregBuf heap(0);
  char* name = local;
  // A component of 63 characters and its terminator still fit on the stack; one of 64 goes to the
  // heap.
  if (part.length >= sizeof(local)) {
    if (!heap.grow(part.length + 1)) return KOREG_E_NO_MEMORY;
    name = heap.data();
  }
  memcpy(name, part.text, part.length);
  name[part.length] = '\0';
  *existed = 1;
  KORegStatus st = KORegOpenKey(parent, name, key);
  // Opening is tried first, so creation runs only for a missing key and `existed` keeps its 1 for
  // one already there.
  if (st == KOREG_E_KEY_NOT_FOUND && create) st = KORegCreateKey(parent, name, options, key, existed);
  return st;
}

}  // namespace

KORegStatus koregWalkPath(KORegHandle start, const char* path, char separator, bool create, uint32_t options,
                          uint32_t* existed, const char** valueName, KORegHandle (&keys)[kKoregPathSlots],
                          uint32_t* count) {
  if (!separator) separator = '/';
  if (!path) path = "";
  const char* end = path + strlen(path);
  if (valueName) {
    // The value name points into the caller's `path` and lives no longer than that text. For
    // "A/B/v" it is "v" and the walk covers A and B; for "v" alone no key is opened.
    const char* lastSep = strrchr(path, separator);
    *valueName = lastSep ? lastSep + 1 : path;
    end = lastSep ? lastSep : path;
  }

  Span parts[KOREG_PATH_MAX_COMPONENTS];
  uint32_t n = 0;
  for (const char* p = path; p < end;) {
    // Leading, doubled and trailing separators give no component: "/A//B/" yields A and B.
    if (*p == separator) {
      ++p;
      continue;
    }
    const char* q = p;
    while (q < end && *q != separator) ++q;
    // Too deep: refused before anything is opened or created.
    if (n == KOREG_PATH_MAX_COMPONENTS) return KOREG_E_KEY_NOT_FOUND;
    parts[n++] = Span{p, static_cast<uint32_t>(q - p)};
    p = q;
  }

  keys[0] = start;
  *count = 1;
  // Describes the deepest key only, and stays 1 when the path has no components.
  uint32_t lastExisted = 1;
  for (uint32_t i = 0; i < n; ++i) {
    KORegHandle key = 0;
    KORegStatus st = openComponent(keys[i], parts[i], create, options, &key, &lastExisted);
    if (st != KOREG_OK) {
      // Closes what this walk has opened; keys it created before the failure stay in the tree.
      closeOpened(keys, *count);
      *count = 0;
      if (st == KOREG_E_NO_MEMORY) return st;
      return KOREG_E_KEY_NOT_FOUND;
    }
    keys[++*count - 1] = key;
  }
  if (existed) *existed = lastExisted;
  return KOREG_OK;
}

namespace {

KORegStatus openPath(KORegHandle start, const char* path, char separator, bool create, uint32_t options,
                     uint32_t* existed, const char** valueName, KORegPathHandle* pathHandle) {
  if (!koregRoot()) return KOREG_E_NOT_UP;
  if (!koregKey(start)) return KOREG_E_BAD_HANDLE;
  if (create && !path) return KOREG_E_NAME_MISSING;
  if (!pathHandle) return KOREG_E_ARGUMENT;
  *pathHandle = nullptr;
  KORegHandle keys[kKoregPathSlots];
  uint32_t count = 0;
  KORegStatus st = koregWalkPath(start, path, separator, create, options, existed, valueName, keys, &count);
  if (st != KOREG_OK) return st;
  // One block holds the header and, right behind it, the key array, so a single free releases
  // both.
  auto* handle = static_cast<KORegPath*>(kmalloc(sizeof(KORegPath) + count * sizeof(KORegHandle)));
  if (!handle) {
    closeOpened(keys, count);
    return KOREG_E_NO_MEMORY;
  }
  handle->keys = reinterpret_cast<KORegHandle*>(handle + 1);
  memcpy(handle->keys, keys, count * sizeof(KORegHandle));
  handle->count = count;
  handle->owned = 1;
  *pathHandle = handle;
  return KOREG_OK;
}

}  // namespace

extern "C" {

KORegStatus KORegOpenPath(KORegHandle start, const char* path, char separator, const char** valueName,
                          KORegPathHandle* pathHandle) {
  return openPath(start, path, separator, false, 0, nullptr, valueName, pathHandle);
}

KORegStatus KORegCreatePath(KORegHandle start, const char* path, char separator, uint32_t options,
                            uint32_t* existed, KORegPathHandle* pathHandle) {
  return openPath(start, path, separator, true, options, existed, nullptr, pathHandle);
}

KORegHandle KORegPathGetKey(KORegPathHandle path) {
  return path && path->count ? path->keys[path->count - 1] : 0;
}

KORegStatus KORegPathForEachKey(KORegPathHandle path, uint32_t flags, KORegPathKeyCallback callback, void* user) {
  if (!path) return KOREG_E_BAD_HANDLE;
  if (!callback) return KOREG_E_ARGUMENT;
  uint32_t last = path->count - 1;  // index of the deepest key
  if (flags & KOREG_PATH_WITHOUT_DEEPEST) --last;
  // With only the start key and the deepest left out, `last` wraps round to 4294967295; the second
  // condition then keeps the loop from running.
  for (uint32_t i = 1; i <= last && last < path->count; ++i) {
    // With four keys `last` is 3, so deepest first visits 3, 2, 1.
    uint32_t at = (flags & KOREG_PATH_DEEPEST_FIRST) ? last + 1 - i : i;
    if (!callback(path->keys[at], user)) break;
  }
  return KOREG_OK;
}

void KORegClosePath(KORegPathHandle path) {
  if (!path) return;
  closeOpened(path->keys, path->count);
  path->count = 0;
  if (path->owned) kofree(path);
}

// The list of parts must end with a null pointer. Text that does not fit is cut and terminated,
// and the result is null: with size 8, the parts "TASKS" and "ab" leave "TASKS/a" in the buffer.
char* KORegBuildPath(char* buffer, uint32_t size, char separator, const char* part, ...) {
  if (!buffer || size == 0) return nullptr;
  buffer[0] = '\0';
  if (!part) return nullptr;
  if (!separator) separator = '/';
  const char sep[2] = {separator, '\0'};
  uint32_t used = 0;
  auto append = [&](const char* text) {
    size_t n = strlen(text);
    size_t room = size - 1 - used;
    size_t take = n < room ? n : room;
    memcpy(buffer + used, text, take);
    used += static_cast<uint32_t>(take);
    buffer[used] = '\0';
    return take == n;
  };
  bool fits = append(part);
  va_list args;
  va_start(args, part);
  for (const char* next = va_arg(args, const char*); fits && next; next = va_arg(args, const char*)) {
    fits = append(sep) && append(next);
  }
  va_end(args);
  return fits ? buffer : nullptr;
}

}  // extern "C"
