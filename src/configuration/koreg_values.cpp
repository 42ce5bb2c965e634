/*
 * Reads, writes, lists and deletes the named values of a registry key. The calls check that the
 * registry is up, fetch the key's value set and work on it under the value lock, which stays held
 * while data is copied out. Lookup by name and by index share one routine that hands out type,
 * flags and data. The change hook is called for non-volatile values only, once the lock has been
 * released.
 */
#include <string.h>

#include "configuration/koreg_state.h"

namespace {

// A null or empty name is stored under this text, and enumeration turns it back into an empty
// name. A caller passing "_noID" reaches the same item.
const char* const kNoId = "_noID";

const char* storedName(const char* name) { return name && *name ? name : kNoId; }

ValueSet* valuesOf(KORegHandle handle) {
  VtreeKey* key = koregKey(handle);
  return key ? iVtreeGetValueSet(key) : nullptr;
}

// A string counts its terminator, so "abc" needs 4 bytes; an item of type none needs 0.
uint32_t dataSize(const ValueSetItem* item) {
  switch (item->type) {
    case KOREG_TYPE_LONG:
    case KOREG_TYPE_BOOL: return 4;
    case KOREG_TYPE_STRING: return static_cast<uint32_t>(strlen(item->value.text)) + 1;
    case KOREG_TYPE_BINARY: return item->length;
    default: return 0;
  }
}

// A number is copied whole or not at all, while strings and binaries are cut to the capacity. With
// capacity 4, "abcdef" arrives as "abc" and a terminator.
void copyData(const ValueSetItem* item, void* buffer, uint32_t capacity) {
  switch (item->type) {
    case KOREG_TYPE_LONG:
    case KOREG_TYPE_BOOL:
      if (capacity >= 4) memcpy(buffer, &item->value.number, 4);
      break;
    case KOREG_TYPE_STRING:
      if (capacity > 0) {
        uint32_t n = static_cast<uint32_t>(strnlen(item->value.text, capacity - 1));
        memcpy(buffer, item->value.text, n);
        static_cast<char*>(buffer)[n] = '\0';
      }
      break;
    case KOREG_TYPE_BINARY:
      if (item->length) memcpy(buffer, item->value.bytes, item->length < capacity ? item->length : capacity);
      break;
    default: break;
  }
}

// Flags, type and data of one item; the caller holds the value lock.
KORegStatus readItem(const ValueSetItem* item, uint32_t* flags, KORegValueType* type, void* buffer,
                     uint32_t* size) {
  if (flags) *flags = item->flags;
  if (type) *type = item->type;
  if (!size) return KOREG_OK;
  // `size` carries the capacity in and the needed size out, so the capacity is saved before it is
  // overwritten. A null buffer with size 0 thus asks for the size and gets KOREG_E_BUFFER_SMALL if
  // there is any data.
  uint32_t capacity = *size;
  uint32_t needed = dataSize(item);
  *size = needed;
  if (buffer) copyData(item, buffer, capacity);
  return capacity < needed ? KOREG_E_BUFFER_SMALL : KOREG_OK;
}

// `size` counts only for a binary. A long or boolean is read as 4 bytes, through memcpy because
// `data` need not be aligned, and a string is read up to its terminator.
ValueSetItem* storeItem(ValueSet* set, const char* name, KORegValueType type, const void* data, uint32_t size) {
  int32_t number = 0;
  switch (type) {
    case KOREG_TYPE_NONE: return vsAddItem(set, name);
    case KOREG_TYPE_LONG:
      memcpy(&number, data, 4);
      return vsAddLongItem(set, name, number);
    case KOREG_TYPE_STRING: return vsAddStringItem(set, name, static_cast<const char*>(data));
    case KOREG_TYPE_BOOL:
      memcpy(&number, data, 4);
      return vsAddBoolItem(set, name, number);
    case KOREG_TYPE_BINARY: return vsAddBinaryItem(set, name, data, size);
    default: return nullptr;
  }
}

bool supportedType(KORegValueType type) {
  return type == KOREG_TYPE_NONE || type == KOREG_TYPE_LONG || type == KOREG_TYPE_STRING ||
         type == KOREG_TYPE_BOOL || type == KOREG_TYPE_BINARY;
}

}  // namespace

extern "C" {

KORegStatus KORegSetValue(KORegHandle key, const char* name, uint32_t flags, KORegValueType type, const void* data,
                          uint32_t size) {
  if (!koregRoot()) return KOREG_E_NOT_UP;
  if (!data && type != KOREG_TYPE_NONE) return KOREG_E_ARGUMENT;
  name = storedName(name);
  ValueSet* set = valuesOf(key);
  if (!set) return KOREG_E_BAD_HANDLE;
  uint32_t oldFlags = 0;
  {
    KoregValueLock lock(koregKey(key));
    ValueSetItem* item = vsFindItem(set, name);
    // A value never changes its type: it has to be deleted first.
    if (item && item->type != type) return KOREG_E_TYPE_DIFFERS;
    // Has to be refused before storing: storeItem answers null for an unknown type too, and null
    // is reported below as missing memory.
    if (!supportedType(type)) return KOREG_E_BAD_TYPE;
    if (item) oldFlags = item->flags;
    item = storeItem(set, name, type, data, size);
    if (!item) return KOREG_E_NO_MEMORY;
    item->flags = flags;
  }
  // The old flags count as well, so a value that has just lost KOREG_FLAG_NV is still reported.
  // The lock scope has ended by now, as koregNotify requires.
  if ((oldFlags | flags) & KOREG_FLAG_NV) koregNotify(key);
  return KOREG_OK;
}

KORegStatus KORegQueryValueEx(KORegHandle key, const char* name, uint32_t* flags, KORegValueType* type,
                              void* buffer, uint32_t* size) {
  if (!koregRoot()) return KOREG_E_NOT_UP;
  name = storedName(name);
  ValueSet* set = valuesOf(key);
  if (!set) return KOREG_E_BAD_HANDLE;
  KoregValueLock lock(koregKey(key));
  ValueSetItem* item = vsFindItem(set, name);
  if (!item) return KOREG_E_VALUE_NOT_FOUND;
  return readItem(item, flags, type, buffer, size);
}

KORegStatus KORegQueryValue(KORegHandle key, const char* name, KORegValueType* type, void* buffer,
                            uint32_t* size) {
  KORegValueType found = KOREG_TYPE_NONE;
  KORegStatus st = KORegQueryValueEx(key, name, nullptr, &found, buffer, size);
  if (st != KOREG_OK && st != KOREG_E_BUFFER_SMALL) return st;
  if (type) *type = found;
  // The reported size leaves out the terminator, also when the buffer was too small: "abc" gives 3
  // but needs a buffer of 4. It cannot wrap, since a string needs at least 1 byte.
  if (found == KOREG_TYPE_STRING && size) --*size;
  return st;
}

KORegStatus KORegEnumValueRaw(KORegHandle key, uint32_t index, char* name, uint32_t* nameLength,
                              KORegValueType* type, void* data, uint32_t* dataSize) {
  if (!koregRoot()) return KOREG_E_NOT_UP;
  if (!nameLength) return KOREG_E_ARGUMENT;
  ValueSet* set = valuesOf(key);
  if (!set) return KOREG_E_BAD_HANDLE;
  KoregValueLock lock(koregKey(key));
  // A larger index would turn negative in the signed parameter; here it simply ends the
  // enumeration.
  ValueSetItem* item = index <= INT32_MAX ? vsGetItemAt(set, static_cast<int32_t>(index)) : nullptr;
  if (!item) return KOREG_E_NO_MORE_ENTRIES;
  const char* shown = strcmp(item->name, kNoId) == 0 ? "" : item->name;
  uint32_t needed = static_cast<uint32_t>(strlen(shown)) + 1;
  uint32_t capacity = *nameLength;
  if (name && capacity > 0) {
    uint32_t n = needed <= capacity ? needed - 1 : capacity - 1;
    memcpy(name, shown, n);
    name[n] = '\0';
  }
  *nameLength = needed;
  KORegStatus st = readItem(item, nullptr, type, data, dataSize);
  // A short name buffer outranks the status of the data, which has already been read, so the
  // needed sizes of both are known after one call.
  if (name && capacity < needed) return KOREG_E_BUFFER_SMALL;
  return st;
}

KORegStatus KORegEnumValue(KORegHandle key, uint32_t index, char* name, uint32_t* nameLength,
                           KORegValueType* type, void* data, uint32_t* dataSize) {
  if (!koregRoot()) return KOREG_E_NOT_UP;
  if (!name || !nameLength) return KOREG_E_ARGUMENT;
  KORegValueType found = KOREG_TYPE_NONE;
  uint32_t* size = data ? dataSize : nullptr;
  KORegStatus st = KORegEnumValueRaw(key, index, name, nameLength, &found, data, size);
  // On failure the lengths still count the terminators, which makes them the sizes to pass on the
  // next try; `type` is not written.
  if (st != KOREG_OK) return st;
  if (type) *type = found;
  --*nameLength;
  if (found == KOREG_TYPE_STRING && size) --*size;
  return st;
}

KORegStatus KORegDeleteValue(KORegHandle key, const char* name) {
  if (!koregRoot()) return KOREG_E_NOT_UP;
  name = storedName(name);
  ValueSet* set = valuesOf(key);
  if (!set) return KOREG_E_BAD_HANDLE;
  uint32_t flags;
  {
    KoregValueLock lock(koregKey(key));
    ValueSetItem* item = vsFindItem(set, name);
    if (!item) return KOREG_E_VALUE_NOT_FOUND;
    // Read before the removal, which moves the following items over this slot.
    flags = item->flags;
    vsRemoveItem(set, item);
  }
  if (flags & KOREG_FLAG_NV) koregNotify(key);
  return KOREG_OK;
}

}  // extern "C"
