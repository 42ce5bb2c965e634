// Device manager dispatch: what reading and controlling a device through
// an open handle (pool lookup, kind check, indirect call) costs against
// calling the driver's entry directly with its context.
#include <benchmark/benchmark.h>

#include "dd_io/dm.h"
#include "kernel/rtk_object.h"

namespace {

struct Device {
  uint32_t value;
};

DmStatus benchInit(const char*, DmContext* context) {
  static Device device{0x5A};
  *context = reinterpret_cast<DmContext>(&device);
  return 0;
}

DmStatus benchOpen(DmContext instance, const void*, DmContext* context) {
  *context = instance;
  return 0;
}

// Kept out of line so the direct call is a real call, as the handle's is.
__attribute__((noinline)) DmStatus benchRead(DmContext context, void* buffer, uint32_t length, uint32_t* count) {
  if (length >= 4) *static_cast<uint32_t*>(buffer) = reinterpret_cast<Device*>(context)->value;
  *count = 4;
  return 0;
}

__attribute__((noinline)) DmStatus benchIoctl(DmContext context, uint32_t code, const void*, uint32_t, void* out,
                                              uint32_t, uint32_t* count) {
  *static_cast<uint32_t*>(out) = reinterpret_cast<Device*>(context)->value + code;
  if (count != nullptr) *count = 4;
  return 0;
}

// One open handle of a device of the benchmark driver; 0 when the device
// manager could not be set up.
DmHandle openHandle() {
  static DmHandle handle = [] {
    DmHandle h = 0;
    DmDriverFunctions functions{};
    functions.init = benchInit;
    functions.open = benchOpen;
    functions.read = benchRead;
    functions.ioctl = benchIoctl;
    if (RtkKernelInit() != 0 || DmInit() != 0) return h;
    if (DmInstallDDriver("BenchDrv", DM_TYPE_IO, &functions, nullptr) != 0) return h;
    if (DmDeviceInitByDriver("BENCH", "BenchDrv", "", nullptr) != 0) return h;
    DmDeviceOpen("BENCH", nullptr, &h);
    return h;
  }();
  return handle;
}

void BM_DmDeviceRead(benchmark::State& state) {
  DmHandle handle = openHandle();
  if (handle == 0) return state.SkipWithError("no device");
  uint32_t buffer = 0;
  uint32_t count = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DmDeviceRead(handle, &buffer, sizeof buffer, &count));
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_DmDeviceRead);

void BM_DirectRead(benchmark::State& state) {
  DmContext context = 0;
  benchInit("", &context);
  uint32_t buffer = 0;
  uint32_t count = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(benchRead(context, &buffer, sizeof buffer, &count));
    benchmark::DoNotOptimize(buffer);
  }
}
BENCHMARK(BM_DirectRead);

void BM_DmDeviceIoControl(benchmark::State& state) {
  DmHandle handle = openHandle();
  if (handle == 0) return state.SkipWithError("no device");
  uint32_t in = 1;
  uint32_t out = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(DmDeviceIoControl(handle, 0x1801, &in, sizeof in, &out, sizeof out, nullptr));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_DmDeviceIoControl);

void BM_DirectIoControl(benchmark::State& state) {
  DmContext context = 0;
  benchInit("", &context);
  uint32_t in = 1;
  uint32_t out = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(benchIoctl(context, 0x1801, &in, sizeof in, &out, sizeof out, nullptr));
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_DirectIoControl);

}  // namespace
