/*
 * Translates between file classes, groups and directories, using the file system configuration.
 * fiClassInit has to succeed first: it fills g_classes, creates the class directories and sets
 * g_ready, without which the path and class lookups find nothing. Those lookups search g_classes
 * under g_lock and copy their result into the caller's buffer through answer. A group is a
 * subdirectory of a class that allows groups; fiFindFilePath looks for it on disk first and then
 * in the configured groups, which it loads when first needed.
 */
#include "nvmem/ficlass.h"

#include <mutex>
#include <string>
#include <vector>

#include "kernel/base/kodir.h"
#include "kernel/base/kopath.h"
#include "kernel/base/kopath_dirs.h"
#include "kernel/base/kostr.h"
#include "kernel/fdisk.h"
#include "nvmem/fscfg.h"

namespace {

constexpr size_t kClassDirMax = 255;

// A record marked additional takes part in path matching and in the listing of names, but
// ownRecord passes over it and addClass does not create its directory.
struct ClassRecord {
  std::string name;
  std::string dir;  // ends in "/"
  bool groupsAllowed;
  bool additional;
};

struct GroupRecord {
  std::string name;
  std::string className;
};

// Guards all the state below. It is not recursive, and sourceClassPath takes it through
// fiClassGetPath, so nothing called with it held may resolve a class through that callback.
std::mutex g_lock;
bool g_ready = false;
std::vector<ClassRecord> g_classes;
bool g_groupsLoaded = false;
std::vector<GroupRecord> g_groups;

const char* partitionRoot(int32_t code) {
  switch (code) {
    case FSCFG_PART_SYSTEM: return fdiskGetSystemPartitionPath();
    case FSCFG_PART_USER: return fdiskGetPartition2Path();
    case FSCFG_PART_DATA0: return fdiskGetPartition0Path();
    case FSCFG_PART_DATA1: return fdiskGetPartition1Path();
    default: return nullptr;
  }
}

// Returning true goes on with the next record, so an unknown partition or an overlong path costs
// one class and not the whole table.
bool addClass(const FileSysCfgClass* c, void* user) {
  auto* failed = static_cast<bool*>(user);
  const char* root = partitionRoot(c->partition);
  if (!root) return true;
  char dir[kClassDirMax + 1];
  if (koPathBuild(dir, sizeof dir, '/', root, c->dir, nullptr) < 0 || !koPathAppendDelimiter(dir, sizeof dir, '/')) {
    return true;  // too long: this record is left out
  }
  // No exception may leave through the enumeration, so running out of memory is passed to
  // fiClassInit by the flag.
  try {
    g_classes.push_back(ClassRecord{c->id, dir, c->groupsAllowed, c->additional});
  } catch (...) {
    *failed = true;
    return false;
  }
  if (!c->additional) kodirMakePath(dir, KODIR_FLAG_DIRECTORY);
  return true;
}

bool addGroup(const FileSysCfgGroup* g, void*) {
  try {
    // Inserted at the front, so of two groups with the same name the one enumerated later is found
    // first.
    g_groups.insert(g_groups.begin(), GroupRecord{g->id, g->className});
  } catch (...) {
    return false;
  }
  return true;
}

// Call with g_lock held.
const ClassRecord* ownRecord(const char* name) {
  for (const ClassRecord& c : g_classes) {
    if (!c.additional && c.name == name) return &c;
  }
  return nullptr;
}

// A text that does not fit is refused and not cut; the final zero needs room too, so "Os" needs a
// size of 3. Callers get null for this just as for "not found".
char* answer(const std::string& text, char* buffer, uint32_t size) {
  if (!buffer || text.size() >= size) return nullptr;
  kostrlcpy(buffer, text.c_str(), size);
  return buffer;
}

bool startsWithNoCase(const std::string& text, const std::string& prefix) {
  if (text.size() < prefix.size()) return false;
  std::string head = text.substr(0, prefix.size()), p = prefix;
  return kostrcasecmp(head.c_str(), p.c_str()) == 0;
}

// Call with g_lock held.
const ClassRecord* classOfPath(const std::string& path) {
  // The longest matching directory wins: with "/a/" and "/a/b/", the path "/a/b/c" belongs to the
  // second. On equal lengths the earlier record stays.
  const ClassRecord* best = nullptr;
  for (const ClassRecord& c : g_classes) {
    if (!startsWithNoCase(path, c.dir)) continue;
    // The own record of "Os" covers just what lies directly in its directory: for "/os/" the path
    // "/os/x" matches and "/os/sub/x" does not.
    if (c.name == "Os" && !c.additional && path.find('/', c.dir.size()) != std::string::npos) continue;
    if (!best || c.dir.size() > best->dir.size()) best = &c;
  }
  return best;
}

// The name of a subdirectory of `dir` equal to `name` without regard to case.
bool findSubdir(const std::string& dir, const char* name, std::string* found) {
  kodirListing* listing = kodirOpendir(dir.c_str());
  if (!listing) return false;
  bool hit = false;
  while (kodirEntry* e = kodirReaddir(listing)) {
    const char* entry = kodirGetFilename(e);
    // kodirIsDirectory answers 0 for a directory. The name is returned as spelled on disk, which
    // may differ in case from the one asked for.
    if (entry && kostrcasecmp(entry, name) == 0 && kodirIsDirectory((dir + entry).c_str()) == 0) {
      *found = entry;
      hit = true;
      break;
    }
  }
  kodirClosedir(listing);
  return hit;
}

const char* sourceClassRoot() { return fdiskGetSystemPartitionPath(); }
const char* sourcePartition0() { return fdiskGetPartition0Path(); }
bool sourceClassPath(const char* name, char* buffer, uint32_t size) {
  return fiClassGetPath(name, buffer, size) != nullptr;
}

}  // namespace

extern "C" {

bool fiClassInit(void) {
  // Static because its address is handed over and has to stay valid after the return.
  static const koPathSources sources{sourceClassRoot, sourcePartition0, sourceClassPath};
  koPathSetSources(&sources);
  std::lock_guard<std::mutex> hold(g_lock);
  fileSysCfgFree();
  g_classes.clear();
  g_groups.clear();
  g_groupsLoaded = false;
  bool failed = false;
  // The flag is needed besides the result, since it records a failed insertion. After a failure
  // g_classes may be partly filled, which is why the lookups test g_ready first.
  g_ready = fileSysCfgEnumClasses(addClass, &failed) && !failed;
  return g_ready;
}

char* fiClassGetPath(const char* className, char* buffer, uint32_t size) {
  if (!className) return nullptr;
  std::lock_guard<std::mutex> hold(g_lock);
  const ClassRecord* c = g_ready ? ownRecord(className) : nullptr;
  return c ? answer(c->dir, buffer, size) : nullptr;
}

int fiClassGroupsAllowed(const char* className) {
  if (!className) return 0;
  std::lock_guard<std::mutex> hold(g_lock);
  const ClassRecord* c = g_ready ? ownRecord(className) : nullptr;
  return c && c->groupsAllowed ? 1 : 0;
}

// Compares with fixed names in exact case and uses no configuration, so it also works before
// fiClassInit.
bool fiClassIsSystem(const char* className) {
  return className && (std::string(className) == "Os" || std::string(className) == "Addons");
}

char* fiClassNext(const char* className, char* buffer, uint32_t size) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_ready || g_classes.empty()) return nullptr;
  // A null name starts the listing; after that the caller passes in the name it got last. Null
  // ends it.
  if (!className) return answer(g_classes.front().name, buffer, size);
  for (size_t i = 0; i < g_classes.size(); ++i) {
    if (g_classes[i].name == className) {
      return i + 1 < g_classes.size() ? answer(g_classes[i + 1].name, buffer, size) : nullptr;
    }
  }
  return nullptr;
}

char* fiClassOfPath(const char* path, char* buffer, uint32_t size) {
  if (!path) return nullptr;
  std::lock_guard<std::mutex> hold(g_lock);
  const ClassRecord* c = g_ready ? classOfPath(path) : nullptr;
  return c ? answer(c->name, buffer, size) : nullptr;
}

char* fiGroupOfPath(const char* path, char* buffer, uint32_t size) {
  if (!path) return nullptr;
  std::lock_guard<std::mutex> hold(g_lock);
  const ClassRecord* c = g_ready ? classOfPath(path) : nullptr;
  if (!c || !c->groupsAllowed) return nullptr;
  std::string text(path);
  size_t end = text.find('/', c->dir.size());
  // For the class directory "/d/", both "/d/grp/file" and "/d/grp" give "grp". classOfPath has
  // matched the whole directory, so the start never lies beyond the end of the text.
  std::string group = text.substr(c->dir.size(), end == std::string::npos ? std::string::npos : end - c->dir.size());
  // Has to exist as a directory, so a file directly in the class directory is not taken for a
  // group.
  if (group.empty() || kodirIsDirectory((c->dir + group).c_str()) != 0) return nullptr;
  return answer(group, buffer, size);
}

char* fiFindFilePath(const char* groupName, char* buffer, uint32_t size) {
  if (!groupName || !*groupName) return nullptr;
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_ready) return nullptr;
  std::string found;
  for (const ClassRecord& c : g_classes) {
    // Existing directories come first, in the order of the class records, and match without regard
    // to case; the configured names below must match exactly.
    if (c.groupsAllowed && findSubdir(c.dir, groupName, &found)) return answer(c.dir + found + "/", buffer, size);
  }
  // Stays false when loading fails, so the next call tries again.
  if (!g_groupsLoaded) g_groupsLoaded = fileSysCfgEnumGroups(addGroup, nullptr);
  for (const GroupRecord& g : g_groups) {
    if (g.name != groupName) continue;
    const ClassRecord* c = ownRecord(g.className.c_str());
    if (!c) return nullptr;
    std::string dir = c->dir + g.name + "/";
    // The size is tested before the directory is made, so none is created for an answer that would
    // not fit.
    if (dir.size() >= size || kodirMakePath(dir.c_str(), KODIR_FLAG_DIRECTORY) != 0) return nullptr;
    return answer(dir, buffer, size);
  }
  return nullptr;
}

}  // extern "C"
