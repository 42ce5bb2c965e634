#pragma once
// The key tree under the registry: named keys, each owning a value set,
// with reference-counted key handles (a handle is the key's address),
// sub-keys in a sorted singly linked list, enumeration by index and a
// delete that can wait until the key's handles are closed. It knows no
// paths: every operation names one sub-key of one key.
//
// Cost: per key one record (about 60 bytes) plus its value set. Open and
// insert walk the parent's sorted list, with three shortcuts: a name after
// the last sub-key is appended or rejected after one comparison, the last
// hit costs one comparison, and enumeration by ascending index continues
// from a cursor (a full enumeration is linear).
// Allocates: key records from the plain heap, recycled through the tree's
// free list; released only by iVtreeDeleteTree.
// Locking: done inside. Every structural operation holds the tree lock
// (a recursive kernel critical section); a blocking delete leaves it while
// it waits. Value sets are not guarded by the tree lock: callers bracket
// every read and change of one with iVtreeLockValues/iVtreeUnlockValues.
// The two locks are never nested by the tree.
//
// Names sort by byte weights: 0 < '\' < '/' < byte 1 < every other byte
// in unsigned order; case matters ('A' before 'a'); a missing name sorts
// first.
#include <stdint.h>

#include "configuration/koreg_valueset.h"

typedef uint16_t VtreeStatus;

enum {
  VTREE_E_NAME_MISSING = 26901,
  VTREE_E_NO_SUCH_KEY = 26902,     // also: parent or key marked for deletion
  VTREE_E_NO_MEMORY = 26903,
  VTREE_E_NO_MORE_KEYS = 26904,
  VTREE_E_BUFFER_SMALL = 26905,
  VTREE_E_BAD_HANDLE = 26906,      // missing key, or neither the root nor open
  VTREE_E_VALUE_NOT_FOUND = 26907,
  VTREE_E_BAD_VALUE_TYPE = 26908,
  VTREE_E_KEY_IN_USE = 26909,      // open below, or blocking delete timed out
  VTREE_E_TYPE_DIFFERS = 26910,
  VTREE_E_ARGUMENT = 26911,        // missing output, or not a root
};

typedef struct VtreeKey VtreeKey;

// Negative, zero or positive as `a` sorts before, with or after `b`.
int iVtreeCollate(const char* a, const char* b);

VtreeStatus iVtreeCreate(VtreeKey** root);
// Opens or creates the sub-key `name`; *existed (optional) tells which.
VtreeStatus iVtreeInsertKey(VtreeKey* parent, const char* name, uint32_t options, VtreeKey** key,
                            uint32_t* existed);
VtreeStatus iVtreeOpenKey(VtreeKey* parent, const char* name, VtreeKey** key);
VtreeStatus iVtreeCloseKey(VtreeKey* key);
// Name of the sub-key at `index`; *length becomes the name's length + 1.
// Without a buffer only measures.
VtreeStatus iVtreeEnumKey(VtreeKey* parent, uint32_t index, char* buffer, uint32_t* length);
// Removes the sub-key and its subtree. While the key itself is open it
// waits up to `timeoutUs` (0: not at all, RTK_WAIT_FOREVER: without end)
// for the last close; keys open below it make it fail at once.
VtreeStatus iVtreeDeleteKeyBlocking(VtreeKey* parent, const char* name, uint32_t timeoutUs);
// Deletes the root's sub-keys and releases the whole tree; handles still
// open into it dangle afterwards.
VtreeStatus iVtreeDeleteTree(VtreeKey* root);
ValueSet* iVtreeGetValueSet(VtreeKey* key);
VtreeStatus iVtreeSetValueSet(VtreeKey* key, ValueSet* values);
void iVtreeLockValues(VtreeKey* key);
void iVtreeUnlockValues(VtreeKey* key);
