#pragma once
// Intrusive doubly linked lists. The link is embedded as the first member
// of the listed record, so a node pointer is also the record pointer.
// Every operation is O(1) and touches at most four nodes; nothing
// allocates and nothing locks: the owner of a list serialises all access
// to it (a kernel critical section, the embedding facility's lock, or the
// one task that owns it).
//
// kolistNode (8 bytes)          kolistHead (12 bytes)
//   0  next                       0  first    (head as a node: next)
//   4  prev                       4  sentinel (head: prev = null;
//                                              &sentinel as a node: next = null)
//                                 8  last     (&sentinel as a node: prev)
//
// The head is read as two overlapping pseudo-nodes: the head address is a
// node before the first one, the address of its sentinel word a node after
// the last one. A node whose prev is null is the head, one whose next is
// null is the end. An empty head holds first = &sentinel, last = head, so
// the two pseudo-nodes point at each other and no operation needs a special
// case. A node in no list is self-linked.
//
// Iterating forwards: kolistNext(kolistHeadAsNode(h)), then kolistNext of
// each node until null; backwards: kolistPrev(kolistEnd(h)) onwards.
// Deleting the node just returned is safe when the next one was fetched
// first.
#include <stddef.h>
#include <stdint.h>

// may_alias: the head's words are read through node pointers (that is the
// trick), so the compiler must not assume the two types never overlap.
typedef struct __attribute__((__may_alias__)) kolistNode {
  struct kolistNode* next;
  struct kolistNode* prev;
} kolistNode;

typedef struct __attribute__((__may_alias__)) kolistHead {
  kolistNode* first;
  kolistNode* sentinel;  // always null
  kolistNode* last;
} kolistHead;

#ifdef __cplusplus
static_assert(offsetof(kolistNode, next) == 0 && offsetof(kolistNode, prev) == sizeof(void*), "node layout");
static_assert(offsetof(kolistHead, first) == offsetof(kolistNode, next), "head is a node before the first");
static_assert(offsetof(kolistHead, sentinel) == offsetof(kolistNode, prev), "head's prev is the null word");
static_assert(offsetof(kolistHead, last) == offsetof(kolistHead, sentinel) + offsetof(kolistNode, prev),
              "sentinel word is a node after the last");
static_assert(sizeof(void*) != 4 || (sizeof(kolistNode) == 8 && sizeof(kolistHead) == 12), "32-bit layout");
extern "C" {
#endif

// The head seen as the pseudo-node before the first node: the position for
// kolistInsertNext to prepend and the start of forward iteration.
static inline kolistNode* kolistHeadAsNode(kolistHead* head) { return (kolistNode*)head; }
// The sentinel word seen as the pseudo-node after the last node: the
// position for kolistInsertPrev to append and the start of backward
// iteration.
static inline kolistNode* kolistEnd(kolistHead* head) { return (kolistNode*)&head->sentinel; }

kolistHead* kolistHeadInit(kolistHead* head);
kolistNode* kolistNodeInit(kolistNode* node);
// node is a self-linked node or the first node of a ring; returns the
// ring's last node.
kolistNode* kolistInsertNext(kolistNode* position, kolistNode* node);
// node is a self-linked node or the last node of a ring; returns the
// ring's first node.
kolistNode* kolistInsertPrev(kolistNode* position, kolistNode* node);
// Null for a head pseudo-node; the node comes back self-linked.
kolistNode* kolistDelete(kolistNode* node);
kolistNode* kolistDeleteFirst(kolistHead* head);
kolistNode* kolistDeleteLast(kolistHead* head);
// Empties the head and hands back all former nodes as one ring (its first
// node), or null when it was empty.
kolistNode* kolistHeadDestroy(kolistHead* head);
// Cuts first..last (inclusive) out and closes it into a ring; returns first.
kolistNode* kolistCut(kolistNode* first, kolistNode* last);
kolistNode* kolistNext(kolistNode* node);
kolistNode* kolistPrev(kolistNode* node);
int kolistIsEmpty(kolistHead* head);

#ifdef __cplusplus
}
#endif
