/*
 * Reads fscfg.xml into two lists in memory and hands their entries to callbacks. An enumeration
 * first goes through fileSysCfgLoad, which parses the file unless g_loaded says the lists are
 * complete. The parsers descend over one reader: parseDocument picks the sections, parseChildren
 * walks a section, and parseClass or parseGroup appends an entry per element. A false from any of
 * them ends the whole load, and the next request starts again from empty lists. Records passed out
 * point into the lists, so a callback must not free the configuration.
 */
#include "nvmem/fscfg.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "kernel/base/kobuf.h"
#include "kernel/base/kopath.h"
#include "kernel/base/kopath_dirs.h"
#include "kernel/base/koxml_reader.h"

namespace {

constexpr uint32_t kReaderBytes = 1024;
constexpr size_t kClassIdMax = 32;
constexpr size_t kPartMax = 6;
constexpr size_t kDirMax = 255;
constexpr size_t kGroupIdMax = 255;

struct ClassEntry {
  std::string id, part, dir;
  bool groupsAllowed = false;
  std::vector<std::string> additionalDirs;
};

struct GroupEntry {
  std::string id, className;
};

// Set only after a complete parse. A failed load may leave entries in the lists, but enumerations
// stop at this flag and the next load clears them.
bool g_loaded = false;
std::vector<ClassEntry> g_classes;
std::vector<GroupEntry> g_groups;

// Compared exactly, so "user" gives FSCFG_PART_OTHER. An unknown partition does not fail the load.
int32_t partitionCode(const std::string& part) {
  if (part == "SYSTEM") return FSCFG_PART_SYSTEM;
  if (part == "USER") return FSCFG_PART_USER;
  if (part == "DATA0") return FSCFG_PART_DATA0;
  if (part == "DATA1") return FSCFG_PART_DATA1;
  return FSCFG_PART_OTHER;
}

int32_t readFile(void* arg, void* dst, int32_t count) {
  return static_cast<int32_t>(std::fread(dst, 1, static_cast<size_t>(count), static_cast<FILE*>(arg)));
}

// The destructor frees the buffer on each way out of readAll, also when building the string
// throws.
struct Text {
  kobuf buf{};
  ~Text() { kobufFree(&buf); }
  std::string str() const { return buf.length ? std::string(reinterpret_cast<char*>(buf.data), buf.length) : ""; }
};

// The whole of the current attribute's value or the element's text.
bool readAll(koxmlReader* r, koxmlPieceFn piece, std::string* out) {
  Text t;
  if (koxmlReadAll(r, &t.buf, piece) != 0) return false;
  *out = t.str();
  return true;
}

// Keeps a value only when it fits its field, as if a longer one were absent.
void keepFitting(std::string* field, const std::string& value, size_t max) {
  // The effect depends on the field: a class ID of 33 characters stays empty and makes parseClass
  // fail, and the load with it, while a DIR of 256 only leaves the directory empty.
  if (value.size() <= max) *field = value;
}

bool parseClass(koxmlReader* r) {
  ClassEntry entry;
  const char* name;
  int n;
  while ((n = koxmlAttrNext(r, &name)) > 0) {
    std::string attr(name), value;
    if (!readAll(r, koxmlAttrText, &value)) return false;
    if (attr == "ID") keepFitting(&entry.id, value, kClassIdMax);
    else if (attr == "PART") keepFitting(&entry.part, value, kPartMax);
    else if (attr == "DIR") keepFitting(&entry.dir, value, kDirMax);
    else if (attr == "GROUPSALLOWED" && value == "yes") entry.groupsAllowed = true;
  }
  if (n < 0 || entry.id.empty() || entry.part.empty()) return false;
  // Copied because the entry is moved into the list next, while the children still need the ID to
  // find their class.
  std::string id = entry.id;
  g_classes.push_back(std::move(entry));
  while ((n = koxmlElOpenNext(r, &name)) > 0) {
    if (std::strcmp(name, "ADDITIONALDIR") == 0) {
      std::string dir;
      if (!readAll(r, koxmlElText, &dir)) return false;
      // Additional directories of a repeated class belong to its first entry.
      for (ClassEntry& c : g_classes) {
        if (c.id == id) {
          c.additionalDirs.push_back(dir);
          break;
        }
      }
    }
    if (koxmlElClose(r) != 0) return false;
  }
  return n == 0;
}

bool parseGroup(koxmlReader* r) {
  GroupEntry entry;
  const char* name;
  int n;
  while ((n = koxmlAttrNext(r, &name)) > 0) {
    std::string attr(name), value;
    if (!readAll(r, koxmlAttrText, &value)) return false;
    if (attr == "ID") keepFitting(&entry.id, value, kGroupIdMax);
    else if (attr == "CLASS") keepFitting(&entry.className, value, kClassIdMax);
  }
  if (n < 0 || entry.id.empty() || entry.className.empty()) return false;
  g_groups.push_back(std::move(entry));
  return true;
}

// Parses every `childName` child of the current element with `parse`.
bool parseChildren(koxmlReader* r, const char* childName, bool (*parse)(koxmlReader*)) {
  const char* name;
  int n;
  while ((n = koxmlElOpenNext(r, &name)) > 0) {
    // Elements of other names are closed unparsed. The close also ends the element just parsed, so
    // a parser must return with its own element still open.
    if (std::strcmp(name, childName) == 0 && !parse(r)) return false;
    if (koxmlElClose(r) != 0) return false;
  }
  return n == 0;
}

bool parseDocument(koxmlReader* r) {
  const char* name;
  if (koxmlElOpenNext(r, &name) <= 0) return false;
  // Another root element counts as a successful load with empty lists; enumerations then answer
  // true without calling back.
  if (std::strcmp(name, "FILESYSTEMCONFIGURATION") != 0) return true;
  int n;
  while ((n = koxmlElOpenNext(r, &name)) > 0) {
    bool ok = true;
    if (std::strcmp(name, "FILECLASSIFICATION") == 0) ok = parseChildren(r, "CLASS", parseClass);
    else if (std::strcmp(name, "KNOWNFILEGROUPS") == 0) ok = parseChildren(r, "GROUP", parseGroup);
    if (!ok || koxmlElClose(r) != 0) return false;
  }
  return n == 0;
}

bool load() {
  g_classes.clear();
  g_groups.clear();
  const char* systemDir = koPathGetSystemDir();
  char path[256];
  if (!systemDir || koPathBuild(path, sizeof path, '/', systemDir, "TOC", "fscfg.xml", nullptr) < 0) return false;
  // The file and the buffer below are released only when load returns, after koxmlDestroy, so the
  // reader never outlives what it reads from.
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path, "rb"), std::fclose);
  if (!file) return false;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[kReaderBytes]);
  if (!buffer) return false;
  koxmlReader* r = koxmlInit(readFile, file.get(), buffer.get(), kReaderBytes);
  if (!r) return false;
  bool ok;
  // Strings and vectors can throw while the reader exists; catching here lets koxmlDestroy run and
  // keeps exceptions out of the C interface.
  try {
    ok = parseDocument(r);
  } catch (...) {  // memory exhausted
    ok = false;
  }
  koxmlDestroy(r);
  return ok;
}

}  // namespace

extern "C" {

bool fileSysCfgLoad(void) {
  if (!g_loaded) g_loaded = load();
  return g_loaded;
}

bool fileSysCfgEnumClasses(FileSysCfgClassFn callback, void* user) {
  if (!callback || !fileSysCfgLoad()) return false;
  for (const ClassEntry& c : g_classes) {
    // One record serves all calls for a class: with two additional directories there are three,
    // the first with DIR and additional false, the others changing only dir and additional.
    FileSysCfgClass rec{c.id.c_str(), c.dir.c_str(), partitionCode(c.part), c.groupsAllowed, false};
    if (!callback(&rec, user)) return false;
    for (const std::string& dir : c.additionalDirs) {
      rec.dir = dir.c_str();
      rec.additional = true;
      if (!callback(&rec, user)) return false;
    }
  }
  return true;
}

bool fileSysCfgEnumGroups(FileSysCfgGroupFn callback, void* user) {
  if (!callback || !fileSysCfgLoad()) return false;
  for (const GroupEntry& g : g_groups) {
    FileSysCfgGroup rec{g.id.c_str(), g.className.c_str()};
    if (!callback(&rec, user)) return false;
  }
  return true;
}

void fileSysCfgFree(void) {
  if (!g_loaded) return;
  g_classes.clear();
  g_groups.clear();
  g_loaded = false;
}

}  // extern "C"
