/*
 * Turns path text into a list of upper-cased components, so that areas can be compared component
 * by component. A relative path is appended to the components of its base directory.
 */
#include "nvmem/rfa_path.h"

#include <cctype>
#include <cstring>

#include "host/host_cwd.h"
#include "kernel/fdisk.h"

namespace {

bool split(const std::string& text, RfaPath* out) {
  size_t i = 0;
  while (i < text.size()) {
    size_t end = text.find_first_of("/\\", i);
    if (end == std::string::npos) end = text.size();
    std::string part = text.substr(i, end - i);
    i = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // Nothing is left to remove, so the path would climb above the root.
      if (out->empty()) return false;
      out->pop_back();
      continue;
    }
    // The cast matters: toupper is undefined for negative char values.
    for (char& c : part) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    out->push_back(part);
  }
  return true;
}

}  // namespace

bool rfaNormalise(const char* path, RfaPath* out) {
  out->clear();
  if (!path || !*path || std::strlen(path) > kRfaPathMax) return false;
  if (path[0] != '/' && path[0] != '\\') {
    char cwd[4096];
    const char* base = fdiskGetInstanceDir();
    if (!base) {
      if (!hostCurrentDir(cwd, sizeof cwd)) return false;
      base = cwd;
    }
    if (!split(base, out)) return false;
  }
  // Appends to the base already in `out`, so ".." can climb into it: base "/inst/a" with "../b"
  // gives INST, B.
  return split(path, out);
}

bool rfaPathWithin(const RfaPath& path, const RfaPath& area) {
  if (area.size() > path.size()) return false;
  // Whole components are compared, so "/data01" is not within "/data0". An empty area, the root,
  // holds every path.
  for (size_t i = 0; i < area.size(); ++i) {
    if (path[i] != area[i]) return false;
  }
  return true;
}

std::string rfaPathText(const RfaPath& path) {
  std::string text;
  for (const std::string& part : path) text += "/" + part;
  return text.empty() ? "/" : text;
}
