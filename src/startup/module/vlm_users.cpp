// Users of a store entry with reference counts, kept for the runtime
// symbol tables that hand out addresses inside a module.
#include <stdio.h>
#include <string.h>

#include "kernel/rtk_lock.h"
#include "kernel/rtk_memory.h"
#include "startup/module/vlm_int.h"

// Made by the first VlmEntryAddUser and deleted by the VlmEntryRemoveUser that finds it empty.
// Locks are taken in one order: the store lock, then cs.
struct VlmUserList {
  kolistHead head;
  RtkIdent cs;
};

namespace {

struct User {
  // Must stay the first member, because find casts a kolistNode pointer straight to User.
  kolistNode node;
  void* user;
  uint32_t count;
};

User* find(VlmUserList* list, void* user) {
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&list->head)); n; n = kolistNext(n))
    if (reinterpret_cast<User*>(n)->user == user) return reinterpret_cast<User*>(n);
  return nullptr;
}

// Made under the store lock so that two first users make one list.
VlmUserList* listOf(VlmEntry* e) {
  // VlmEntryAddUser already holds this lock when it calls here, so the store lock has to admit its
  // holder a second time.
  VlmListGuard lock;
  if (e->users) return e->users;
  void* memory = nullptr;
  if (RtkAllocateMemory(sizeof(VlmUserList), 0, &memory) != 0 || !memory) return nullptr;
  auto* list = static_cast<VlmUserList*>(memory);
  kolistHeadInit(&list->head);
  char name[32];
  snprintf(name, sizeof name, "VlmUsers%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(e)));
  if (RtkCreateCriticalSection(name, &list->cs) != 0) {
    RtkFreeMemory(list);
    return nullptr;
  }
  // Set last, so a failed creation leaves users null and the next call tries again.
  e->users = list;
  return list;
}

}  // namespace

extern "C" {

bool VlmEntryAddUser(VlmEntry* e, void* user) {
  if (!e) return false;
  // Held throughout, so the last remover cannot delete the list under us.
  VlmListGuard lock;
  VlmUserList* list = listOf(e);
  if (!list) return false;
  RtkEnterCriticalSection(list->cs);
  User* u = find(list, user);
  bool done = true;
  if (u) {
    ++u->count;
  } else {
    void* memory = nullptr;
    done = RtkAllocateMemory(sizeof(User), 0, &memory) == 0 && memory;
    if (done) {
      u = static_cast<User*>(memory);
      kolistNodeInit(&u->node);
      u->user = user;
      u->count = 1;
      kolistInsertPrev(kolistEnd(&list->head), &u->node);
    }
  }
  RtkLeaveCriticalSection(list->cs);
  return done;
}

bool VlmEntryRemoveUser(VlmEntry* e, void* user) {
  if (!e) return false;
  VlmListGuard lock;
  VlmUserList* list = e->users;
  if (!list) return false;
  RtkEnterCriticalSection(list->cs);
  User* u = find(list, user);
  // A user added twice has count 2: the first removal leaves 1, the second unlinks and frees the
  // node.
  if (u && --u->count == 0) {
    kolistDelete(&u->node);
    RtkFreeMemory(u);
  }
  // Decided inside cs but acted on after leaving it, since the section is deleted along with the
  // list; the store lock keeps other users of these functions out in between.
  const bool empty = kolistIsEmpty(&list->head);
  RtkLeaveCriticalSection(list->cs);
  if (empty) {
    e->users = nullptr;
    RtkDeleteCriticalSection(list->cs);
    RtkFreeMemory(list);
  }
  return u != nullptr;
}

bool VlmEntryHasUsers(VlmEntry* e) {
  if (!e) return false;
  VlmListGuard lock;
  if (!e->users) return false;
  RtkEnterCriticalSection(e->users->cs);
  // A list can exist without a user, when it was made but its first User could not be allocated,
  // so the pointer alone does not answer.
  const bool any = !kolistIsEmpty(&e->users->head);
  RtkLeaveCriticalSection(e->users->cs);
  return any;
}

}  // extern "C"
