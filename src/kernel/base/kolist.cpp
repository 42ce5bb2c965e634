/*
 * Inserts, removes and walks nodes by splicing links, with detached nodes kept as closed rings.
 * Insertion finds the far end of a ring through one link, so a single node and a whole chain take
 * the same path. Removal closes what it takes out into a ring again, ready for the next insertion.
 */
#include "kernel/base/kolist.h"

// The head's words are only ever touched through the two pseudo-nodes, so
// the operations below are the same splices whatever the neighbours are.

kolistHead* kolistHeadInit(kolistHead* head) {
  kolistNode* begin = kolistHeadAsNode(head);
  kolistNode* end = kolistEnd(head);
  begin->next = end;
  begin->prev = nullptr;
  end->prev = begin;
  return head;
}

kolistNode* kolistNodeInit(kolistNode* node) {
  node->next = node->prev = node;
  return node;
}

kolistNode* kolistInsertNext(kolistNode* position, kolistNode* node) {
  // Read before node->prev is overwritten. For a ring A-B-C given by A this is C, which gets the
  // old successor; for a self-linked node it is the node itself.
  kolistNode* last = node->prev;
  kolistNode* after = position->next;
  last->next = after;
  node->prev = position;
  after->prev = last;
  position->next = node;
  return last;
}

kolistNode* kolistInsertPrev(kolistNode* position, kolistNode* node) {
  kolistNode* first = node->next;
  kolistNode* before = position->prev;
  first->prev = before;
  node->next = position;
  before->next = first;
  position->prev = node;
  return first;
}

kolistNode* kolistDelete(kolistNode* node) {
  // A self-linked node passes this test and stays unchanged, so deleting a node twice does no
  // harm.
  if (!node->next || !node->prev) return nullptr;
  node->prev->next = node->next;
  node->next->prev = node->prev;
  return kolistNodeInit(node);
}

kolistNode* kolistDeleteFirst(kolistHead* head) {
  kolistNode* first = kolistHeadAsNode(head)->next;
  return kolistDelete(first);  // the end pseudo-node when empty: refused
}

kolistNode* kolistDeleteLast(kolistHead* head) {
  kolistNode* last = kolistEnd(head)->prev;
  return kolistDelete(last);  // the head pseudo-node when empty: refused
}

kolistNode* kolistHeadDestroy(kolistHead* head) {
  if (kolistIsEmpty(head)) return nullptr;
  // Both ends must be fetched before kolistHeadInit overwrites the head.
  kolistNode* first = kolistHeadAsNode(head)->next;
  kolistNode* last = kolistEnd(head)->prev;
  first->prev = last;
  last->next = first;
  kolistHeadInit(head);
  return first;
}

kolistNode* kolistCut(kolistNode* first, kolistNode* last) {
  kolistNode* before = first->prev;
  kolistNode* after = last->next;
  before->next = after;
  after->prev = before;
  last->next = first;
  first->prev = last;
  return first;
}

kolistNode* kolistNext(kolistNode* node) {
  // A ring has no null link, so a walk around one must be stopped by the caller.
  kolistNode* next = node->next;
  return next && next->next ? next : nullptr;
}

kolistNode* kolistPrev(kolistNode* node) {
  kolistNode* prev = node->prev;
  return prev && prev->prev ? prev : nullptr;
}

int kolistIsEmpty(kolistHead* head) { return kolistEnd(head)->prev == kolistHeadAsNode(head) ? 1 : 0; }
