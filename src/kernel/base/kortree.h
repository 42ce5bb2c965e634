#pragma once
// Red-black tree with an embedded sentinel, ordered by a caller comparison
// callback, optionally with duplicate keys. Intrusive: it never allocates
// (nodes come from the create callback) and never locks; the owner
// serialises access. Lookups, inserts and removals are O(log n); removal
// relinks the successor node instead of copying, so other nodes keep their
// addresses and an iterator holding the successor stays valid.
// A node costs 16 bytes (three pointers and the colour, padded). While
// iterating, any node may be removed except the one the iterator holds.
#include <stdint.h>

typedef struct kortreeNode {
  struct kortreeNode* parent;
  struct kortreeNode* left;   // the sentinel when missing; left == self marks the sentinel
  struct kortreeNode* right;
  uint8_t colour;             // 1 red, 0 black
} kortreeNode;

// Negative when the key sorts before the node, 0 when equal, positive after.
typedef int (*kortreeCompare)(const void* key, kortreeNode* node, uintptr_t user);
// The node to link in for (key, data), or null to refuse the insertion.
typedef kortreeNode* (*kortreeCreate)(const void* key, void* data, uintptr_t user);
// order: 1 before the left subtree, 2 between, 4 after the right subtree.
typedef void (*kortreeVisitor)(kortreeNode* node, int order, int depth, void* user);

typedef struct kortree {
  kortreeNode* root;
  kortreeCompare compare;
  kortreeCreate create;
  uintptr_t user;
  kortreeNode sentinel;
  uint32_t duplicates;
} kortree;

#define KORTREE_DUPLICATES 1u

enum {
  KORTREE_EQ = 0,          // equal
  KORTREE_EQ_OR_NEXT = 1,  // equal, else smallest greater
  KORTREE_EQ_OR_PREV = 2,  // equal, else largest smaller
  KORTREE_PREV = 3,        // largest smaller
  KORTREE_NEXT = 4,        // smallest greater
  KORTREE_AFTER_EQ = 5,    // follower of the equal node
  KORTREE_BEFORE_EQ = 6,   // predecessor of the equal node
  KORTREE_FIRST = 7,
  KORTREE_LAST = 8
};

#ifdef __cplusplus
static_assert(sizeof(kortree) == 36, "tree record layout");
extern "C" {
#endif

kortree* kortreeInit(kortree* tree, kortreeCompare compare, kortreeCreate create, uintptr_t user, uint32_t flags);
kortreeNode* kortreeFind(kortree* tree, const void* key);
kortreeNode* kortreeInsert(kortree* tree, const void* key, void* data);
kortreeNode* kortreeRemove(kortree* tree, kortreeNode* node);
kortreeNode** kortreeIterBegin(kortree* tree, kortreeNode** iterator);
kortreeNode* kortreeIterNext(kortreeNode** iterator);
kortreeNode* kortreeSearch(kortree* tree, int mode, const void* key);
void kortreeWalk(kortree* tree, kortreeVisitor visitor, void* user);
int kortreeCheck(kortree* tree, int depthLimit, const char** message);

// The node the last failing kortreeCheck objected to, for inspection in a
// debugger; process-wide and unsynchronised, like the check itself.
extern kortreeNode* kortreeCheckFaultNode;

#ifdef __cplusplus
}
#endif
