/*
 * Keeps named, typed items in one growing array and owns the names and data blocks they point to.
 * The typed adds go through the plain add, which finds or appends the item and hands it back
 * empty, and then fill in type and data. The index of the last hit is a mere hint for where a
 * search starts, so a stale one costs time but never a wrong result.
 */
#include "configuration/koreg_valueset.h"

#include <string.h>

#include "kernel/base/kmalloc.h"

namespace {

char* copyText(const char* text) {
  size_t n = strlen(text) + 1;
  auto* copy = static_cast<char*>(kmalloc(n));
  if (copy) memcpy(copy, text, n);
  return copy;
}

// The type tells which union member is owned, so it is cleared only after the frees; a second call
// then frees nothing. Name and flags stay.
void releaseData(ValueSetItem* item) {
  if (item->type == KOREG_TYPE_STRING) kofree(item->value.text);
  if (item->type == KOREG_TYPE_BINARY) kofree(item->value.bytes);
  item->value.number = 0;
  item->length = 0;
  item->type = KOREG_TYPE_NONE;
}

// The next free slot, growing the array when it is full; null (set
// unchanged) at the 16-bit limit or when memory runs out.
ValueSetItem* appendSlot(ValueSet* set, char* ownedName) {
  if (set->count >= set->capacity) {
    if (set->capacity >= VS_MAX_ITEMS) return nullptr;
    uint32_t grown = 6u + set->capacity + set->capacity / 5u;
    // Keeps the capacity within its 16-bit field: from 60000 the formula gives 6 + 60000 + 12000 =
    // 72006, which becomes 65535.
    if (grown > VS_MAX_ITEMS) grown = VS_MAX_ITEMS;
    auto* items = static_cast<ValueSetItem*>(kmalloc(grown * sizeof(ValueSetItem)));
    if (!items) return nullptr;
    if (set->count) memcpy(items, set->items, set->count * sizeof(ValueSetItem));
    kofree(set->items);
    set->items = items;
    set->capacity = static_cast<uint16_t>(grown);
  }
  ValueSetItem* slot = &set->items[set->count++];
  // After a removal the slot behind the last item still holds old pointers, so it must be cleared
  // before reuse.
  memset(slot, 0, sizeof(*slot));
  slot->name = ownedName;
  return slot;
}

}  // namespace

ValueSet* vsCreate(const char* name) {
  auto* set = static_cast<ValueSet*>(kmalloc(sizeof(ValueSet)));
  if (!set) return nullptr;
  memset(set, 0, sizeof(*set));
  if (name && !(set->name = copyText(name))) {
    kofree(set);
    return nullptr;
  }
  return set;
}

void vsDestroy(ValueSet* set) {
  if (!set) return;
  for (uint16_t i = 0; i < set->count; ++i) {
    releaseData(&set->items[i]);
    kofree(set->items[i].name);
  }
  kofree(set->items);
  kofree(set->name);
  kofree(set);
}

ValueSetItem* vsFindItem(ValueSet* set, const char* name) {
  if (!set || !name) return nullptr;
  if (set->lastHit >= set->count) set->lastHit = 0;
  // Searches from the hint to the end and then wraps round: with hint 3 in 5 items the order is 3,
  // 4, 0, 1, 2. A miss leaves the hint as it was.
  for (uint16_t i = set->lastHit; i < set->count; ++i) {
    if (strcmp(set->items[i].name, name) == 0) {
      set->lastHit = i;
      return &set->items[i];
    }
  }
  for (uint16_t i = 0; i < set->lastHit; ++i) {
    if (strcmp(set->items[i].name, name) == 0) {
      set->lastHit = i;
      return &set->items[i];
    }
  }
  return nullptr;
}

ValueSetItem* vsGetItemAt(ValueSet* set, int32_t index) {
  if (!set || !set->items || index < 0 || index >= set->count) return nullptr;
  return &set->items[index];
}

ValueSetItem* vsAddItem(ValueSet* set, const char* name) {
  if (!set || !name) return nullptr;
  if (ValueSetItem* found = vsFindItem(set, name)) {
    // This branch allocates nothing, so replacing an existing item cannot fail once the new data
    // has been copied.
    releaseData(found);
    return found;
  }
  char* copy = copyText(name);
  if (!copy) return nullptr;
  ValueSetItem* slot = appendSlot(set, copy);
  // appendSlot takes over the name only when it succeeds.
  if (!slot) kofree(copy);
  return slot;
}

ValueSetItem* vsAddLongItem(ValueSet* set, const char* name, int32_t value) {
  ValueSetItem* item = vsAddItem(set, name);
  if (item) {
    item->type = KOREG_TYPE_LONG;
    item->value.number = value;
  }
  return item;
}

ValueSetItem* vsAddBoolItem(ValueSet* set, const char* name, int32_t value) {
  ValueSetItem* item = vsAddItem(set, name);
  if (item) {
    item->type = KOREG_TYPE_BOOL;
    item->value.number = value != 0;
  }
  return item;
}

ValueSetItem* vsAddStringItem(ValueSet* set, const char* name, const char* text) {
  if (!set || !name || !text) return nullptr;
  // Copying first also allows `text` to be the item's own present string, which vsAddItem frees.
  char* copy = copyText(text);
  if (!copy) return nullptr;
  ValueSetItem* item = vsAddItem(set, name);
  if (!item) {
    kofree(copy);
    return nullptr;
  }
  item->type = KOREG_TYPE_STRING;
  item->value.text = copy;
  return item;
}

ValueSetItem* vsAddBinaryItem(ValueSet* set, const char* name, const void* bytes, uint32_t length) {
  if (!set || !name) return nullptr;
  uint8_t* copy = nullptr;
  if (bytes && length) {
    copy = static_cast<uint8_t*>(kmalloc(length));
    if (!copy) return nullptr;
    memcpy(copy, bytes, length);
  }
  ValueSetItem* item = vsAddItem(set, name);
  if (!item) {
    kofree(copy);
    return nullptr;
  }
  item->type = KOREG_TYPE_BINARY;
  item->value.bytes = copy;
  // Null bytes with a non-zero length are stored as length 0, so the length never promises bytes
  // that are not there.
  item->length = copy ? length : 0;
  return item;
}

ValueSet* vsRemoveItem(ValueSet* set, ValueSetItem* item) {
  if (!set || !item || !set->items) return nullptr;
  // For an item in front of the array the unsigned difference wraps, hence the separate address
  // comparison; the remainder rejects pointers into the middle of a slot.
  uintptr_t offset = reinterpret_cast<uintptr_t>(item) - reinterpret_cast<uintptr_t>(set->items);
  if (reinterpret_cast<uintptr_t>(item) < reinterpret_cast<uintptr_t>(set->items) ||
      offset % sizeof(ValueSetItem) != 0 || offset / sizeof(ValueSetItem) >= set->count) {
    return nullptr;
  }
  uint16_t index = static_cast<uint16_t>(offset / sizeof(ValueSetItem));
  releaseData(item);
  kofree(item->name);
  // Keeps the insertion order: removing index 1 of 5 moves 3 items, and their indices drop by one.
  memmove(&set->items[index], &set->items[index + 1], (set->count - index - 1) * sizeof(ValueSetItem));
  --set->count;
  if (set->lastHit >= set->count) set->lastHit = 0;
  return set;
}
