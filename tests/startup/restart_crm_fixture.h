#pragma once
// Restart control keeps process-wide state and ends the process, so each
// case runs in a child (a gtest death test) whose working directory holds
// the instance's "crm.nvs"; the parent only prepares and reads the file
// and stays free of kernel threads, so forking is safe.
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/host_process.h"
#include "kernel/rtk_object.h"
#include "support/temp_dir.h"

namespace crmtest {

using Bytes = std::array<uint8_t, 64>;

// A block as the data operations leave it: data bytes with complements.
inline Bytes validBlock(std::initializer_list<std::pair<int, uint8_t>> data) {
  Bytes b{};
  for (int i = 32; i < 64; ++i) b[i] = 0xFF;
  for (auto [pos, value] : data) {
    b[pos] = value;
    b[32 + pos] = static_cast<uint8_t>(~value);
  }
  return b;
}

inline void writeBlock(const std::filesystem::path& dir, const Bytes& b) {
  std::ofstream(dir / "crm.nvs", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(b.data()), b.size());
}

inline bool readBlock(const std::filesystem::path& dir, Bytes* b) {
  std::ifstream in(dir / "crm.nvs", std::ios::binary);
  in.read(reinterpret_cast<char*>(b->data()), b->size());
  return in.gcount() == 64 && in.peek() == std::char_traits<char>::eof();
}

// Child side: work in `dir` with a running kernel.
inline void enterChild(const std::filesystem::path& dir) {
  if (!hostSetCurrentDirectory(dir.string())) hostProcessExit(90);
  RtkKernelInit();
}

}  // namespace crmtest
