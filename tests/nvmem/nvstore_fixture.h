#pragma once
// The NV file storage over a fresh temporary instance directory: the
// process's working directory is the instance's base (each test is its own
// process), the registry names the partition devices "RPSHD"/"RPSHDS" and
// the NV device "REMMEM", and logbook entries are captured.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "configuration/koreg.h"
#include "dd_io/dm.h"
#include "kernel/er_write.h"
#include "kernel/fdisk.h"
#include "kernel/rtk_object.h"
#include "nvmem/ddnvfile/ddnvfile.h"
#include "nvmem/ddntfilowio/ddntfilowio.h"
#include "nvmem/nvfile/fa_filowio.h"
#include "support/temp_dir.h"

namespace nvtest {

namespace fs = std::filesystem;

struct Entry {
  uint32_t error;
  uint32_t type;
  std::string text;
};
inline std::vector<Entry> logged;
inline void capture(uint32_t error, uint32_t, uint32_t type, uint32_t, const char* text) {
  logged.push_back({error, type, text != nullptr ? text : ""});
}

inline void setString(const std::string& path, const std::string& value) {
  ASSERT_EQ(0, KORegDirectSetValue(path.c_str(), 0, KOREG_TYPE_STRING, value.c_str(), (uint32_t)value.size() + 1));
}
inline void setLong(const std::string& path, int32_t value) { ASSERT_EQ(0, KORegDirectSetLong(path.c_str(), value)); }

inline void declareDevice(const std::string& name, const char* driver, int32_t type, int32_t startMode) {
  KORegPathHandle key = nullptr;
  uint32_t existed = 0;
  ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, ("DEVICES/" + name).c_str(), '/', 0, &existed, &key));
  KORegClosePath(key);
  setString("DEVICES/" + name + "/DDriverName", driver);
  setLong("DEVICES/" + name + "/DDriverType", type);
  setLong("DEVICES/" + name + "/StartMode", startMode);
}

// Kernel, registry, device manager and both drivers in this process, with
// the working directory already set to the instance.
inline void bootRuntime() {
  ASSERT_EQ(0, RtkKernelInit());
  ASSERT_EQ(0, KORegInit());
  ASSERT_EQ(0, DmInit());
  ASSERT_EQ(0, fdiskInit(0));
  ASSERT_EQ(0, DdNtFiLowioInstall(-5));
  ASSERT_EQ(0, DdNvFileInstall(-5));
  declareDevice("RPSHD", "DdNtFiLowio", DM_TYPE_LOWIO, 2);
  declareDevice("RPSHDS", "DdNtFiLowio", DM_TYPE_LOWIO, 2);
  declareDevice("REMMEM", "DdNvFile", DM_TYPE_NV, 2);
  setString("DEVICES/REMMEM/DeviceParam", "");
  logged.clear();
  ER_setWriteHook(capture);
}

inline std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << content;
}

// FNV-1a 32 written out here again, so that the semaphore files are checked
// against an oracle that shares no code with the runtime.
inline uint32_t oracleFnv(const std::string& bytes) {
  uint32_t h = 0x811C9DC5u;
  for (unsigned char c : bytes) h = (h ^ c) * 16777619u;
  return h;
}

inline std::string semaphore(char letter, int counter) {
  char text[12];
  snprintf(text, sizeof text, "%c%010d", letter, counter);
  std::string bytes(text, 11);
  bytes.push_back('\0');
  uint32_t h = oracleFnv(bytes.substr(0, 11));
  for (int i = 0; i < 4; ++i) bytes.push_back((char)(h >> (8 * i)));
  return bytes;
}

// The files below a directory, relative path -> content.
inline std::map<std::string, std::string> tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = readFile(e.path());
  return files;
}

// The two partition devices and their file abstractions, without the rest
// of the construction.
inline void openPartitions(FA_FILOWIO* fas[2]) {
  const char* names[] = {"RPSHD", "RPSHDS"};
  for (int i = 0; i < 2; ++i) {
    fs::create_directories(names[i]);
    std::string param = std::string("/DEVICE=./") + names[i] + " /RESTRICTED_ACCESS=0";
    ASSERT_EQ(0, DmDeviceInitByDriver(names[i], "DdNtFiLowio", param.c_str(), nullptr));
    fas[i] = faCreate(names[i]);
    ASSERT_NE(nullptr, fas[i]);
  }
}

class StoreTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, chdir(base.path().c_str())); }
  void TearDown() override {
    ER_setWriteHook(nullptr);
    (void)chdir("/");
  }
  fs::path at(const std::string& relative) const { return base.path() / relative; }

  testsupport::TempDir base{"nvstore"};
};

}  // namespace nvtest
