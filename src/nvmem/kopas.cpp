/*
 * Appends service requests as text entries to one script file per kind and later carries them out
 * in order. kopasScriptAdd checks the action against kActions and the arguments with tokenSafe
 * before it touches the disk. kopasScriptRun reads six words at a time, looks the action up in the
 * same table under the script's kind, calls it, and finally deletes the file.
 */
#include "nvmem/kopas.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "kernel/base/kodir.h"
#include "kernel/base/kopath.h"
#include "kernel/base/kopath_dirs.h"
#include "kernel/fdisk.h"

namespace {

struct Action {
  const char* kind;
  const char* id;
  void (*run)(const char* argument1, const char* argument2);
};

void destroyFs(const char* partition, const char*) { fdiskDestroyFileSystem(partition); }
void forceChkdsk(const char* partition, const char*) { fdiskForceChkdsk(partition); }
void nvBlockRemove(const char* path, const char*) {
  if (path) std::remove(path);
}
// The staged file replaces the target in one rename.
void nvBlockWrite(const char* target, const char* staged) {
  if (target && staged) std::rename(staged, target);
}

// Kind and name must both match, so "nvBlockRemove" in the fdisk script is not found and ends that
// run.
const Action kActions[] = {
    {KOPAS_KIND_FDISK, KOPAS_ACTION_DESTROY_FS, destroyFs},
    {KOPAS_KIND_FDISK, KOPAS_ACTION_FORCE_CHKDSK, forceChkdsk},
    {KOPAS_KIND_NVBLOCK, KOPAS_ACTION_NVBLOCK_REMOVE, nvBlockRemove},
    {KOPAS_KIND_NVBLOCK, KOPAS_ACTION_NVBLOCK_WRITE, nvBlockWrite},
};

const Action* findAction(const char* kind, const char* id) {
  for (const Action& a : kActions) {
    if (std::strcmp(a.kind, kind) == 0 && std::strcmp(a.id, id) == 0) return &a;
  }
  return nullptr;
}

bool scriptPath(const char* kind, char* path, uint32_t size) {
  const char* root = koPathGetRootDir();
  return root && koPathBuild(path, size, '/', root, KOPAS_DIR, kind, nullptr) >= 0;
}

// Writable as one token that reads back as itself.
bool tokenSafe(const char* argument) {
  if (!argument) return true;
  size_t n = std::strlen(argument);
  // An empty argument would vanish between its blanks: in "ARG1  ARG2" the fourth word read is
  // "ARG2", and the entry no longer parses.
  if (n == 0 || n > KOPAS_ARG_MAX) return false;
  for (size_t i = 0; i < n; ++i) {
    if (std::isspace(static_cast<unsigned char>(argument[i]))) return false;
  }
  return true;
}

using File = std::unique_ptr<FILE, int (*)(FILE*)>;

// The next white-space separated word, at most KOPAS_ARG_MAX characters;
// false at the end or for a longer word.
bool readToken(FILE* f, std::string* token) {
  token->clear();
  int c;
  while ((c = std::fgetc(f)) != EOF && std::isspace(c)) {
  }
  while (c != EOF && !std::isspace(c)) {
    if (token->size() == KOPAS_ARG_MAX) return false;
    token->push_back(static_cast<char>(c));
    c = std::fgetc(f);
  }
  return !token->empty();
}

// The pointer leads into the token, so it holds only until the next entry is read.
const char* argumentOf(const std::string& token) { return token == KOPAS_UNUSED ? nullptr : token.c_str(); }

}  // namespace

extern "C" {

bool kopasScriptAdd(const char* kind, const char* action, const char* argument1, const char* argument2) {
  if (!kind || !action || !findAction(kind, action) || !tokenSafe(argument1) || !tokenSafe(argument2)) return false;
  char path[256];
  if (!scriptPath(kind, path, sizeof path) || kodirMakePath(path, 0) != 0) return false;
  std::string entry;
  try {
    // Removing "/a/b" is written as "FP nvBlockRemove ARG1 /a/b ARG2 __unused__ "; the last blank
    // keeps the next appended entry apart.
    entry = std::string("FP ") + action + " ARG1 " + (argument1 ? argument1 : KOPAS_UNUSED) + " ARG2 " +
            (argument2 ? argument2 : KOPAS_UNUSED) + " ";
  } catch (...) {
    return false;
  }
  File f(std::fopen(path, "ab"), std::fclose);
  if (!f) return false;
  bool written = std::fwrite(entry.data(), 1, entry.size(), f.get()) == entry.size();
  // Buffered bytes may fail to reach the file only at the close, so its result counts too. The
  // release keeps the owner from closing a second time.
  return std::fclose(f.release()) == 0 && written;
}

bool kopasScriptRun(const char* kind) {
  char path[256];
  if (!kind || !scriptPath(kind, path, sizeof path)) return false;
  File f(std::fopen(path, "rb"), std::fclose);
  if (!f) return false;
  try {
    std::string t[6];
    for (;;) {
      int n = 0;
      while (n < 6 && readToken(f.get(), &t[n])) ++n;
      if (n < 6 || t[0] != "FP" || t[2] != "ARG1" || t[4] != "ARG2") break;
      const Action* a = findAction(kind, t[1].c_str());
      if (!a) break;
      a->run(argumentOf(t[3]), argumentOf(t[5]));
    }
  } catch (...) {  // memory exhausted: the rest is lost with the file, as a malformed entry
  }
  f.reset();
  // Deleted only after the actions: a restart in between leaves the script, and the next run
  // begins again at its first entry.
  std::remove(path);
  return true;
}

}  // extern "C"
