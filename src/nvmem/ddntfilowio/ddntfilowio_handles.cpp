#include <mutex>
#include <new>
#include <unordered_set>

#include "nvmem/ddntfilowio/ddntfilowio_int.h"

namespace {

// Handle values come back from callers inside copy requests; only values
// found here are ever dereferenced.
std::mutex liveLock;
std::unordered_set<const FiHandle*>& live() {
  static std::unordered_set<const FiHandle*> handles;
  return handles;
}

}  // namespace

bool fiHandleRegister(FiHandle* handle) {
  std::lock_guard<std::mutex> guard(liveLock);
  try {
    live().insert(handle);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void fiHandleUnregister(FiHandle* handle) {
  std::lock_guard<std::mutex> guard(liveLock);
  live().erase(handle);
}

FiHandle* fiHandleLookup(uintptr_t value, uint32_t kind) {
  auto* handle = reinterpret_cast<FiHandle*>(value);
  std::lock_guard<std::mutex> guard(liveLock);
  if (live().count(handle) == 0 || handle->kind != kind) return nullptr;
  return handle;
}
