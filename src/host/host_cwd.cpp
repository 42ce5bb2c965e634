/*
 * Wraps getcwd and realpath, answering false when the result does not fit.
 */
#include "host/host_cwd.h"

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>

bool hostCurrentDir(char* buffer, size_t size) { return buffer && size && getcwd(buffer, size) != nullptr; }

bool hostRealPath(const char* path, char* buffer, size_t size) {
  if (!path || !buffer || !size) return false;
  char resolved[PATH_MAX];
  if (!realpath(path, resolved)) return false;
  size_t n = std::strlen(resolved);
  // The terminator needs room too: 10 characters take a size of 11.
  if (n >= size) return false;
  std::memcpy(buffer, resolved, n + 1);
  return true;
}
