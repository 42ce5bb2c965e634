// Refusals of the copy device: parameter texts, connect records, states
// and contexts.
#include <cstring>

#include "cpydev_fixture.h"

using namespace cpydevtest;

namespace {
// Eight bytes, just enough for the largest point opened here: four elements of 2 bytes.
uint8_t pvs[8];
}

// The rows also fix the order of the checks: with no address, /VL=0 and /VN=0 the answer is
// CPYDEV_E_PA, so the address comes before length and count. In the row with two 0x10000 values
// the product is 2^32, which would wrap to 0 in 32 bits.
TEST_F(CpydevTest, ParameterTextErrors) {
  const std::string pa = " /PA=" + addr(pvs);
  struct Row {
    std::string text;
    DmStatus status;
  } rows[] = {
      {"/CD=X1 /VT=INT /VL=2" + pa, CPYDEV_E_OPEN},
      {"/VT=INT /VL=2 /AT=cw", CPYDEV_E_PA},
      {"/VT=INT /VL=2 /AT=cw /PA=0", CPYDEV_E_PA},
      {"/VT=INT /VL=0 /AT=cw" + pa, CPYDEV_E_VL},
      {"/VT=INT /VL=2 /VN=0 /AT=cw" + pa, CPYDEV_E_VN},
      // The first failed check wins.
      {"/VT=INT /VL=0 /VN=0 /AT=cw", CPYDEV_E_PA},
      {"/VT=INT /VL=2 /VN=0 /AT=cw /PA=0", CPYDEV_E_PA},
      // A length past 32 bits is refused rather than copied.
      {"/VT=INT /VL=0x10000 /VN=0x10000 /AT=cw" + pa, CPYDEV_E_VL},
      // A ring consumer without its ring: status 1, whatever else is wrong.
      {"/VT=INT /VL=2 /AT=cc" + pa, CPYDEV_NO_RING},
      {"/VT=INT /VL=0 /AT=cc", CPYDEV_NO_RING},
  };
  // The handle starts at 0 for each row and must still be 0 after the refusal.
  for (const Row& row : rows) {
    DmHandle point = 0;
    EXPECT_EQ(row.status, openPoint(row.text, &point)) << row.text;
    EXPECT_EQ(0u, point) << row.text;
  }
  // None of the refused texts left a data point behind.
  EXPECT_EQ(0, tc1.call(CPYDEV_FN_HAS_WORK));
}

// The rows form one sequence and must keep their order, since the state of boolPoint carries over
// from row to row. It is refused activation until it is connected, may be connected again while
// inactive, and accepts no connect while active.
TEST_F(CpydevTest, ConnectAndStateErrors) {
  DmHandle boolPoint = 0, intPoint = 0, outPoint = 0;
  ASSERT_EQ(0, openPoint("/VT=BOOL /VL=1 /AT=cw /PA=" + addr(pvs), &boolPoint));
  // Four elements of 2 bytes. A record with a count of 2 is refused, and so is one with the right
  // count but I/O type 4, which moves 4 bytes per element.
  ASSERT_EQ(0, openPoint("/VT=INT /VL=2 /VN=4 /AT=cw /PA=" + addr(pvs), &intPoint));
  ASSERT_EQ(0, openPoint("/VT=INT /VL=2 /AT=cr /PA=" + addr(pvs), &outPoint));
  DmHandle master = masters[0];
  static const char kTarget[] = "TC#2";
  // A record that fits boolPoint, so in the rows that use it the handle or the state decides the
  // answer, not the record.
  const CpydevConnectRecord bit{1, 0, 17, 3, 1, CPYDEV_FLAG_INVERT, 0};
  struct Row {
    const char* what;
    DmHandle point;
    uint32_t code;
    CpydevConnectRecord record;
    DmStatus status;
  } rows[] = {
      {"activate before connect", boolPoint, CPYDEV_IOCTL_ACTIVATE, {}, CPYDEV_E_NOT_CONNECTED},
      {"deactivate while inactive", boolPoint, CPYDEV_IOCTL_DEACTIVATE, {}, CPYDEV_E_ACTIVE},
      {"invert without a bit", boolPoint, CPYDEV_IOCTL_CONNECT, {1, 0, 1, 3, 1, CPYDEV_FLAG_INVERT, 0}, CPYDEV_E_MISMATCH},
      {"element count differs", intPoint, CPYDEV_IOCTL_CONNECT, {1, 0, 3, 0, 2, 0, 0}, CPYDEV_E_MISMATCH},
      {"types differ in size", intPoint, CPYDEV_IOCTL_CONNECT, {1, 0, 4, 0, 4, 0, 0}, CPYDEV_E_MISMATCH},
      {"buffered output with an address", outPoint, CPYDEV_IOCTL_CONNECT, {1, 4, 3, 0, 1, CPYDEV_FLAG_BUFFERED, 0},
       CPYDEV_E_BUFFERED},
      {"connect on the master", master, CPYDEV_IOCTL_CONNECT, bit, CPYDEV_E_CONTEXT},
      {"activate on the master", master, CPYDEV_IOCTL_ACTIVATE, {}, CPYDEV_E_CONTEXT},
      {"connect", boolPoint, CPYDEV_IOCTL_CONNECT, bit, 0},
      {"connect again while inactive", boolPoint, CPYDEV_IOCTL_CONNECT, bit, 0},
      {"activate", boolPoint, CPYDEV_IOCTL_ACTIVATE, {}, 0},
      {"activate twice", boolPoint, CPYDEV_IOCTL_ACTIVATE, {}, CPYDEV_E_ACTIVE},
      {"connect while active", boolPoint, CPYDEV_IOCTL_CONNECT, bit, CPYDEV_E_ACTIVE},
      {"deactivate", boolPoint, CPYDEV_IOCTL_DEACTIVATE, {}, 0},
      {"function list on a data point", boolPoint, CPYDEV_IOCTL_ADD_AFTER_INPUT, {}, CPYDEV_E_CONTEXT},
      {"unknown code", boolPoint, 0x18FF, {}, CPYDEV_E_CODE},
  };
  for (const Row& row : rows) {
    // Each row passes room for an answer, whatever its code, but only the status is compared.
    uintptr_t out[2] = {};
    EXPECT_EQ(row.status,
              DmDeviceIoControl(row.point, row.code, &row.record, sizeof row.record, out, sizeof out, nullptr))
        << row.what;
  }
  // The refused target is named only by a buffered output.
  const CpydevConnectRecord targeted{0, 0, 3, 0, 1, CPYDEV_FLAG_BUFFERED, static_cast<uint32_t>(word(kTarget))};
  EXPECT_EQ(CPYDEV_E_BUFFERED, connect(outPoint, targeted));
}

TEST_F(CpydevTest, ShortConnectRecordsAreNotReadPastTheirEnd) {
  DmHandle point = 0;
  ASSERT_EQ(0, openPoint("/VT=USINT /VL=1 /AT=cw /PA=" + addr(pvs), &point));
  CpydevConnectRecord record{1, 0, 5, 0, 1, 0, 0};
  // The full record is seven fields of 4 bytes, 28 in all. This code insists on the whole of it,
  // so 20 bytes are refused.
  EXPECT_EQ(CPYDEV_E_MISMATCH, DmDeviceIoControl(point, CPYDEV_IOCTL_CONNECT, &record, 20, nullptr, 0, nullptr));
  // The right length does not help when there is no record to read.
  EXPECT_EQ(CPYDEV_E_MISMATCH, DmDeviceIoControl(point, CPYDEV_IOCTL_CONNECT, nullptr, 28, nullptr, 0, nullptr));
  // 6145 copies what there is: the first 20 bytes hold everything but the
  // flags and the target, which stay 0.
  EXPECT_EQ(0, DmDeviceIoControl(point, CPYDEV_IOCTL_CONNECT_COPY, &record, 20, nullptr, 0, nullptr));
  // Success here proves that the short record did connect the point, because an unconnected one
  // answers CPYDEV_E_NOT_CONNECTED.
  EXPECT_EQ(0, activate(point));
}

TEST_F(CpydevTest, PerCycleFunctionSelectors) {
  DmHandle master = masters[0];
  uint32_t selector = 5;
  // Filled with ones so that the zeros checked below prove the answer is cleared on a refusal.
  CpydevFunction answer{1, 1};
  EXPECT_EQ(CPYDEV_E_SELECTOR, DmDeviceIoControl(master, CPYDEV_IOCTL_GET_FUNCTION, &selector, sizeof selector,
                                                 &answer, sizeof answer, nullptr));
  EXPECT_EQ(0u, answer.function);
  EXPECT_EQ(0u, answer.argument);
  DmHandle point = 0;
  ASSERT_EQ(0, openPoint("/VT=USINT /VL=1 /AT=cw /PA=" + addr(pvs), &point));
  selector = 1;
  // The point has not been connected to a ring, and this is refused with CPYDEV_E_BUFFERED, a
  // different status from the one for an unknown selector.
  EXPECT_EQ(CPYDEV_E_BUFFERED, DmDeviceIoControl(point, CPYDEV_IOCTL_GET_FUNCTION, &selector, sizeof selector, &answer,
                                                 sizeof answer, nullptr));
}

TEST_F(CpydevTest, CloseRefusesAnUnknownContext) {
  const DmDriverFunctions* functions = DdxxTccDriverFunctions();
  // Memory that no open call produced. It goes straight to the driver's close function, which has
  // to recognise it as foreign by its content.
  uint32_t fake[4] = {0, 0, 0x12345678u, 0};
  EXPECT_EQ(CPYDEV_E_CLOSE, functions->close(reinterpret_cast<DmContext>(fake)));
  DmHandle point = 0;
  ASSERT_EQ(0, openPoint("/VT=USINT /VL=1 /AT=cw /PA=" + addr(pvs), &point));
  // The refused close did not disturb the real point: it still counts as work and goes away only
  // with its own close.
  EXPECT_EQ(1, tc1.call(CPYDEV_FN_HAS_WORK));
  EXPECT_EQ(0, DmDeviceClose(point));
  EXPECT_EQ(0, tc1.call(CPYDEV_FN_HAS_WORK));
}

TEST_F(CpydevTest, InitWithoutImageConsumersFails) {
  // Taken away before the init call, which needs them and answers CPYDEV_E_INIT when there are
  // none.
  DdxxTccSetConsumerOps(nullptr);
  EXPECT_EQ(CPYDEV_E_INIT, DmDeviceInitByDriver("TC#3-CPYDEV", CPYDEV_DRIVER_NAME, "/NAME=TC#3", nullptr));
}
