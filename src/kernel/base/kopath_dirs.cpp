/*
 * Answers the runtime's fixed directories and expands logical path prefixes, taking roots and
 * class directories from a replaceable table of callbacks. The plain getters go through cachedDir,
 * which builds a text once and then hands out the same static buffer. The transfer directory is
 * instead compared with partition 0's current root on each call, under its own lock.
 * koPathResolveLogical rewrites the caller's buffer in place and caches nothing.
 */
#include "kernel/base/kopath_dirs.h"

#include <atomic>
#include <cstring>

#include "kernel/base/kolazycs.h"
#include "kernel/base/kopath.h"
#include "kernel/rtk_lock.h"

namespace {

const char* hereRoot() { return "."; }
bool noClass(const char*, char*, uint32_t) { return false; }

// No member is ever null, as koPathSetSources skips null ones, so the callbacks are called
// unchecked.
koPathSources g_sources = {hereRoot, hereRoot, noClass};

struct CachedDir {
  const char* first;  // pieces below the root
  const char* second;
  char text[KOPATH_DIR_BYTES];
  bool built;
};

enum DirKind { kRoot, kSystem, kSystemBase, kSystemAddon, kSystemGrub, kSystemRth, kVlm, kDirKinds };

// Indexed by DirKind, so both must keep the same order. A null piece ends koPathBuild's list:
// kRoot gives the root alone.
CachedDir g_dirs[kDirKinds] = {
    {nullptr, nullptr, {}, false},    {"SYSTEM", nullptr, {}, false}, {"SYSTEM", "BASE", {}, false},
    {"SYSTEM", "ADDON", {}, false},   {"SYSTEM", "GRUB", {}, false},  {"SYSTEM", "RTH", {}, false},
    {"VLM", nullptr, {}, false},
};

const char* cachedDir(DirKind kind) {
  CachedDir& d = g_dirs[kind];
  if (d.built) return d.text;
  const char* root = g_sources.systemRoot();
  // On failure `built` stays false, so the next call asks for the root again.
  if (!root || koPathBuild(d.text, sizeof d.text, '/', root, d.first, d.second, nullptr) < 0) return nullptr;
  d.built = true;
  return d.text;
}

std::atomic<RtkIdent> g_transferLock{0};
char g_transferDir[KOPATH_DIR_BYTES];

struct LogicalPrefix {
  const char* prefix;
  const char* fileClass;
};
constexpr LogicalPrefix kLogicalPrefixes[] = {{"USER_PATH", "User"}, {"SYSTEM_PATH", "Os"}};

}  // namespace

extern "C" {

void koPathSetSources(const koPathSources* sources) {
  if (!sources) return;
  if (sources->systemRoot) g_sources.systemRoot = sources->systemRoot;
  if (sources->partition0Root) g_sources.partition0Root = sources->partition0Root;
  if (sources->classPath) g_sources.classPath = sources->classPath;
}

const char* koPathGetRootDir(void) { return cachedDir(kRoot); }
const char* koPathGetSystemDir(void) { return cachedDir(kSystem); }
const char* koPathGetSystemBaseDir(void) { return cachedDir(kSystemBase); }
const char* koPathGetSystemAddonDir(void) { return cachedDir(kSystemAddon); }
const char* koPathGetSystemGrubDir(void) { return cachedDir(kSystemGrub); }
const char* koPathGetSystemRthDir(void) { return cachedDir(kSystemRth); }
const char* koPathGetVlmDir(void) { return cachedDir(kVlm); }

const char* koPathGetTransferDir(void) {
  RtkIdent lock = koLazyCriticalSection(&g_transferLock, "koPathCS");
  if (!lock || RtkEnterCriticalSection(lock) != RTK_OK) return nullptr;
  const char* root = g_sources.partition0Root();
  const char* answer = g_transferDir;
  // A text that still begins with the current root is kept, as "./Transfer" is for root ".".
  if (!root) {
    answer = nullptr;
  } else if (g_transferDir[0] == '\0' || std::strncmp(g_transferDir, root, std::strlen(root)) != 0) {
    if (koPathBuild(g_transferDir, sizeof g_transferDir, '/', root, "Transfer", nullptr) < 0) {
      // Emptied so that a partly built path is not taken for a finished one next time.
      g_transferDir[0] = '\0';
      answer = nullptr;
    }
  }
  RtkLeaveCriticalSection(lock);
  return answer;
}

void koPathResolveLogical(char* buffer, uint32_t size) {
  if (!buffer || size == 0) return;
  for (const LogicalPrefix& p : kLogicalPrefixes) {
    size_t n = std::strlen(p.prefix);
    if (std::strncmp(buffer, p.prefix, n) != 0) continue;
    char next = buffer[n];
    // "USER_PATHS/x" shares the letters but is not a logical path.
    if (next != '\0' && next != '/' && next != ':' && next != '\\') continue;
    const char* rest = buffer + n + (next ? 1 : 0);
    char directory[KOPATH_DIR_BYTES];
    if (!g_sources.classPath(p.fileClass, directory, sizeof directory)) return;
    size_t dirLength = strnlen(directory, sizeof directory);
    size_t restLength = std::strlen(rest);
    // The sum must stay below `size` to leave room for the terminating zero.
    if (dirLength == sizeof directory || dirLength + restLength >= size) return;
    // The tail moves first, with its zero: a directory longer than the prefix would otherwise
    // overwrite it.
    std::memmove(buffer + dirLength, rest, restLength + 1);
    std::memcpy(buffer, directory, dirLength);
    return;
  }
}

}  // extern "C"
