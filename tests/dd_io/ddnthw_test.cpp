/*
 * Drives the simulated CPU hardware driver through the device manager and checks what it writes
 * into a ring in shared memory, using the loader's own reader. SetUp starts the kernel, registry,
 * notifications and device manager before it installs the driver and creates the device CPUHW,
 * then hands the driver this file's system functions and sets up the ring. Output flows from a
 * display write or a DdNtHw call into the ring, and take() drains it into text lines for
 * comparison. Restart commands flow the other way: the loader side stores one in the shared record
 * and the driver turns it into a setRestartKind call, kept in g_restarts.
 */
#include "dd_io/ddnthw/ddnthw.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "configuration/koreg.h"
#include "dd_io/dm.h"
#include "kernel/konot.h"
#include "kernel/rtk_object.h"
#include "support/time_record.h"
// The loader's reader is the second party of the ring.
#include "tools/loader/loader_ring.h"

namespace {

struct RestartCall {
  uint32_t kind;
  uint32_t flag;
};
std::vector<RestartCall> g_restarts;
// Handed out by fixData. Changing it from 0 to 1 changes the restart number that the reset
// function announces from 0 to 5.
int g_fixData = 0;

const char* version(char* buffer, uint32_t size) {
  // The sixth character makes the cut visible: the banner and the version line must both read
  // V4.93.
  std::snprintf(buffer, size, "%s", "V4.93x");  // cut to five characters
  return buffer;
}
int fixData() { return g_fixData; }
void setRestartKind(uint32_t kind, uint32_t flag) { g_restarts.push_back({kind, flag}); }
// With its low byte all ones, the stored kind leaves the value expected for command 104 whole:
// 0xFF & 0x67 = 0x67.
uint32_t storedKind() { return 0xFF; }
uint16_t serial(uint32_t, char* text, uint32_t size) {
  std::snprintf(text, size, "%s", "12345678");
  return 0;
}

class DdNtHw : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, KORegInit());
    ASSERT_EQ(0, konotInit());
    ASSERT_EQ(0, DmInit());
    ASSERT_EQ(0, DdNtHwModuleInstall(-5));
    ASSERT_EQ(0, DmDeviceInitByDriver("CPUHW", DDNTHW_DRIVER_NAME, "", &instance_));
    DdNtHwSystemOps ops{version, fixData, setRestartKind, storedKind, serial};
    DdNtHwSetSystemOps(&ops);
    ASSERT_TRUE(loaderRingSetup(record_.operator->(), 8));
  }

  DmHandle open(const char* name) {
    std::string parameters = std::string("/NAME=") + name;
    DmHandle h = 0;
    EXPECT_EQ(0, DmDeviceOpen("CPUHW", parameters.c_str(), &h)) << name;
    return h;
  }
  // Opens DISPLAY on first use and keeps that handle for the rest of the test. The sub code
  // travels as a 4-byte input, and the driver's status comes back unchanged.
  DmStatus display(uint32_t subCode) {
    if (!display_) display_ = open("DISPLAY");
    return DmDeviceIoControl(display_, DDNTHW_IOCTL_WRITE, &subCode, 4, nullptr, 0, nullptr);
  }
  // Empties the ring, so the result holds just the lines written since the last call. It also
  // fails the test if the reader rejects the ring's indices.
  std::vector<std::string> take() {
    std::vector<std::string> lines;
    EXPECT_TRUE(loaderRingTake(record_.operator->(), &lines));
    return lines;
  }
  RtkTimeShared* shared() { return record_.operator->(); }

  testsupport::ScopedTimeRecord record_;
  DmHandle instance_ = 0;
  DmHandle display_ = 0;
};

TEST_F(DdNtHw, LoaderReaderSeesBannerModesAndBootTexts) {
  // A repeated sub code repeats the text but not the mode line: 2 sent twice gives two Service
  // texts and one "mode: service". The boot mode text is remembered and appended to later mode
  // texts until another one replaces it, as diagnosis does below.
  EXPECT_EQ(0, display(1));
  EXPECT_EQ(0, display(5));
  EXPECT_EQ(0, display(2));
  EXPECT_EQ(0, display(2));
  EXPECT_EQ(take(), (std::vector<std::string>{"text: Velmora Kovara V4.93 booting...", "version: V4.93",
                                              "text: boot mode: cold restart", "mode: service",
                                              "text: Service    boot mode: cold restart",
                                              "text: Service    boot mode: cold restart"}));
  EXPECT_EQ(0, display(8));
  EXPECT_EQ(0, display(2));
  EXPECT_EQ(0, display(3));
  EXPECT_EQ(0, display(3));
  EXPECT_EQ(take(), (std::vector<std::string>{"mode: diagnosis", "text: boot mode: diagnosis",
                                              "text: Service    boot mode: diagnosis", "mode: run",
                                              "text: Run        boot mode: diagnosis",
                                              "text: Run        boot mode: diagnosis"}));
  EXPECT_EQ(0, DdNtHwModeRun());
  EXPECT_EQ(take(), std::vector<std::string>{}) << "run is the current mode already";
  EXPECT_EQ(DDNTHW_E_BAD, display(11));
  EXPECT_EQ(0, display(9));
  EXPECT_EQ(0, display(10));
  EXPECT_EQ(take(), (std::vector<std::string>{"text: shutdown... waiting for poweroff", "text: shutdown..."}));
}

TEST_F(DdNtHw, RingHoldsNMinusOneAndDropsLogLinesBelowFiveFree) {
  // One slot stays empty because equal indices mean an empty ring. With 8 slots, seven texts move
  // the write index from 0 to 7; the eighth is refused with 1 and the index stays.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(0, DdNtHwTextMessage(std::to_string(i).c_str()));
  EXPECT_EQ(shared()->ringWrite, 7u);
  EXPECT_EQ(1, DdNtHwTextMessage("lost"));
  EXPECT_EQ(shared()->ringWrite, 7u);
  EXPECT_EQ(0, display(10)) << "the display answers 0 although the ring is full";
  EXPECT_EQ(take().size(), 7u);

  // r = w = 7; four more: w = 3 (wrapped), four slots free.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(0, DdNtHwTextMessage("x"));
  EXPECT_EQ(shared()->ringWrite, 3u);
  // With four lines waiting, a log line is turned away with 1 while a text still goes in, so
  // take() finds 4 + 1 = 5 lines.
  EXPECT_EQ(1, DdNtHwLogMessage("logbook line"));
  EXPECT_EQ(0, DdNtHwTextMessage("status line"));
  std::vector<std::string> lines = take();
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines.back(), "text: status line");
  // Now that the ring is empty a log line is accepted, but its 300 characters are cut to 255.
  EXPECT_EQ(0, DdNtHwLogMessage(std::string(300, 'L').c_str()));
  lines = take();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "log: " + std::string(255, 'L'));
}

TEST_F(DdNtHw, GarbageIndicesAreRefusedWithoutWritingOutside) {
  // Slot count, read index and write index. The first three cases have a bad slot count; the last
  // three have 8 slots and an index of 8 or more, where 0 to 7 is the valid range.
  struct Case {
    uint32_t n, r, w;
  } cases[] = {{0, 0, 0}, {57, 0, 0}, {0xFFFFFFFF, 0, 5}, {8, 8, 0}, {8, 0, 8}, {8, 0, 0xFFFFFFF0}};
  for (const Case& c : cases) {
    shared()->ringSlotCount = c.n;
    shared()->ringRead = c.r;
    shared()->ringWrite = c.w;
    // Copied after the bad values are stored, so the comparison below shows changes made by the
    // driver alone, the indices included.
    std::vector<uint8_t> before(reinterpret_cast<uint8_t*>(shared()),
                                reinterpret_cast<uint8_t*>(shared()) + RTK_TIME_SHARED_MIN_SIZE);
    EXPECT_EQ(1, DdNtHwTextMessage("garbage")) << c.n << " " << c.r << " " << c.w;
    EXPECT_EQ(0, std::memcmp(before.data(), shared(), before.size())) << "nothing in the mapping changed";
    std::vector<std::string> lines;
    // The reader has to refuse the same values on its side and leave the read index where it was.
    EXPECT_FALSE(loaderRingTake(shared(), &lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_EQ(shared()->ringRead, c.r);
  }
  // The loop left bad indices behind, so the ring is set up anew. The largest slot count itself is
  // still accepted.
  ASSERT_TRUE(loaderRingSetup(shared(), RTK_TIME_SHARED_RING_MAX_SLOTS));
  EXPECT_EQ(0, DdNtHwTextMessage("fits"));
  EXPECT_EQ(take(), std::vector<std::string>{"text: fits"});
}

TEST_F(DdNtHw, ControlsAnswerSimulatedValues) {
  const struct {
    const char* name;
    DmStatus status;
    uint32_t value;
  } cases[] = {{"BATT1", 0, 1}, {"MODE", 0, 4}, {"FAN", 0, 1}, {"TEMP2", 0, 0}, {"SHUTDOWN_TIMEOUT", 0, 30},
               {"CF_PLUGGED", DDNTHW_E_UNSUPPORTED, 0}, {"WDOG", DDNTHW_E_UNSUPPORTED, 0}};
  for (const auto& c : cases) {
    DmHandle h = open(c.name);
    // Neither 0xDEAD nor 99 is an expected answer, so an output the driver failed to set would
    // show.
    uint32_t value = 0xDEAD;
    uint32_t count = 99;
    EXPECT_EQ(c.status, DmDeviceIoControl(h, DDNTHW_IOCTL_READ, nullptr, 0, &value, 4, &count)) << c.name;
    EXPECT_EQ(count, 4u) << c.name;
    if (c.status == 0) {
      EXPECT_EQ(value, c.value) << c.name;
    }
    // Two bytes cannot hold the 4-byte value. The answer is DDNTHW_E_BAD even for CF_PLUGGED and
    // WDOG, so the length is judged before the control's support.
    EXPECT_EQ(DDNTHW_E_BAD, DmDeviceIoControl(h, DDNTHW_IOCTL_READ, nullptr, 0, &value, 2, &count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(0, DmDeviceClose(h));
  }
  DmHandle h = 0;
  EXPECT_EQ(DDNTHW_E_OPEN, DmDeviceOpen("CPUHW", "/NAME=batt1", &h)) << "names are case-sensitive";
  EXPECT_EQ(DDNTHW_E_OPEN, DmDeviceOpen("CPUHW", "/NAME=NOPE", &h));
  EXPECT_EQ(DDNTHW_E_OPEN, DmDeviceOpen("CPUHW", nullptr, &h));
}

TEST_F(DdNtHw, WritesReachOnlyTheDisplay) {
  DmHandle fan = open("FAN");
  uint32_t one = 1;
  EXPECT_EQ(DDNTHW_E_UNSUPPORTED, DmDeviceIoControl(fan, DDNTHW_IOCTL_WRITE, &one, 4, nullptr, 0, nullptr));
  EXPECT_EQ(DDNTHW_E_BAD, DmDeviceIoControl(fan, DDNTHW_IOCTL_WRITE, &one, 2, nullptr, 0, nullptr));
  EXPECT_EQ(DDNTHW_E_UNSUPPORTED, DmDeviceIoControl(fan, DDNTHW_IOCTL_TEXT, nullptr, 0, nullptr, 0, nullptr));
  // Codes the driver does not know get DDNTHW_E_CODE, apart from known codes that this control
  // does not support.
  for (uint32_t code : {0x1504u, 0x1506u, 0x150Au, 0x9999u}) {
    EXPECT_EQ(DDNTHW_E_CODE, DmDeviceIoControl(fan, code, nullptr, 0, nullptr, 0, nullptr)) << code;
  }
  EXPECT_TRUE(take().empty());
}

TEST_F(DdNtHw, ResetFunctionsAnnounceTheRestart) {
  DmHandle mode = open("MODE");
  DdNtHwResetOut reset{};
  EXPECT_EQ(DDNTHW_E_BAD, DmDeviceIoControl(mode, DDNTHW_IOCTL_RESET_FN, nullptr, 0, &reset, 4, nullptr));
  ASSERT_EQ(0, DmDeviceIoControl(mode, DDNTHW_IOCTL_RESET_FN, nullptr, 0, &reset, 8, nullptr));
  EXPECT_EQ(reset.argument, 0u);
  EXPECT_TRUE(reset.function(reset.argument));
  // The function was fetched before this change and still announces 5 instead of 0, so the driver
  // asks fixData when the function is called, not when it is handed out.
  g_fixData = 1;
  EXPECT_TRUE(reset.function(reset.argument));
  ASSERT_EQ(0, DmDeviceIoControl(mode, DDNTHW_IOCTL_RESET_FN4, nullptr, 0, &reset, 8, nullptr));
  // This variant carries 4 as its argument and announces 4, although g_fixData is still 1.
  EXPECT_EQ(reset.argument, 4u);
  EXPECT_TRUE(reset.function(reset.argument));
  EXPECT_EQ(take(), (std::vector<std::string>{"restart: 0", "restart: 5", "restart: 4"}));
}

TEST_F(DdNtHw, VolumeSerialOnlyOnCf1) {
  char text[16] = "";
  // The request goes in as the output buffer, yet it already carries the address and size of the
  // text buffer the driver is to fill.
  DdNtHwSerialOut request{text, sizeof text, 0};
  DmHandle cf1 = open("CF1");
  EXPECT_EQ(0, DmDeviceIoControl(cf1, DDNTHW_IOCTL_SERIAL, nullptr, 0, &request, sizeof request, nullptr));
  EXPECT_STREQ(text, "12345678");
  EXPECT_EQ(DDNTHW_E_BAD, DmDeviceIoControl(cf1, DDNTHW_IOCTL_SERIAL, nullptr, 0, &request, 8, nullptr));
  DmHandle cf2 = open("CF2");
  EXPECT_EQ(DDNTHW_E_UNSUPPORTED,
            DmDeviceIoControl(cf2, DDNTHW_IOCTL_SERIAL, nullptr, 0, &request, sizeof request, nullptr));
  // Without system functions there is no source for the serial, so the handle that worked above
  // now answers DDNTHW_E_SERIAL.
  DdNtHwSetSystemOps(nullptr);
  EXPECT_EQ(DDNTHW_E_SERIAL, DmDeviceIoControl(cf1, DDNTHW_IOCTL_SERIAL, nullptr, 0, &request, sizeof request, nullptr));
}

TEST_F(DdNtHw, LoaderRestartCommandReachesTheRestartKind) {
  const struct {
    uint32_t command;
    std::vector<RestartCall> calls;
  } cases[] = {{102, {{2, 1}}}, {103, {{1, 1}}}, {104, {{0xFF & 0x67, 0}}}};
  for (const auto& c : cases) {
    g_restarts.clear();
    ASSERT_TRUE(loaderRingRequestRestart(shared(), c.command));
    // The request merely stores the command; the notification makes the driver act on it. The call
    // is expected in g_restarts as soon as konotSend returns.
    konotInfo info;
    konotInfoInit(&info, 10);
    konotSend(&info);
    ASSERT_EQ(g_restarts.size(), c.calls.size()) << c.command;
    EXPECT_EQ(g_restarts[0].kind, c.calls[0].kind);
    EXPECT_EQ(g_restarts[0].flag, c.calls[0].flag);
  }
  EXPECT_FALSE(loaderRingRequestRestart(shared(), 105));
  // The loader side refuses 105 itself. Writing 7 straight into the record gets past that check
  // and shows that the driver ignores unknown commands too.
  shared()->command = 7;
  g_restarts.clear();
  DdNtHwShutdownCommand();
  EXPECT_TRUE(g_restarts.empty());
}

TEST_F(DdNtHw, TickCountsOnlyWhileActive) {
  // An inactive tick sets the counter back to 0 instead of leaving it at 5. Three active ticks
  // then count from 0 to 3, and the first tick after switching off clears it again.
  shared()->passCounter = 5;
  DdNtHwTickUpdate();
  EXPECT_EQ(shared()->passCounter, 0u);
  DdNtHwTickActiveSet(1);
  for (int i = 0; i < 3; ++i) DdNtHwTickUpdate();
  EXPECT_EQ(shared()->passCounter, 3u);
  DdNtHwTickActiveSet(0);
  DdNtHwTickUpdate();
  EXPECT_EQ(shared()->passCounter, 0u);
  uint64_t a = DdNtHwUsecGet();
  EXPECT_LE(a, DdNtHwUsecGet());
}

TEST_F(DdNtHw, EntriesRefuseABrokenContextAndTheInUseDriverStays) {
  const DmDriverFunctions* f = DdNtHwDriverFunctions();
  // These calls go to the driver's entries directly, without the device manager's handle checks.
  // The context is readable memory with wrong contents, so the driver has to recognise it by what
  // it holds.
  uint16_t fake[64] = {0x1234};
  DmContext bad = reinterpret_cast<DmContext>(fake);
  DmContext out = 0;
  EXPECT_EQ(DDNTHW_E_DEINIT, f->deinit(bad));
  EXPECT_EQ(DDNTHW_E_SHUTDOWN, f->shutdown(bad, 0));
  EXPECT_EQ(DDNTHW_E_OPEN, f->open(bad, "/NAME=FAN", &out));
  DmContext instance = 0;
  ASSERT_EQ(0, f->init("", &instance));
  ASSERT_EQ(0, f->open(instance, "/NAME=FAN", &out));
  EXPECT_EQ(0, f->close(out));
  EXPECT_EQ(DDNTHW_E_CLOSE, f->close(out)) << "open count 0";
  EXPECT_EQ(DDNTHW_E_BAD, f->ioctl(out, DDNTHW_IOCTL_READ, nullptr, 0, nullptr, 4, nullptr));
  EXPECT_EQ(0, f->deinit(instance));
  // Answers 0 without removing anything: the call with 2 still finds the driver in use, and
  // succeeds once CPUHW is gone.
  EXPECT_EQ(0, DdNtHwModuleRemove(1));
  EXPECT_EQ(DM_E_DRIVER_IN_USE, DdNtHwModuleRemove(2)) << "CPUHW still exists";
  EXPECT_EQ(0, DmDeviceDeInit(instance_));
  EXPECT_EQ(0, DdNtHwModuleRemove(2));
}

}  // namespace
