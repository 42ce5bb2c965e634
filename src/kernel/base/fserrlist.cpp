/*
 * Keeps error codes and their records in one linked list guarded by a lazily created kernel lock.
 * Each public function opens a ListGuard, which takes the lock and sets up the list head if that
 * has not happened yet; functions that touch entries go on only when the guard is held. They look
 * codes up through find.
 */
#include "kernel/base/fserrlist.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "kernel/base/kolazycs.h"
#include "kernel/base/kolist.h"
#include "kernel/rtk_lock.h"

namespace {

struct Entry {
  kolistNode node;  // first: node pointers are entry pointers
  int code;
  uint8_t record[FS_ERROR_RECORD_BYTES];
};

std::atomic<RtkIdent> g_lock{0};
kolistHead g_list = {nullptr, nullptr, nullptr};

// Holds the list's lock for a scope; `held` is false when there is none.
class ListGuard {
 public:
  ListGuard() {
    RtkIdent id = koLazyCriticalSection(&g_lock, "fsErrorList");
    if (id && RtkEnterCriticalSection(id) == RTK_OK) {
      ident_ = id;
      // Done under the lock, so two tasks arriving first cannot both initialise the head and lose
      // an entry added in between.
      if (!g_list.first) kolistHeadInit(&g_list);
    }
  }
  ~ListGuard() {
    if (ident_) RtkLeaveCriticalSection(ident_);
  }
  ListGuard(const ListGuard&) = delete;
  ListGuard& operator=(const ListGuard&) = delete;
  bool held() const { return ident_ != 0; }

 private:
  RtkIdent ident_ = 0;
};

// The caller must hold the lock, or another task could free an entry during the walk.
Entry* find(int code) {
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_list)); n; n = kolistNext(n))
    if (reinterpret_cast<Entry*>(n)->code == code) return reinterpret_cast<Entry*>(n);
  return nullptr;
}

}  // namespace

extern "C" {

int fsErrorListPass(const char*, int, int code) {
  ListGuard guard;
  return code;
}

int fsErrorListPass2(int, int, int code) {
  ListGuard guard;
  return code;
}

bool fsErrorListAdd(int code, const void* record) {
  ListGuard guard;
  // The check and the insertion share one guard, so two tasks adding the same code cannot both
  // succeed.
  if (!guard.held() || find(code)) return false;
  auto* e = static_cast<Entry*>(std::malloc(sizeof(Entry)));
  if (!e) return false;
  kolistNodeInit(&e->node);
  e->code = code;
  if (record)
    std::memcpy(e->record, record, sizeof e->record);
  else
    std::memset(e->record, 0, sizeof e->record);
  kolistInsertPrev(kolistEnd(&g_list), &e->node);
  return true;
}

bool fsErrorListRemove(int code) {
  ListGuard guard;
  Entry* e = guard.held() ? find(code) : nullptr;
  if (!e) return false;
  kolistDelete(&e->node);
  std::free(e);
  return true;
}

const void* fsErrorListFind(int code) {
  ListGuard guard;
  Entry* e = guard.held() ? find(code) : nullptr;
  return e ? e->record : nullptr;
}

}  // extern "C"
