/*
 * Keeps its own copy of the storage table and hands out that copy's address, or null while none is
 * installed.
 */
#include "configuration/sysconf/sysconf_int.h"

namespace {

KORegNvStore g_store{};
bool g_installed = false;

}  // namespace

const KORegNvStore* sysconfStore() { return g_installed ? &g_store : nullptr; }

void sysconfTrace(const char* line) {
  if (g_installed && g_store.trace) g_store.trace(g_store.context, line);
}

extern "C" void KORegSetNvStore(const KORegNvStore* store) {
  g_installed = store != nullptr;
  g_store = store ? *store : KORegNvStore{};
}
