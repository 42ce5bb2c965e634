#pragma once
// Value sets: a small list of named, typed items. Each registry key owns
// one (its values); service requests carry their arguments in one.
//
// Cost: items are one contiguous array in insertion order; lookup by name
// is linear but starts at the last hit, so repeated and in-order lookups
// cost one comparison. Growth is 6 + 1.2 x capacity slots (6, 13, 21, ...).
// Allocates: yes, from the plain heap (kmalloc) for the set, the item
// array, every name and every string or byte block.
// Locking: none inside; the owner serialises every read and change (the
// registry holds its tree's value lock, including while copying data out).
//
// Pointers returned by the set (items, names, data) stay valid only until
// the set is next changed.
#include <stdint.h>

typedef uint32_t KORegValueType;

enum {
  KOREG_TYPE_NONE = 0,
  KOREG_TYPE_LONG = 2,
  KOREG_TYPE_STRING = 4,
  KOREG_TYPE_BOOL = 8,
  KOREG_TYPE_BINARY = 13,
};

// Flag bit 0: the value is kept in non-volatile memory. Other bits are
// stored and returned unchanged.
#define KOREG_FLAG_NV 0x1u

typedef struct ValueSetItem {
  KORegValueType type;
  char* name;
  union {
    int32_t number;   // long; 0 or 1 for a boolean
    char* text;       // string, owned
    uint8_t* bytes;   // binary, owned (null when length is 0)
  } value;
  uint32_t length;    // byte count of a binary, else 0
  uint32_t flags;
} ValueSetItem;

typedef struct ValueSet {
  char* name;          // null for a tree's root key
  uint16_t capacity;
  uint16_t count;
  uint16_t lastHit;
  ValueSetItem* items;
} ValueSet;

#define VS_MAX_ITEMS 65535u

// Null when memory runs out; `name` (may be null) is copied.
ValueSet* vsCreate(const char* name);
// Null is accepted.
void vsDestroy(ValueSet* set);
ValueSetItem* vsFindItem(ValueSet* set, const char* name);
ValueSetItem* vsGetItemAt(ValueSet* set, int32_t index);
// The item of that name, existing (position, name and flags kept) or newly
// appended (flags 0), with its data released and its type none.
ValueSetItem* vsAddItem(ValueSet* set, const char* name);
ValueSetItem* vsAddLongItem(ValueSet* set, const char* name, int32_t value);
ValueSetItem* vsAddBoolItem(ValueSet* set, const char* name, int32_t value);
// The string and binary adds copy the data before touching the set: when
// the copy cannot be made they answer null and an existing item keeps its
// old value. A binary with no bytes or length 0 is stored empty.
ValueSetItem* vsAddStringItem(ValueSet* set, const char* name, const char* text);
ValueSetItem* vsAddBinaryItem(ValueSet* set, const char* name, const void* bytes, uint32_t length);
// Null when the set is null or `item` is not exactly one of its slots.
ValueSet* vsRemoveItem(ValueSet* set, ValueSetItem* item);
