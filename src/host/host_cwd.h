#pragma once
// The process's current directory and resolved paths: where the instance
// lives and whether a path stays inside it.
//
// Promises: nothing blocks beyond the file system's own answer; no locks;
// failures are answered (false), errno is not part of the promise.
#include <cstddef>

// The absolute current directory; false when it does not fit in `size`.
bool hostCurrentDir(char* buffer, size_t size);
// The absolute path with every symbolic link, "." and ".." resolved; the
// path must exist. False when it does not or the result does not fit.
bool hostRealPath(const char* path, char* buffer, size_t size);
