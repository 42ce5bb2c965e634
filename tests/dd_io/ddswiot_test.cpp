/*
 * Checks the state rules of the software I/O timer driver: a device is initialised, opened, armed,
 * disarmed, closed and deinitialised, and steps out of that order get an error. SetUp leaves one
 * device open and disarmed. arm() and disarm() send correct lengths by default, so a test passes
 * arguments only to break them.
 */
#include "dd_io/ddswiotimer/ddswiot.h"

#include <gtest/gtest.h>

#include "configuration/koreg.h"
#include "kernel/rtk_object.h"

namespace {

class Swiot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, KORegInit());
    ASSERT_EQ(0, DmInit());
    ASSERT_EQ(0, DdxxSWIOTModuleInstall(-5));
    ASSERT_EQ(0, DmDeviceInitByDriver("SWIOTIMER", DDSWIOT_DRIVER_NAME, "", &instance_));
    ASSERT_EQ(0, DmDeviceOpen("SWIOTIMER", nullptr, &open_));
  }
  DmStatus arm(uint32_t inLength = 16, uint32_t outLength = 8) {
    uint8_t in[16] = {};
    return DmDeviceIoControl(open_, DDSWIOT_IOCTL_ARM, in, inLength, out_, outLength, nullptr);
  }
  DmStatus disarm(uint32_t inLength = 4, uint32_t outLength = 0) {
    uint8_t in[4] = {};
    return DmDeviceIoControl(open_, DDSWIOT_IOCTL_DISARM, in, inLength, nullptr, outLength, nullptr);
  }

  DmHandle instance_ = 0;
  DmHandle open_ = 0;
  // Filled with non-zero bytes so that the zeros written by arming can be seen.
  uint8_t out_[8] = {1, 2, 3, 4, 5, 6, 7, 8};
};

TEST_F(Swiot, ArmDisarmCloseDeinit) {
  EXPECT_EQ(0, arm());
  for (uint8_t b : out_) EXPECT_EQ(b, 0);
  EXPECT_EQ(0, disarm());
  EXPECT_EQ(0, DmDeviceClose(open_));
  EXPECT_EQ(0, DmDeviceDeInit(instance_));
  // The driver itself outlives its device, so installing again is refused, while the call with 1
  // answers 0.
  EXPECT_EQ(DM_E_DRIVER_EXISTS, DdxxSWIOTModuleInstall(0x8000));
  EXPECT_EQ(0, DdxxSWIOTModuleInstall(1));
}

TEST_F(Swiot, WrongStatesStillMoveTheMachine) {
  EXPECT_EQ(DDSWIOT_E_STATE, disarm()) << "not armed";
  EXPECT_EQ(0, arm());
  EXPECT_EQ(DDSWIOT_E_STATE, arm()) << "armed twice";
  EXPECT_EQ(DDSWIOT_E_STATE, DmDeviceClose(open_)) << "closing an armed device";
  // The device manager freed the handle; the driver's device stays armed.
  const DmDriverFunctions* f = DdxxSWIOTDriverFunctions();
  DmContext context = 0;
  ASSERT_EQ(0, f->init("", &context));
  // Open puts its context into the same variable, and the close and deinit below work on that one.
  EXPECT_EQ(0, f->open(context, nullptr, &context));
  EXPECT_EQ(DDSWIOT_E_OPEN, f->open(context, nullptr, &context)) << "a second open";
  EXPECT_EQ(DDSWIOT_E_DEINIT, f->deinit(context)) << "open";
  EXPECT_EQ(0, f->close(context));
  EXPECT_EQ(0, f->deinit(context));
}

TEST_F(Swiot, WrongLengthsChangeNothing) {
  const struct {
    uint32_t inLength, outLength;
  } armCases[] = {{8, 8}, {16, 4}, {0, 0}};
  for (const auto& c : armCases) EXPECT_EQ(DDSWIOT_E_STATE, arm(c.inLength, c.outLength));
  // A wrong length gives the same code as a wrong state, so the calls that follow show that the
  // state did not move.
  EXPECT_EQ(DDSWIOT_E_STATE, disarm()) << "still disarmed";
  EXPECT_EQ(0, arm());
  EXPECT_EQ(DDSWIOT_E_STATE, disarm(4, 8));
  EXPECT_EQ(DDSWIOT_E_STATE, disarm(2, 0));
  EXPECT_EQ(0, disarm()) << "still armed";
  EXPECT_EQ(DDSWIOT_E_CODE, DmDeviceIoControl(open_, 5642, nullptr, 0, nullptr, 0, nullptr));
}

}  // namespace
