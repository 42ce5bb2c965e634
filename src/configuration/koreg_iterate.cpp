/*
 * Walks the sub-keys or values of a key by index and hands each to a callback, and builds the
 * copying of whole key trees on these two walks. A copy creates the new key, then recurses through
 * copySubKey for each sub-key, and sets the values last. An entry too big for the buffers makes
 * them grow and is then asked for again.
 */
#include <string.h>

#include "configuration/koreg_buf.h"
#include "configuration/koreg_path_walk.h"

namespace {

// Starting sizes, not limits.
constexpr uint32_t kNameStart = 128;
constexpr uint32_t kDataStart = 256;

// One per level of the copy. A callback can only say go on or stop, so the reason for a stop is
// left in `status`.
struct CopyFrame {
  KORegHandle destination;  // the new key the source's content goes into
  KORegStatus status;
};

KORegStatus copyInto(KORegHandle source, KORegHandle parent, const char* name, KORegStatus* status);

int copySubKey(KORegHandle subKey, const char* name, void* user) {
  auto* frame = static_cast<CopyFrame*>(user);
  return copyInto(subKey, frame->destination, name, &frame->status) == KOREG_OK;
}

int copyValue(const char* name, KORegValueType type, const void* data, uint32_t size, void* user) {
  auto* frame = static_cast<CopyFrame*>(user);
  // Copies are never NV: flags 0.
  frame->status = KORegSetValue(frame->destination, name, 0, type, data, size);
  return frame->status == KOREG_OK;
}

// Creates `name` below `parent` and fills it from `source`, unless it
// already existed. The first failure is returned (and left in *status).
KORegStatus copyInto(KORegHandle source, KORegHandle parent, const char* name, KORegStatus* status) {
  // Stays 0 when the creation fails, which is how the close below knows there is nothing to close.
  KORegHandle destination = 0;
  uint32_t existed = 0;
  KORegStatus st = KORegCreateKey(parent, name, 0, &destination, &existed);
  if (st == KOREG_OK && !existed) {
    CopyFrame frame{destination, KOREG_OK};
    st = KORegIterateSubKeys(source, nullptr, 0, 0, copySubKey, &frame);
    // A walk stopped by its callback still answers KOREG_OK, so the callback's own failure has to
    // be picked up from the frame.
    if (st == KOREG_OK) st = frame.status;
    if (st == KOREG_OK) st = KORegIterateValue(source, nullptr, 0, 0, copyValue, &frame);
    if (st == KOREG_OK) st = frame.status;
  }
  if (destination) KORegCloseKey(destination);
  *status = st;
  return st;
}

}  // namespace

extern "C" {

KORegStatus KORegIterateSubKeys(KORegHandle start, const char* path, char separator, uint32_t firstIndex,
                                KORegSubKeyCallback callback, void* user) {
  if (!koregRoot()) return KOREG_E_NOT_UP;
  if (!koregKey(start)) return KOREG_E_BAD_HANDLE;
  if (!callback) return KOREG_E_ARGUMENT;
  KoregScopedPath keys(start, path, separator, nullptr);
  if (keys.status() != KOREG_OK) return KOREG_E_KEY_NOT_FOUND;
  KORegHandle parent = keys.deepest();
  KoregBuf name(kNameStart);
  if (!name.ok()) return KOREG_E_NO_MEMORY;
  for (uint32_t index = firstIndex;; ++index) {
    uint32_t length = name.size();
    KORegStatus st = KORegEnumKeyRaw(parent, index, name.data(), &length);
    if (st == KOREG_E_BUFFER_SMALL) {
      if (!name.grow(length)) return KOREG_E_NO_MEMORY;
      // Cancels the loop's increment so that the same entry is read again. At index 0 it wraps
      // round and the increment brings it back to 0. A name of 200 characters reports 201 and fits
      // on the second try.
      --index;
      continue;
    }
    if (st == KOREG_E_NO_MORE_ENTRIES) return KOREG_OK;
    if (st != KOREG_OK) return st;
    KORegHandle subKey = 0;
    // A sub-key deleted since it was enumerated is passed over.
    if (KORegOpenKey(parent, name.data(), &subKey) != KOREG_OK) continue;
    // The handle is this loop's and is closed right after the call; a callback must neither close
    // it nor keep it.
    int more = callback(subKey, name.data(), user);
    KORegCloseKey(subKey);
    if (!more) return KOREG_OK;
  }
}

KORegStatus KORegIterateValue(KORegHandle start, const char* path, char separator, uint32_t firstIndex,
                              KORegValueCallback callback, void* user) {
  if (!koregRoot()) return KOREG_E_NOT_UP;
  if (!koregKey(start)) return KOREG_E_BAD_HANDLE;
  if (!callback) return KOREG_E_ARGUMENT;
  KoregScopedPath keys(start, path, separator, nullptr);
  // Unlike the sub-key walk, a path that cannot be opened counts as having no values.
  if (keys.status() != KOREG_OK) return KOREG_OK;
  // Has to come before the cast to 16 bits, which would turn 65536 into 0 and walk from the start.
  if (firstIndex > VS_MAX_ITEMS) return KOREG_OK;
  KORegHandle key = keys.deepest();
  KoregBuf name(kNameStart);
  KoregBuf data(kDataStart);
  if (!name.ok() || !data.ok()) return KOREG_E_NO_MEMORY;
  // 16-bit like the value set's own count: it cannot pass 65535 entries.
  for (uint16_t index = static_cast<uint16_t>(firstIndex);; ++index) {
    uint32_t nameLength = name.size();
    uint32_t dataSize = data.size();
    KORegValueType type = KOREG_TYPE_NONE;
    KORegStatus st = KORegEnumValueRaw(key, index, name.data(), &nameLength, &type, data.data(), &dataSize);
    if (st == KOREG_E_BUFFER_SMALL) {
      // Either one may have been too small; grow leaves a buffer that is big enough alone.
      if (!name.grow(nameLength) || !data.grow(dataSize)) return KOREG_E_NO_MEMORY;
      --index;
      continue;
    }
    if (st == KOREG_E_NO_MORE_ENTRIES) return KOREG_OK;
    if (st != KOREG_OK) return st;
    // Name and data lie in buffers that the next entry overwrites, so a callback must copy what it
    // wants to keep.
    if (!callback(name.data(), type, data.data(), dataSize, user)) return KOREG_OK;
  }
}

// Both names are taken below `key`. The source is opened first, so a missing source leaves no
// empty destination behind.
KORegStatus KORegCopyKey(KORegHandle key, const char* source, const char* destination) {
  KORegHandle from = 0;
  KORegStatus st = KORegOpenKey(key, source, &from);
  if (st != KOREG_OK) return st;
  KORegStatus status = KOREG_OK;
  st = copyInto(from, key, destination, &status);
  KORegCloseKey(from);
  return st;
}

}  // extern "C"
