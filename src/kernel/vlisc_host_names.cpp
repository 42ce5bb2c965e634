/*
 * Builds host object names from a kind letter and a hash of the instance name, which a mutex
 * guards.
 */
#include <cstdio>
#include <cstring>
#include <mutex>

#include "kernel/base/kofnv.h"
#include "kernel/vlisc_host.h"

namespace {

std::mutex g_lock;
std::string g_instance;

}  // namespace

extern "C" void vliscHostSetInstance(const char* instanceName) {
  std::lock_guard<std::mutex> hold(g_lock);
  g_instance = instanceName ? instanceName : "";
}

std::string vliscHostPrefix(char kind) {
  std::lock_guard<std::mutex> hold(g_lock);
  // 5 + 1 + 8 + 1 characters and the terminator fill the 16 bytes exactly.
  char prefix[16];
  std::snprintf(prefix, sizeof prefix, "VLISC%c%08X-", kind, fnv1a32(g_instance.data(), g_instance.size()));
  return prefix;
}

std::string vliscHostObjectName(char kind, const char* name) { return vliscHostPrefix(kind) + name; }
