// One change set of a 64 KiB NV block through DdNvFile and the double
// repository (both partitions, four semaphore steps, each flushed) against
// the floor of two plain synchronous writes of the same size by
// `dd conv=fdatasync`, one per partition. The ratio is the price of the
// crash safety.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "configuration/koreg.h"
#include "dd_io/dm.h"
#include "kernel/fdisk.h"
#include "kernel/rtk_object.h"
#include "nvmem/ddnvfile/ddnvfile.h"
#include "nvmem/ddntfilowio/ddntfilowio.h"
#include "nvmem/nvfilestorage/nvfs.h"

namespace {

namespace fs = std::filesystem;
// Writes a block of this size over and over inside NV transactions, and in a second benchmark has
// dd write the same amount twice. openBlock brings up the kernel, registry, device manager and
// drivers on its first call and keeps one handle for later calls. Both benchmarks work in one
// temporary directory, made on first use by instanceDir.
constexpr uint32_t kBlock = 64 * 1024;

// Removed with everything in it when the program ends.
struct InstanceDir {
  fs::path path = fs::temp_directory_path() / ("nvrepo-bench-" + std::to_string(std::random_device{}()));
  InstanceDir() { fs::create_directories(path); }
  ~InstanceDir() {
    // The error code overload keeps a failed removal from throwing out of the destructor, which
    // would end the program.
    std::error_code ec;
    fs::remove_all(path, ec);
  }
};

const fs::path& instanceDir() {
  static const InstanceDir dir;
  return dir.path;
}

void declare(const std::string& name, const char* driver, int32_t type) {
  KORegPathHandle key = nullptr;
  uint32_t existed = 0;
  KORegCreatePath(KOREG_ROOT, ("DEVICES/" + name).c_str(), '/', 0, &existed, &key);
  // Only the path had to exist: the values below are addressed by their full path.
  KORegClosePath(key);
  KORegDirectSetValue(("DEVICES/" + name + "/DDriverName").c_str(), 0, KOREG_TYPE_STRING, driver,
                      (uint32_t)std::char_traits<char>::length(driver) + 1);
  KORegDirectSetLong(("DEVICES/" + name + "/DDriverType").c_str(), type);
  KORegDirectSetLong(("DEVICES/" + name + "/StartMode").c_str(), 2);
}

DmHandle openBlock() {
  // Runs once, however often the benchmark function is entered. The order matters: the registry is
  // up before declare writes to it, and the storage is created before the device is opened.
  static DmHandle handle = [] {
    fs::current_path(instanceDir());
    RtkKernelInit();
    KORegInit();
    DmInit();
    fdiskInit(0);
    DdNtFiLowioInstall(-5);
    DdNvFileInstall(-5);
    declare("RPSHD", "DdNtFiLowio", DM_TYPE_LOWIO);
    declare("RPSHDS", "DdNtFiLowio", DM_TYPE_LOWIO);
    declare("REMMEM", "DdNvFile", DM_TYPE_NV);
    DmHandle h = 0;
    if (!nvFileStorageCreate() || DmDeviceOpen("REMMEM", "/DATA=blk /MODE=C", &h) != 0) std::abort();
    uint32_t length = kBlock;
    DmDeviceIoControl(h, DMIOCTL_NV_SETDATALENGTH, &length, 4, nullptr, 0, nullptr);
    return h;
  }();
  return handle;
}

void BM_ChangeSet64KiB(benchmark::State& state) {
  DmHandle h = openBlock();
  std::string data(kBlock, 'x');
  uint32_t offset = 0, count = 0;
  for (auto _ : state) {
    DmDeviceIoControl(h, DMIOCTL_NV_TRANSACTION_START, nullptr, 0, nullptr, 0, nullptr);
    // Offset 0 in each transaction makes every write cover the whole block from its start.
    DmDeviceIoControl(h, DMIOCTL_NV_SETDATAOFFSET, &offset, 4, nullptr, 0, nullptr);
    DmDeviceWrite(h, data.data(), kBlock, &count);
    if (DmDeviceIoControl(h, DMIOCTL_NV_TRANSACTION_FINISH, nullptr, 0, nullptr, 0, nullptr) != 0) {
      state.SkipWithError("change set failed");
      break;
    }
    // Successive change sets thus never carry the same bytes.
    data[0]++;
  }
  state.SetBytesProcessed(state.iterations() * kBlock);
}
BENCHMARK(BM_ChangeSet64KiB)->Unit(benchmark::kMillisecond);

void BM_TwoDdFdatasyncWrites64KiB(benchmark::State& state) {
  std::string command;
  for (const char* side : {"dd-a", "dd-b"})
    command += "dd if=/dev/zero of=" + (instanceDir() / side).string() + " bs=65536 count=1 conv=fdatasync 2>/dev/null;";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("dd failed");
      break;
    }
  }
  // Both copies count here, 131072 bytes per iteration, while a change set above counts its 65536
  // once, so compare the times per iteration rather than the byte rates.
  state.SetBytesProcessed(state.iterations() * kBlock * 2);
}
BENCHMARK(BM_TwoDdFdatasyncWrites64KiB)->Unit(benchmark::kMillisecond);

}  // namespace
