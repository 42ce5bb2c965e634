/*
 * Brings up kernel, registry and device manager in that order, hands the counting consumer to the
 * copy device, installs its module and makes a device for TC#1. Making a device opens it as master
 * and fetches its four cycle functions by ioctl into a Cycle, through which a test then calls them
 * directly. Points to connect and activate are opened separately on the same device. The consumer
 * buffers and counters are globals shared by the devices of a process.
 */
#pragma once
// The copy device installed on a fresh kernel, registry and device
// manager (each test is its own process), with a stand-in image consumer:
// its snapshot words are set by the test, and snapshots are counted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "configuration/koreg.h"
#include "cyclicsystem/cpydev/cpydev.h"
#include "dd_io/dm.h"
#include "kernel/rtk_object.h"

namespace cpydevtest {

inline uintptr_t snapshotWords[2][64];
inline int snapshots = 0;
inline int consumersMade = 0;

// Buffers go out in order of creation, so the first consumer reads snapshotWords[0]; a third
// request gets null, and releasing gives no buffer back.
inline uintptr_t* allocConsumer(const char*) { return consumersMade < 2 ? snapshotWords[consumersMade++] : nullptr; }
inline int32_t actConsumer(uintptr_t*) {
  ++snapshots;
  return 0;
}
inline void releaseConsumer(uintptr_t*) {}

inline std::string addr(const void* p) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(p)));
  return text;
}

struct Cycle {
  CpydevFunction fn[4]{};
  // Selectors count from 1 as in the ioctl, so selector 1 uses fn[0]; the valid range is 1 to 4.
  int32_t call(uint32_t selector) const {
    return reinterpret_cast<CpydevCycleFn>(fn[selector - 1].function)(reinterpret_cast<void*>(fn[selector - 1].argument));
  }
};

class CpydevTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, KORegInit());
    ASSERT_EQ(0, DmInit());
    static const CpydevConsumerOps ops = {allocConsumer, actConsumer, releaseConsumer};
    DdxxTccSetConsumerOps(&ops);
    ASSERT_EQ(0, DdxxTccModuleInstall(-5));
    tc1 = makeDevice("TC#1");
  }

  Cycle makeDevice(const char* className) {
    std::string device = std::string(className) + CPYDEV_SUFFIX;
    EXPECT_EQ(0, DmDeviceInitByDriver(device.c_str(), CPYDEV_DRIVER_NAME, (std::string("/NAME=") + className).c_str(),
                                      nullptr));
    DmHandle master = 0;
    EXPECT_EQ(0, DmDeviceOpen(device.c_str(), nullptr, &master));
    Cycle cycle;
    for (uint32_t selector = 1; selector <= 4; ++selector) {
      EXPECT_EQ(0, DmDeviceIoControl(master, CPYDEV_IOCTL_GET_FUNCTION, &selector, sizeof selector,
                                     &cycle.fn[selector - 1], sizeof(CpydevFunction), nullptr));
    }
    // Kept in order of creation, so the master of TC#1 is masters[0].
    masters.push_back(master);
    return cycle;
  }

  DmStatus openPoint(const std::string& text, DmHandle* point, const char* device = "TC#1-CPYDEV") {
    *point = 0;
    return DmDeviceOpen(device, text.c_str(), point);
  }

  static DmStatus connect(DmHandle point, const CpydevConnectRecord& record) {
    return DmDeviceIoControl(point, CPYDEV_IOCTL_CONNECT, &record, sizeof record, nullptr, 0, nullptr);
  }
  static DmStatus activate(DmHandle point) {
    return DmDeviceIoControl(point, CPYDEV_IOCTL_ACTIVATE, nullptr, 0, nullptr, 0, nullptr);
  }

  Cycle tc1;
  std::vector<DmHandle> masters;
};

inline uint32_t word(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

}  // namespace cpydevtest
