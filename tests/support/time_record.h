#pragma once
// A shared time record in ordinary memory, installed as the process's
// record for the life of one test and removed after it; the helpers write
// the clock the way the I/O scheduler does (file time, low word first).
#include <cstdint>
#include <cstring>

#include "kernel/rtk_time_shared.h"

namespace testsupport {

class ScopedTimeRecord {
 public:
  ScopedTimeRecord() {
    std::memset(bytes_, 0, sizeof bytes_);
    RtkSetTimeShared(bytes_);
  }
  ~ScopedTimeRecord() { RtkSetTimeShared(nullptr); }
  ScopedTimeRecord(const ScopedTimeRecord&) = delete;
  ScopedTimeRecord& operator=(const ScopedTimeRecord&) = delete;

  RtkTimeShared* operator->() { return reinterpret_cast<RtkTimeShared*>(bytes_); }

  void setClock(uint64_t fileTime) {
    (*this)->clockLow = static_cast<uint32_t>(fileTime);
    (*this)->clockHigh = static_cast<uint32_t>(fileTime >> 32);
  }
  uint64_t clock() { return (static_cast<uint64_t>((*this)->clockHigh) << 32) | (*this)->clockLow; }

  void setUnixTime(int64_t seconds, uint32_t milliseconds = 0) { setClock(fileTimeOf(seconds, milliseconds)); }

  static uint64_t fileTimeOf(int64_t seconds, uint32_t milliseconds = 0) {
    return static_cast<uint64_t>(seconds + static_cast<int64_t>(RTK_FILETIME_UNIX_EPOCH / RTK_FILETIME_PER_SEC)) *
               RTK_FILETIME_PER_SEC +
           milliseconds * RTK_FILETIME_PER_MS;
  }

 private:
  alignas(8) unsigned char bytes_[RTK_TIME_SHARED_MIN_SIZE];
};

}  // namespace testsupport
