/*
 * Keeps name/value pairs parsed from a text file in one linked list and answers typed look-ups
 * from it. A load sends each pair through storePair, which replaces the value of a known name or
 * appends a new entry; the getters find entries by a linear walk that ignores case. One flag
 * guards the list head until it is set up, the other hides the entries until a parse has
 * succeeded, so a load has to come before any useful look-up.
 */
#include "configuration/target_config.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "kernel/base/koconf.h"
#include "kernel/base/kolist.h"
#include "kernel/base/kopath.h"
#include "kernel/base/kopath_dirs.h"
#include "kernel/base/kostr.h"
#include "kernel/rtk_memory.h"

namespace {

struct TargetConfigEntry {
  kolistNode node;  // first: the node is the entry
  char* name;
  char* value;
};

bool g_loaded;
bool g_listReady;
kolistHead g_entries;

char* copyText(std::string_view text) {
  void* memory = nullptr;
  if (RtkAllocateMemory(static_cast<uint32_t>(text.size() + 1), 0, &memory) != RTK_OK) return nullptr;
  std::memcpy(memory, text.data(), text.size());
  return static_cast<char*>(memory);  // zeroed, so terminated
}

void freeEntry(TargetConfigEntry* entry) {
  if (entry->name) RtkFreeMemory(entry->name);
  if (entry->value) RtkFreeMemory(entry->value);
  RtkFreeMemory(entry);
}

TargetConfigEntry* findEntry(const char* name) {
  if (!g_listReady || !name) return nullptr;
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_entries)); n; n = kolistNext(n)) {
    auto* entry = reinterpret_cast<TargetConfigEntry*>(n);
    if (kostrcasecmp(entry->name, name) == 0) return entry;
  }
  return nullptr;
}

// Non-zero stops the reading: memory has run out.
int storePair(void*, const char* name, const char* value) {
  // The new copy is made before the old text is freed, so running out of memory leaves the earlier
  // value in place. An empty value may overwrite a known entry here, though a new pair with an
  // empty value is dropped below.
  if (TargetConfigEntry* entry = findEntry(name)) {
    char* copy = copyText(value);
    if (!copy) return 1;
    RtkFreeMemory(entry->value);
    entry->value = copy;
    return 0;
  }
  if (!*name || !*value) return 0;
  void* memory = nullptr;
  if (RtkAllocateMemory(sizeof(TargetConfigEntry), 0, &memory) != RTK_OK) return 1;
  auto* entry = static_cast<TargetConfigEntry*>(memory);
  entry->name = copyText(name);
  entry->value = copyText(value);
  // Either copy may have failed; freeEntry skips the null one, and the entry is not linked yet.
  if (!entry->name || !entry->value) {
    freeEntry(entry);
    return 1;
  }
  kolistNodeInit(&entry->node);
  kolistInsertPrev(kolistEnd(&g_entries), &entry->node);
  return 0;
}

// The entry's value when the configuration is loaded and it has one.
const char* loadedValue(const char* name) {
  if (!g_loaded) return nullptr;
  TargetConfigEntry* entry = findEntry(name);
  return entry && entry->value[0] ? entry->value : nullptr;
}

}  // namespace

extern "C" {

void targetConfigLoad(void) {
  if (!g_listReady) {
    kolistHeadInit(&g_entries);
    g_listReady = true;
  }
  const char* root = koPathGetRootDir();
  char path[KOPATH_DIR_BYTES];
  if (!root || koPathBuild(path, sizeof path, '/', root, TARGET_CONFIG_FILE, nullptr) < 0) return;
  // Never reset: a later failed read keeps the entries already visible.
  if (koconfParseFile(path, storePair, nullptr) == 0) g_loaded = true;
}

bool targetConfigGetBool(const char* name, bool defaultValue) {
  const char* value = loadedValue(name);
  return value ? kostrcasecmp(value, "yes") == 0 : defaultValue;
}

int32_t targetConfigGetLong(const char* name, int32_t defaultValue) {
  const char* value = loadedValue(name);
  // Text without leading digits yields 0, not the default; "12ms" yields 12.
  return value ? static_cast<int32_t>(std::strtol(value, nullptr, 10)) : defaultValue;
}

const char* targetConfigGetString(const char* name) {
  if (!g_loaded) return nullptr;
  TargetConfigEntry* entry = findEntry(name);
  return entry ? entry->value : nullptr;
}

}  // extern "C"
