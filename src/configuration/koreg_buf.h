#pragma once
// A heap buffer owned by one scope, grown on demand for names and value
// data that the registry copies out (iteration, long path components).
// Allocates from the plain heap; growing keeps nothing of the old content.
// Not shared: no locking.
#include <stdint.h>

#include "kernel/base/kmalloc.h"

class KoregBuf {
 public:
  explicit KoregBuf(uint32_t size) { grow(size); }
  ~KoregBuf() { kofree(data_); }
  KoregBuf(const KoregBuf&) = delete;
  KoregBuf& operator=(const KoregBuf&) = delete;

  // False (buffer unchanged) when the heap refuses.
  bool grow(uint32_t size) {
    if (data_ && size <= size_) return true;
    void* bigger = kmalloc(size ? size : 1);
    if (!bigger) return false;
    kofree(data_);
    data_ = static_cast<char*>(bigger);
    size_ = size;
    return true;
  }
  bool ok() const { return data_ != nullptr; }
  char* data() { return data_; }
  uint32_t size() const { return size_; }

 private:
  char* data_ = nullptr;
  uint32_t size_ = 0;
};
