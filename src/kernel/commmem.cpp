#include "kernel/commmem.h"

#include <atomic>

#include "kernel/base/komempart.h"
#include "kernel/base/kores.h"
#include "kernel/base/kostrpart.h"

namespace {

std::atomic<komempart*> g_mem{nullptr};
std::atomic<kostrpart*> g_str{nullptr};

// koresGet* hand out one process-wide partition of each kind, so two
// tasks racing here store the same pointer.
komempart* mem() {
  komempart* p = g_mem.load();
  if (!p && (p = koresGetMemPart("COMM"))) g_mem.store(p);
  return p;
}

kostrpart* str() {
  kostrpart* p = g_str.load();
  if (!p && (p = koresGetStrPart("COMM"))) g_str.store(p);
  return p;
}

}  // namespace

extern "C" {

int commMemInit(void) { return mem() && str() ? 0 : 1; }

void* commMemAlloc(uint32_t size) {
  komempart* p = mem();
  return p ? komempartAlloc(p, size, 4) : nullptr;
}

void commMemFree(void* block) {
  komempart* p = mem();
  if (p && block) komempartFree(p, block);
}

char* commStrAlloc(const char* text) {
  kostrpart* p = str();
  return p ? kostrpartAlloc(p, text) : nullptr;
}

void commStrFree(const char* text) {
  kostrpart* p = str();
  if (p && text) kostrpartFree(p, text);
}

}  // extern "C"
