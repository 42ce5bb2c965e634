#pragma once
// The registry saver over an in-memory "koreg.nvs": a storage table whose
// block lives in the test's heap, which records every flush (time and
// bytes) and can refuse to grow or report a memory type without memory.
#include <gtest/gtest.h>
#include <stdio.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "configuration/koreg.h"
#include "configuration/sysconf/koreg_nvstore.h"
#include "configuration/sysconf/sysconf_nv.h"
#include "kernel/er_write.h"
#include "kernel/rtk_object.h"

namespace persist {

using Clock = std::chrono::steady_clock;

struct Flush {
  Clock::time_point at;
  std::string bytes;
};

struct LogEntry {
  uint32_t error;
  uint32_t info;
  std::string text;
};

// Whatever the saver task and the test share, under one lock.
struct MemStore {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<uint8_t> block;  // the block's bytes while `exists`
  bool exists = false;
  int references = 0;
  int creates = 0, resizes = 0, removes = 0;
  uint32_t maxSize = 1u << 20;  // create and resize fail above this
  uint64_t total = 1u << 20;
  std::vector<Flush> flushes;
  std::vector<LogEntry> log;
  std::vector<std::string> trace;

  void put(const std::string& bytes) {
    std::lock_guard<std::mutex> g(lock);
    block.assign(bytes.begin(), bytes.end());
    exists = true;
  }
  std::string bytes() {
    std::lock_guard<std::mutex> g(lock);
    return std::string(block.begin(), block.end());
  }
  size_t flushCount() {
    std::lock_guard<std::mutex> g(lock);
    return flushes.size();
  }
  // Waits (generously) for at least `count` flushes.
  bool waitFlushes(size_t count, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    std::unique_lock<std::mutex> g(lock);
    return changed.wait_for(g, limit, [&] { return flushes.size() >= count; });
  }
};

inline MemStore* g_mem = nullptr;

inline uint16_t memFind(void*, uint8_t** data, uint32_t* size) {
  std::lock_guard<std::mutex> g(g_mem->lock);
  if (!g_mem->exists) return KOREG_NVSTORE_MISSING;
  ++g_mem->references;
  *data = g_mem->block.data();
  *size = static_cast<uint32_t>(g_mem->block.size());
  return 0;
}
inline uint16_t memCreate(void*, uint32_t size, uint8_t** data) {
  std::lock_guard<std::mutex> g(g_mem->lock);
  if (size > g_mem->maxSize) return 27055;
  ++g_mem->creates;
  ++g_mem->references;
  g_mem->block.assign(size, 0);
  g_mem->exists = true;
  *data = g_mem->block.data();
  return 0;
}
// Moves the bytes to a new copy, as a RAM copy that grows does.
inline uint16_t memResize(void*, uint32_t newSize, uint8_t** data, uint32_t* size) {
  std::lock_guard<std::mutex> g(g_mem->lock);
  uint16_t st = 1;
  if (newSize <= g_mem->maxSize) {
    ++g_mem->resizes;
    std::vector<uint8_t> grown(newSize, 0);
    std::memcpy(grown.data(), g_mem->block.data(), std::min<size_t>(newSize, g_mem->block.size()));
    g_mem->block.swap(grown);
    st = 0;
  }
  *data = g_mem->block.data();
  *size = static_cast<uint32_t>(g_mem->block.size());
  return st;
}
inline uint16_t memRelease(void*, uint8_t*) {
  std::lock_guard<std::mutex> g(g_mem->lock);
  --g_mem->references;
  return 0;
}
inline uint16_t memRemove(void*, uint8_t*) {
  std::lock_guard<std::mutex> g(g_mem->lock);
  ++g_mem->removes;
  --g_mem->references;
  g_mem->exists = false;
  g_mem->block.clear();
  g_mem->changed.notify_all();
  return 0;
}
inline uint16_t memFlush(void*, uint8_t*) {
  std::lock_guard<std::mutex> g(g_mem->lock);
  g_mem->flushes.push_back({Clock::now(), std::string(g_mem->block.begin(), g_mem->block.end())});
  g_mem->changed.notify_all();
  return 0;
}
inline void memInfo(void*, uint64_t* total, uint64_t* freeBytes) {
  std::lock_guard<std::mutex> g(g_mem->lock);
  *total = g_mem->total;
  *freeBytes = g_mem->total ? g_mem->maxSize : 0;
}
inline void memTrace(void*, const char* line) {
  std::lock_guard<std::mutex> g(g_mem->lock);
  g_mem->trace.push_back(line);
  g_mem->changed.notify_all();
}
inline void memLog(uint32_t error, uint32_t info, uint32_t, uint32_t, const char* text) {
  std::lock_guard<std::mutex> g(g_mem->lock);
  g_mem->log.push_back({error, info, text ? text : ""});
}

// The XML of a block: its bytes up to the first zero byte.
inline std::string xmlOf(const std::string& block) { return block.substr(0, block.find('\0')); }

// 0 when the system's xmllint accepts the document.
inline int xmllint(const std::string& document) {
  FILE* p = popen("xmllint --noout - 2>/dev/null", "w");
  if (!p) return -1;
  fwrite(document.data(), 1, document.size(), p);
  return pclose(p);
}

class PersistTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, KORegInit());
    g_mem = &mem;
    KORegNvStore table{nullptr, memFind, memCreate, memResize, memRelease, memRemove, memFlush, memInfo, memTrace};
    KORegSetNvStore(&table);
    ER_setWriteHook(memLog);
  }
  void TearDown() override {
    ER_setWriteHook(nullptr);
    KORegSetNvStore(nullptr);
  }

  static void setLong(const char* path, int32_t value, uint32_t flags = KOREG_FLAG_NV) {
    ASSERT_EQ(0, KORegDirectSetValue(path, flags, KOREG_TYPE_LONG, &value, 4)) << path;
  }
  // Creates the keys of `keyPath`; its handle is closed again.
  static void makeKeys(const char* keyPath) {
    KORegPathHandle path = nullptr;
    ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, keyPath, '/', 0, nullptr, &path)) << keyPath;
    KORegClosePath(path);
  }

  MemStore mem;
};

}  // namespace persist
