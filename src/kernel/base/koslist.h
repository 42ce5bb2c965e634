#pragma once
// Intrusive singly linked list with tail and count. A node is any record
// whose first word is the link to the next node (null at the end).
//
// Costs: one pointer per node; append, first and next are O(1), removal
// walks from the head (O(n)) unless it removes the head. Nothing allocates
// and nothing locks: the list's users serialise all access to it.
//
// koslist (12 bytes on i386): 0 head, 4 tail, 8 count (32-bit).
#include <stddef.h>
#include <stdint.h>

typedef struct koslistNode {
  struct koslistNode* next;
} koslistNode;

typedef struct koslist {
  koslistNode* head;
  koslistNode* tail;
  uint32_t count;
} koslist;

#ifdef __cplusplus
static_assert(offsetof(koslistNode, next) == 0, "the link is the first word");
static_assert(sizeof(void*) != 4 || sizeof(koslist) == 12, "i386 layout");
extern "C" {
#endif

void koslistInit(koslist* list);
// Answers the node.
koslistNode* koslistAppend(koslist* list, koslistNode* node);
// Answers the node with its link cleared, or null (count unchanged) when
// it is null or not in the list.
koslistNode* koslistRemove(koslist* list, koslistNode* node);
koslistNode* koslistFirst(koslist* list);
// The node after `node`, or the head for a null node.
koslistNode* koslistNext(koslist* list, koslistNode* node);

#ifdef __cplusplus
}
#endif
