#pragma once
// Walking a path inside the registry: the keys opened along it are kept
// in a fixed array (the start key and up to 30 components), so that the
// direct access and the iterations need no heap for the path itself.
#include "configuration/koreg_state.h"

constexpr uint32_t kKoregPathSlots = KOREG_PATH_MAX_COMPONENTS + 2;

// Opens (create: creates missing ones) the keys of `path` below `start`
// into keys[0..*count) with keys[0] = start. With `valueName`, the text
// after the last separator is not opened but returned. On failure nothing
// stays open. The caller has checked that the registry is up and `start`
// is a key.
KORegStatus koregWalkPath(KORegHandle start, const char* path, char separator, bool create, uint32_t options,
                          uint32_t* existed, const char** valueName, KORegHandle (&keys)[kKoregPathSlots],
                          uint32_t* count);

// A walked path held for one scope and closed at its end.
class KoregScopedPath {
 public:
  KoregScopedPath(KORegHandle start, const char* path, char separator, const char** valueName) {
    status_ = koregWalkPath(start, path, separator, false, 0, nullptr, valueName, keys_, &path_.count);
  }
  ~KoregScopedPath() {
    if (status_ == KOREG_OK) KORegClosePath(&path_);
  }
  KoregScopedPath(const KoregScopedPath&) = delete;
  KoregScopedPath& operator=(const KoregScopedPath&) = delete;

  KORegStatus status() const { return status_; }
  KORegHandle deepest() const { return keys_[path_.count - 1]; }

 private:
  KORegHandle keys_[kKoregPathSlots] = {};
  KORegPath path_{keys_, 0, 0};
  KORegStatus status_;
};
