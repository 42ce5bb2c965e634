// Counted lists of the copy device; the caller holds the instance lock.
#include "cyclicsystem/cpydev/cpydev_int.h"

// Keeps node lists together with their element count and picks the list that matches a point's
// current state.
void cpydevListInit(CpydevList* list) {
  kolistHeadInit(&list->head);
  list->count = 0;
}

void cpydevListAppend(CpydevList* list, kolistNode* node) {
  kolistNodeInit(node);
  kolistInsertPrev(kolistEnd(&list->head), node);
  list->count++;
}

// The node must be in this very list, otherwise the wrong count drops; cpydevListContains can
// establish that first.
void cpydevListRemove(CpydevList* list, kolistNode* node) {
  kolistDelete(node);
  list->count--;
}

bool cpydevListContains(CpydevList* list, const kolistNode* node) {
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&list->head)); n != nullptr; n = kolistNext(n))
    if (n == node) return true;
  return false;
}

CpydevList* cpydevPointList(CpydevPoint* point) {
  CpydevInstance* instance = point->instance;
  // Tested first, so a ring consumer stays in its own list whether active or not.
  if (point->header.magic == CPYDEV_MAGIC_RING_CONSUMER) return &instance->ringConsumers;
  if (!point->active) return &instance->inactive;
  return point->access == 'w' ? &instance->inputs[point->kind] : &instance->outputs[point->kind];
}
