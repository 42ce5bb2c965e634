#include <cstring>
#include <string>

#include <vector>

#include "host/host_cwd.h"
#include "host/host_fileops.h"
#include "kernel/fdisk.h"
#include "kernel/fdisk_hooks.h"

namespace {

// The longest path a format takes, as the listing paths of the host the
// runtime was written for; a longer text is refused, never cut.
constexpr size_t kFormatPathMax = 255;
constexpr size_t kResolvedBytes = 4096;

// The path with links resolved, when it names the instance directory or
// a directory inside it; the removal then starts from the resolved text,
// so a link met on the way cannot lead it elsewhere.
bool resolveInsideInstance(const char* path, char* resolved) {
  const char* instance = fdiskGetInstanceDir();
  std::string full = path[0] == '/' ? std::string(path) : std::string(instance) + "/" + path;
  if (!hostRealPath(full.c_str(), resolved, kResolvedBytes)) return false;
  size_t n = std::strlen(instance);
  return std::strncmp(resolved, instance, n) == 0 && (resolved[n] == '\0' || resolved[n] == '/');
}

bool collect(void* user, const char* name, const HostFileStat& status) {
  if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return true;
  auto* entries = static_cast<std::vector<std::pair<std::string, bool>>*>(user);
  entries->emplace_back(name, status.isDir && !status.isLink);
  return true;
}

// Removes everything inside `dir`. The host layer resolves every name from
// a descriptor of `dir` without following links, so a link inside goes
// itself and its target stays untouched.
bool emptyDir(const char* dir) {
  std::vector<std::pair<std::string, bool>> entries;
  try {
    if (hostFileList(dir, ".", collect, &entries) != HostFileError::ok) return false;
  } catch (...) {
    return false;
  }
  bool ok = true;
  for (const auto& [name, isDir] : entries) {
    HostFileError e = isDir ? hostFileRemoveDir(dir, name.c_str(), true) : hostFileUnlink(dir, name.c_str());
    if (e != HostFileError::ok) ok = false;
  }
  return ok;
}

}  // namespace

extern "C" int fdiskFormatDir(const char* path, const void*) {
  if (!fdiskIsInitialised()) return FDISK_E_NOT_INIT;
  if (!path || !*path || std::strlen(path) > kFormatPathMax) return FDISK_E_FORMAT;
  if (!fdiskFormatHooksCheck(path)) return FDISK_E_FORMAT;
  char resolved[kResolvedBytes];
  bool ok = resolveInsideInstance(path, resolved) && emptyDir(resolved);
  fdiskFormatHooksExecute(path, ok);
  return ok ? 0 : FDISK_E_FORMAT;
}
