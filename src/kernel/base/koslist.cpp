/*
 * Links caller-owned nodes into a singly linked list, keeping head, tail and count in step on each
 * append and removal.
 */
#include "kernel/base/koslist.h"

void koslistInit(koslist* list) {
  list->head = list->tail = nullptr;
  list->count = 0;
}

koslistNode* koslistAppend(koslist* list, koslistNode* node) {
  node->next = nullptr;
  if (list->tail)
    list->tail->next = node;
  else
    list->head = node;
  list->tail = node;
  ++list->count;
  return node;
}

koslistNode* koslistRemove(koslist* list, koslistNode* node) {
  if (!node) return nullptr;
  koslistNode* before = nullptr;
  if (list->head != node) {
    before = list->head;
    while (before && before->next != node) before = before->next;
    if (!before) return nullptr;
  }
  if (before)
    before->next = node->next;
  else
    list->head = node->next;
  // When the last node goes, the tail falls back to its predecessor, or to null once the list is
  // empty, which koslistAppend tests.
  if (list->tail == node) list->tail = before;
  node->next = nullptr;
  --list->count;
  return node;
}

koslistNode* koslistFirst(koslist* list) { return list->head; }

koslistNode* koslistNext(koslist* list, koslistNode* node) { return node ? node->next : list->head; }
