/*
 * Holds the key tree: each key has a value set, a sorted list of children and a count of opens.
 * Lookups and changes run under one tree lock, which a blocking delete leaves while it waits for a
 * key's last close. A child is reached through its parent by insert or open and given back by
 * close; closing does not remove it, only a delete does. Released records go to a free list and
 * return to the heap when the tree is destroyed. Values have their own lock, which no function
 * here holds together with the tree lock.
 */
#include "configuration/koreg_vtree.h"

#include <array>
#include <string.h>

#include "kernel/base/kmalloc.h"
#include "kernel/rtk_lock.h"

// One per tree, pointed to by every key in it. A released record has lost that pointer, so the
// entry checks refuse it until it is reused.
struct VtreeShared {
  VtreeKey* freeKeys;  // released records, linked through `next`
  RtkIdent treeLock;
  RtkIdent valueLock;
};

struct VtreeKey {
  ValueSet* values;     // its name is the key's name
  VtreeKey* next;       // next sibling in collation order (or next free record)
  VtreeKey* firstChild;
  VtreeKey* lastChild;
  VtreeKey* parent;     // lets subtree walks run without recursion on small task stacks
  // A child that an insert, open or enumeration ended on, tried before the list is scanned. A
  // delete must clear it before the record is released.
  VtreeKey* lastHit;
  // Where the last enumeration stopped, at position `cursorIndex`. Usable only while
  // `cursorChangeCount` equals `changeCount`, which inserts and deletes raise.
  VtreeKey* cursorKey;
  uint32_t cursorIndex;
  uint32_t changeCount;
  uint32_t cursorChangeCount;
  uint32_t childCount;
  uint32_t openCount;
  RtkIdent deleteWait;  // non-zero: marked for deletion, a deleter waits on it
  VtreeShared* shared;
  uint8_t isRoot;
};

namespace {

// The terminator sorts lowest, then backslash, slash and byte 1, then the rest in byte order, so
// "a/b" comes before "a.b" although '/' follows '.' in ASCII. All weights differ, so only equal
// names compare as 0; the largest, 255 + 32 = 287, needs 16 bits.
constexpr std::array<uint16_t, 256> makeWeights() {
  std::array<uint16_t, 256> w{};
  for (int b = 0; b < 256; ++b) w[b] = static_cast<uint16_t>(b + 32);
  w[0] = 0;
  w['\\'] = 1;
  w['/'] = 2;
  w[1] = 3;
  return w;
}
constexpr std::array<uint16_t, 256> kWeights = makeWeights();

const char* keyName(const VtreeKey* key) { return key->values ? key->values->name : nullptr; }

// The tree lock, left and entered again around the wait of a blocking delete.
class TreeLock {
 public:
  explicit TreeLock(VtreeShared* shared) : cs_(shared->treeLock) { RtkEnterCriticalSection(cs_); }
  ~TreeLock() { RtkLeaveCriticalSection(cs_); }
  TreeLock(const TreeLock&) = delete;
  TreeLock& operator=(const TreeLock&) = delete;
  // Must be followed by enter() before the scope ends, because the destructor leaves the lock once
  // more.
  void leave() { RtkLeaveCriticalSection(cs_); }
  void enter() { RtkEnterCriticalSection(cs_); }

 private:
  RtkIdent cs_;
};

// The root's open count stays 0, so it passes by its flag; another key must be held open to serve
// as parent.
bool validParent(const VtreeKey* key) { return key->isRoot || key->openCount > 0; }

VtreeKey* takeRecord(VtreeShared* shared) {
  VtreeKey* key = shared->freeKeys;
  if (key) {
    shared->freeKeys = key->next;
  } else {
    key = static_cast<VtreeKey*>(kmalloc(sizeof(VtreeKey)));
    if (!key) return nullptr;
  }
  memset(key, 0, sizeof(*key));
  return key;
}

// The value set must be destroyed first, since clearing the record drops the pointer to it.
void releaseRecord(VtreeShared* shared, VtreeKey* key) {
  memset(key, 0, sizeof(*key));
  key->next = shared->freeKeys;
  shared->freeKeys = key;
}

// Depth-first successor of `k` inside the subtree of `top` (excluding
// `top` itself), or null when the walk is done.
VtreeKey* nextBelow(VtreeKey* k, VtreeKey* top) {
  if (k->firstChild) return k->firstChild;
  // Climbs until a key has a next sibling; stopping at `top` keeps the walk out of the siblings of
  // `top`.
  while (k != top) {
    if (k->next) return k->next;
    k = k->parent;
  }
  return nullptr;
}

bool openBelow(VtreeKey* top) {
  for (VtreeKey* k = top->firstChild; k; k = nextBelow(k, top)) {
    if (k->openCount > 0) return true;
  }
  return false;
}

// Releases every key below `top` (not `top`); the worklist runs through
// the sibling links, so no recursion and no extra memory is needed.
void freeBelow(VtreeShared* shared, VtreeKey* top) {
  VtreeKey* work = top->firstChild;
  while (work) {
    VtreeKey* k = work;
    work = k->next;
    if (k->firstChild) {
      // Puts the children of `k` in front of the remaining work. With A and B below `top` and A1,
      // A2 below A, the list after A is A1, A2, B. This relies on `lastChild` being the true end
      // of the child list.
      k->lastChild->next = work;
      work = k->firstChild;
    }
    vsDestroy(k->values);
    releaseRecord(shared, k);
  }
  // `lastHit` and `cursorKey` of `top` may still point at released records, so `top` cannot serve
  // as a parent again; both callers release it next.
  top->firstChild = top->lastChild = nullptr;
  top->childCount = 0;
}

// The sub-key `name` of `parent` and its predecessor in the list.
VtreeKey* findChild(VtreeKey* parent, const char* name, VtreeKey** before) {
  VtreeKey* prev = nullptr;
  for (VtreeKey* k = parent->firstChild; k; prev = k, k = k->next) {
    int c = iVtreeCollate(name, keyName(k));
    if (c == 0) {
      *before = prev;
      return k;
    }
    if (c < 0) break;
  }
  return nullptr;
}

}  // namespace

int iVtreeCollate(const char* a, const char* b) {
  // A null name sorts before any text, and two null names are equal.
  if (!a || !b) return (a ? 1 : 0) - (b ? 1 : 0);
  auto* x = reinterpret_cast<const unsigned char*>(a);
  auto* y = reinterpret_cast<const unsigned char*>(b);
  while (*x == *y && *x) {
    ++x;
    ++y;
  }
  return kWeights[*x] - kWeights[*y];
}

VtreeStatus iVtreeCreate(VtreeKey** root) {
  if (!root) return VTREE_E_ARGUMENT;
  *root = nullptr;
  auto* shared = static_cast<VtreeShared*>(kmalloc(sizeof(VtreeShared)));
  if (!shared) return VTREE_E_NO_MEMORY;
  memset(shared, 0, sizeof(*shared));
  RtkStatus st = RtkCreateCriticalSection(nullptr, &shared->treeLock);
  if (st == RTK_OK) {
    st = RtkCreateCriticalSection(nullptr, &shared->valueLock);
    if (st != RTK_OK) RtkDeleteCriticalSection(shared->treeLock);
  }
  if (st != RTK_OK) {
    kofree(shared);
    return st;
  }
  VtreeKey* key = takeRecord(shared);
  ValueSet* values = key ? vsCreate(nullptr) : nullptr;
  if (!values) {
    kofree(key);
    RtkDeleteCriticalSection(shared->valueLock);
    RtkDeleteCriticalSection(shared->treeLock);
    kofree(shared);
    return VTREE_E_NO_MEMORY;
  }
  key->values = values;
  key->shared = shared;
  key->isRoot = 1;
  *root = key;
  return 0;
}

VtreeStatus iVtreeInsertKey(VtreeKey* parent, const char* name, uint32_t options, VtreeKey** key,
                            uint32_t* existed) {
  (void)options;
  if (!key) return VTREE_E_ARGUMENT;
  *key = nullptr;
  if (!name) return VTREE_E_NAME_MISSING;
  if (!parent || !parent->shared) return VTREE_E_BAD_HANDLE;
  VtreeShared* shared = parent->shared;
  TreeLock lock(shared);
  if (!validParent(parent)) return VTREE_E_BAD_HANDLE;
  // Raised even when the key turns out to exist; that only makes the next enumeration start at the
  // first child again.
  ++parent->changeCount;

  VtreeKey* before = nullptr;  // insert after this one; null: as first
  // A name beyond the last child is appended without a scan; one equal to it is found by the loop.
  if (parent->lastChild && iVtreeCollate(name, keyName(parent->lastChild)) > 0) {
    before = parent->lastChild;
  } else {
    for (VtreeKey* k = parent->firstChild; k; before = k, k = k->next) {
      int c = iVtreeCollate(name, keyName(k));
      if (c == 0) {
        ++k->openCount;
        parent->lastHit = k;
        if (existed) *existed = 1;
        *key = k;
        return 0;
      }
      if (c < 0) break;
    }
  }

  VtreeKey* created = takeRecord(shared);
  if (!created) return VTREE_E_NO_MEMORY;
  created->values = vsCreate(name);
  if (!created->values) {
    releaseRecord(shared, created);
    return VTREE_E_NO_MEMORY;
  }
  created->shared = shared;
  created->parent = parent;
  created->next = before ? before->next : parent->firstChild;
  if (before) {
    before->next = created;
  } else {
    parent->firstChild = created;
  }
  if (!created->next) parent->lastChild = created;
  ++parent->childCount;
  created->openCount = 1;
  parent->lastHit = created;
  if (existed) *existed = 0;
  *key = created;
  return 0;
}

VtreeStatus iVtreeOpenKey(VtreeKey* parent, const char* name, VtreeKey** key) {
  if (!key) return VTREE_E_ARGUMENT;
  *key = nullptr;
  if (!name) return VTREE_E_NAME_MISSING;
  if (!parent || !parent->shared) return VTREE_E_BAD_HANDLE;
  TreeLock lock(parent->shared);
  if (parent->deleteWait) return VTREE_E_NO_SUCH_KEY;
  VtreeKey* found = nullptr;
  if (parent->lastChild) {
    // The children are sorted, so a name beyond the last one cannot exist and needs no scan.
    int c = iVtreeCollate(name, keyName(parent->lastChild));
    if (c > 0) return VTREE_E_NO_SUCH_KEY;
    if (c == 0) found = parent->lastChild;
  }
  if (!found && parent->lastHit && iVtreeCollate(name, keyName(parent->lastHit)) == 0) found = parent->lastHit;
  if (!found) {
    VtreeKey* before = nullptr;
    found = findChild(parent, name, &before);
    if (!found) return VTREE_E_NO_SUCH_KEY;
    parent->lastHit = found;
  }
  ++found->openCount;
  *key = found;
  return 0;
}

VtreeStatus iVtreeCloseKey(VtreeKey* key) {
  if (!key || !key->shared) return VTREE_E_BAD_HANDLE;
  TreeLock lock(key->shared);
  if (key->openCount == 0) return VTREE_E_BAD_HANDLE;
  // The last close wakes the waiting deleter, but the key stays in the list until that task has
  // the tree lock again.
  if (--key->openCount == 0 && key->deleteWait) RtkReleaseSemaphore(key->deleteWait);
  return 0;
}

VtreeStatus iVtreeEnumKey(VtreeKey* parent, uint32_t index, char* buffer, uint32_t* length) {
  if (!parent || !parent->shared) return VTREE_E_BAD_HANDLE;
  if (!length) return VTREE_E_ARGUMENT;
  TreeLock lock(parent->shared);
  if (!validParent(parent)) return VTREE_E_BAD_HANDLE;
  // `childCount` must match the length of the list, as the stepping loop below does not check for
  // its end.
  if (index >= parent->childCount) return VTREE_E_NO_MORE_KEYS;

  VtreeKey* k = parent->firstChild;
  uint32_t at = 0;
  // The cursor only helps forwards: after index 5, index 6 takes one step, while index 4 starts at
  // the first child.
  if (parent->cursorChangeCount == parent->changeCount && parent->cursorKey && index >= parent->cursorIndex) {
    k = parent->cursorKey;
    at = parent->cursorIndex;
  }
  for (; at < index; ++at) k = k->next;
  parent->cursorKey = k;
  parent->cursorIndex = index;
  parent->cursorChangeCount = parent->changeCount;
  parent->lastHit = k;

  const char* name = keyName(k) ? keyName(k) : "";
  uint32_t needed = static_cast<uint32_t>(strlen(name)) + 1;
  uint32_t capacity = *length;
  if (buffer && capacity > 0) {
    uint32_t n = needed <= capacity ? needed - 1 : capacity - 1;
    memcpy(buffer, name, n);
    buffer[n] = '\0';
  }
  *length = needed;
  return buffer && capacity < needed ? VTREE_E_BUFFER_SMALL : 0;
}

// Timeout 0 refuses an open key at once. Otherwise the call waits for the last close and then
// looks the name up afresh; a key reopened meanwhile starts another wait with the full timeout, so
// the total can exceed `timeoutUs`.
VtreeStatus iVtreeDeleteKeyBlocking(VtreeKey* parent, const char* name, uint32_t timeoutUs) {
  if (!name) return VTREE_E_NAME_MISSING;
  if (!parent || !parent->shared) return VTREE_E_BAD_HANDLE;
  VtreeShared* shared = parent->shared;
  TreeLock lock(shared);
  if (!validParent(parent)) return VTREE_E_BAD_HANDLE;
  ++parent->changeCount;
  for (;;) {
    VtreeKey* before = nullptr;
    VtreeKey* key = findChild(parent, name, &before);
    if (!key) return VTREE_E_NO_SUCH_KEY;
    // Cleared on each pass, since other tasks can set it again during a wait.
    if (parent->lastHit == key) parent->lastHit = nullptr;
    // Another delete is already waiting for this key. Turning later ones away keeps them from
    // releasing the record that the waiting one still uses.
    if (key->deleteWait) return VTREE_E_NO_SUCH_KEY;
    if (key->openCount > 0) {
      RtkIdent sem = 0;
      if (timeoutUs == 0 || RtkCreateSemaphoreEx(nullptr, 0, 1, &sem) != RTK_OK) return VTREE_E_KEY_IN_USE;
      key->deleteWait = sem;
      lock.leave();
      RtkStatus waited = RtkAcquireSemaphore(sem, timeoutUs);
      lock.enter();
      RtkDeleteSemaphore(sem);
      key->deleteWait = 0;
      if (waited != RTK_OK) return VTREE_E_KEY_IN_USE;
      continue;  // the tree may have changed while the lock was left
    }
    // Open keys further down are not waited for, whatever the timeout.
    if (openBelow(key)) return VTREE_E_KEY_IN_USE;
    // Others may have enumerated during a wait and left the cursor on this
    // key; a new change count keeps them from starting at a freed record.
    ++parent->changeCount;
    freeBelow(shared, key);
    if (before) {
      before->next = key->next;
    } else {
      parent->firstChild = key->next;
    }
    if (parent->lastChild == key) parent->lastChild = before;
    vsDestroy(key->values);
    releaseRecord(shared, key);
    --parent->childCount;
    return 0;
  }
}

// Deletes the top-level keys one by one, then frees whatever is left, open or not, so no key or
// value pointer of the tree may be used afterwards. The result is the status of the last key
// tried: with a, b, c and b open, a goes, b is passed over, c goes and the result is 0.
VtreeStatus iVtreeDeleteTree(VtreeKey* root) {
  if (!root || !root->isRoot || !root->shared) return VTREE_E_ARGUMENT;
  VtreeShared* shared = root->shared;
  VtreeStatus last = 0;
  uint32_t index = 0;
  char name[256];
  for (;;) {
    uint32_t length = sizeof(name);
    VtreeStatus st = iVtreeEnumKey(root, index, name, &length);
    if (st == VTREE_E_NO_MORE_KEYS) break;
    last = st == 0 ? iVtreeDeleteKeyBlocking(root, name, 0) : st;
    // After a success the next key has moved to the same index, so only a failure steps on. A name
    // too long for the buffer counts as a failure, and its key is freed below.
    if (last != 0) ++index;
  }
  RtkEnterCriticalSection(shared->treeLock);
  freeBelow(shared, root);
  vsDestroy(root->values);
  kofree(root);
  // Every record except the root's is on the free list by now, so emptying it returns them all.
  while (VtreeKey* k = shared->freeKeys) {
    shared->freeKeys = k->next;
    kofree(k);
  }
  RtkLeaveCriticalSection(shared->treeLock);
  RtkDeleteCriticalSection(shared->valueLock);
  RtkDeleteCriticalSection(shared->treeLock);
  kofree(shared);
  return last;
}

ValueSet* iVtreeGetValueSet(VtreeKey* key) { return key ? key->values : nullptr; }

// The previous set is not released here. A key's name lives in its set, so the new set must carry
// the same name, or the sibling order and lookups break.
VtreeStatus iVtreeSetValueSet(VtreeKey* key, ValueSet* values) {
  if (!key) return VTREE_E_BAD_HANDLE;
  key->values = values;
  return 0;
}

// One lock serves the whole tree and `key` only leads to it, so holding it for one key also holds
// up value access to the others.
void iVtreeLockValues(VtreeKey* key) {
  if (key && key->shared) RtkEnterCriticalSection(key->shared->valueLock);
}

void iVtreeUnlockValues(VtreeKey* key) {
  if (key && key->shared) RtkLeaveCriticalSection(key->shared->valueLock);
}
