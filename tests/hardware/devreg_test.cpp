// Device entries under "DEVICES" and "ZEBDEVICES", and parameter texts.
#include "hardware/devreg.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configuration/koreg.h"
#include "kernel/er_write.h"
#include "kernel/rtk_object.h"

namespace {

// Covers two layers: device entries kept in the registry, and the editing of parameter texts in a
// plain character buffer. The registry tests write through the devReg calls and mostly read back
// by full path, which also pins the key and value names. Their fixture creates both root keys and
// routes error-log entries into g_log, so a test can check what was reported as well as what was
// stored. The DevParam tests need neither and use no fixture.
struct Entry {
  uint32_t error;
  uint32_t info;
  std::string text;
};
std::vector<Entry> g_log;
void capture(uint32_t error, uint32_t info, uint32_t, uint32_t, const char* text) {
  // A std::string must not be built from a null pointer, so a missing text is kept as an empty
  // one.
  g_log.push_back({error, info, text ? text : ""});
}

class DevRegTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, KORegInit());
    // The roots have to exist before devices are added: without "ZEBDEVICES" the add fails with
    // KOREG_E_KEY_NOT_FOUND, as a test below shows.
    for (const char* root : {"DEVICES", "ZEBDEVICES"}) {
      KORegHandle key = 0;
      ASSERT_EQ(0, KORegCreateKey(KOREG_ROOT, root, 0, &key, nullptr));
      KORegCloseKey(key);
    }
    ER_setWriteHook(capture);
  }
  // The hook is global and would otherwise stay installed after the test.
  void TearDown() override { ER_setWriteHook(nullptr); }
  static std::string text(const char* path) {
    char buffer[DEVPARAM_TEXT_BYTES] = "";
    uint32_t size = sizeof buffer;
    // EXPECT is needed here because ASSERT can only be used in functions that return void.
    EXPECT_EQ(0, KORegDirectQueryValue(path, nullptr, buffer, &size)) << path;
    return buffer;
  }
};

TEST_F(DevRegTest, DeviceEntryIsCreatedReadChangedAndDeleted) {
  ASSERT_EQ(0, devRegAddDevice("IF1", "DdSer", 1, 1, "/BD=9600"));
  EXPECT_EQ("DdSer", text("DEVICES/IF1/DDriverName"));
  EXPECT_EQ(1u, devRegGetDriverType("IF1"));
  EXPECT_EQ(1u, devRegGetStartMode("IF1"));
  // The default 99 differs from the expected 0, so the check passes only if the value exists and
  // carries no flags.
  EXPECT_EQ(0u, KORegDirectGetFlags("DEVICES/IF1/DeviceParam", 99));
  char param[DEVPARAM_TEXT_BYTES];
  ASSERT_EQ(0, devRegGetDeviceParam("IF1", param, sizeof param));
  EXPECT_STREQ("/BD=9600", param);

  // A saved parameter text stays saved when it is rewritten.
  ASSERT_EQ(0, KORegDirectSetValue("DEVICES/IF1/DeviceParam", KOREG_FLAG_NV, KOREG_TYPE_STRING, "/BD=1", 6));
  devRegSetDeviceParam("IF1", "/BD=19200");
  EXPECT_EQ("/BD=19200", text("DEVICES/IF1/DeviceParam"));
  EXPECT_EQ(KOREG_FLAG_NV, KORegDirectGetFlags("DEVICES/IF1/DeviceParam", 0));

  devRegSetStartMode("IF1", 3);
  devRegSetDeviceDependence("IF1", "IF0");
  devRegSetDriverName("NEW", "DdNew");  // creates the key on the way
  EXPECT_EQ(3u, devRegGetStartMode("IF1"));
  EXPECT_EQ("IF0", text("DEVICES/IF1/DeviceDependence"));
  EXPECT_EQ("DdNew", text("DEVICES/NEW/DDriverName"));

  ASSERT_EQ(0, devRegDeleteDevice("IF1"));
  // The start mode getter has no status to return and gives 0 for a deleted device, while the
  // parameter getter reports the missing key.
  EXPECT_EQ(0u, devRegGetStartMode("IF1"));
  EXPECT_EQ(KOREG_E_KEY_NOT_FOUND, devRegGetDeviceParam("IF1", param, sizeof param));
}

TEST_F(DevRegTest, MissingParameterTextIsEmptyAndMissingRootIsReported) {
  // Setting the start mode creates the key without a DeviceParam value. That case answers 0 and
  // must overwrite "stale" with an empty text, unlike a missing key, which is an error.
  devRegSetStartMode("BARE", 2);
  char param[DEVPARAM_TEXT_BYTES] = "stale";
  EXPECT_EQ(0, devRegGetDeviceParam("BARE", param, sizeof param));
  EXPECT_STREQ("", param);
  ASSERT_EQ(0, KORegDeleteKey(KOREG_ROOT, "ZEBDEVICES"));
  EXPECT_EQ(KOREG_E_KEY_NOT_FOUND, devRegAddZebDevice("Z", "Fb", 1, "", "IF1"));
}

TEST_F(DevRegTest, NodeNumberGoesToTheFrameDeviceOnThePhysicalDevice) {
  // The two entries sit on different physical devices, and the one that must not match is added
  // first, so picking simply the first entry would be noticed.
  ASSERT_EQ(0, devRegAddZebDevice("ZA", "FbA", 1, "/P=1", "IF2"));
  ASSERT_EQ(0, devRegAddZebDevice("ZB", "FbB", 1, "/P=2", "IF1"));
  EXPECT_EQ("IF1", text("ZEBDEVICES/ZB/Device"));
  ASSERT_EQ(0, devRegForEachZebDevice("IF1", 7));
  EXPECT_EQ(7, KORegDirectGetLong("ZEBDEVICES/ZB/ZebNode", 0));
  EXPECT_EQ(0, KORegDirectGetLong("ZEBDEVICES/ZA/ZebNode", 0));
  EXPECT_TRUE(g_log.empty());

  ASSERT_EQ(0, devRegForEachZebDevice("IF1", 8));  // a volatile number is replaced
  EXPECT_EQ(8, KORegDirectGetLong("ZEBDEVICES/ZB/ZebNode", 0));
  // Replacing 7 by 8 logs one entry, whereas setting the first number logged nothing.
  ASSERT_EQ(1u, g_log.size());
  EXPECT_EQ(7029u, g_log[0].error);

  int32_t saved = 8;
  ASSERT_EQ(0, KORegDirectSetValue("ZEBDEVICES/ZB/ZebNode", KOREG_FLAG_NV, KOREG_TYPE_LONG, &saved, 4));
  ASSERT_EQ(0, devRegForEachZebDevice("IF1", 9));  // a saved one is kept
  EXPECT_EQ(8, KORegDirectGetLong("ZEBDEVICES/ZB/ZebNode", 0));
  ASSERT_EQ(2u, g_log.size());
  EXPECT_EQ(30031u, g_log[1].error);
  // The info is the saved number that stays in force, 8, not the rejected 9.
  EXPECT_EQ(8u, g_log[1].info);
  EXPECT_EQ("ZB", g_log[1].text);

  // ZA is on IF2 and would match, but with start mode 0 it is passed over: its number stays 0 and
  // the call still succeeds.
  devRegSetZebStartMode("ZA", 0);
  EXPECT_EQ(0, devRegForEachZebDevice("IF2", 3));
  EXPECT_EQ(0, KORegDirectGetLong("ZEBDEVICES/ZA/ZebNode", 0));
  EXPECT_EQ(0, devRegForEachZebDevice("IF1", -1));
}

// Where found is false, after equals text: a search without a match must leave the text alone.
struct RemoveCase {
  const char* text;
  const char* key;
  const char* after;
  bool found;
};

TEST(DevParam, RemovingMatchesTheWholeKeyAtAnItemStart) {
  // An item starts at the beginning of the text or after a blank. In "/PATH=/LEN=3 /LEN=4" the
  // first "/LEN" follows "=" and stays, the second is removed. One blank goes with the item, so
  // none is left at either end or doubled in the middle.
  const RemoveCase cases[] = {
      {"/BA=0x1000 /LEN=0x200 /IR=5", "/LEN", "/BA=0x1000 /IR=5", true},
      {"/BA=0x1000 /LEN=0x200", "/LEN", "/BA=0x1000", true},
      {"/LEN=1", "/LEN", "", true},
      {"/LEN /BA=1", "/LEN", "/BA=1", true},
      {"/DEVICE=x /DEV=y", "/DEV", "/DEVICE=x", true},          // not the longer key
      {"/DEVICE=x", "/DEV", "/DEVICE=x", false},
      {"/PATH=/LEN=3 /LEN=4", "/LEN", "/PATH=/LEN=3", true},    // not inside a value
      {"/A=a/LEN=3", "/LEN", "/A=a/LEN=3", false},
      {"/LEN=/dev/x /B=1", "/LEN", "/B=1", true},               // a "/" in the value is no item start
      {"", "/LEN", "", false},
  };
  for (const RemoveCase& c : cases) {
    char text[DEVPARAM_TEXT_BYTES];
    // Removal edits the text in place, so each case works on a copy of its literal.
    snprintf(text, sizeof text, "%s", c.text);
    char* at = devParamRemoveItem(text, c.key);
    EXPECT_EQ(c.found, at != nullptr) << c.text;
    EXPECT_STREQ(c.after, text) << c.text;
  }
}

TEST(DevParam, SettersReplaceTheItemAtTheEndAndNeverOverrunTheBuffer) {
  char text[DEVPARAM_TEXT_BYTES] = "/LEN=0x100 /BA=1";
  // The old item is taken out first, leaving "/BA=1", and the new one is appended after a blank.
  // Changing a value therefore also moves the item to the end.
  EXPECT_TRUE(devParamSetNumber(text, "/LEN", 512, DEVPARAM_DECIMAL));
  EXPECT_STREQ("/BA=1 /LEN=512", text);
  EXPECT_TRUE(devParamSetNumber(text, "/LEN", 0x200, DEVPARAM_HEX));
  EXPECT_STREQ("/BA=1 /LEN=0x200", text);
  // 7 is neither of the two number formats: the old item is removed, nothing is appended, and the
  // call still returns true.
  EXPECT_TRUE(devParamSetNumber(text, "/LEN", 1, 7));
  EXPECT_STREQ("/BA=1", text);
  EXPECT_TRUE(devParamSetString(text, "/NAME", "abc"));
  // A null value removes the item.
  EXPECT_TRUE(devParamSetString(text, "/BA", nullptr));
  EXPECT_STREQ("/NAME=abc", text);

  // "/A=" and the filler take DEVPARAM_TEXT_BYTES - 7 characters, which leaves 6 bytes after the
  // terminating zero. " /NAME=toolong" needs 14, so the setter must refuse and leave the text as
  // it was.
  std::string full(DEVPARAM_TEXT_BYTES - 10, 'x');
  snprintf(text, sizeof text, "/A=%s", full.c_str());
  std::string before = text;
  EXPECT_FALSE(devParamSetString(text, "/NAME", "toolong"));
  EXPECT_EQ(before, text);

  snprintf(text, sizeof text, "/CWRT_INTVL=5 /INIT_ONFAIL=1 /CWRT=1 /KEEP=1");
  devParamRemoveFlushItems(text);
  EXPECT_STREQ("/KEEP=1", text);

  char key[16];
  EXPECT_STREQ("/LEN", devParamMakeKey("LEN", key, sizeof key));
  // The slash and the terminating zero need room too: 15 characters would take 17 bytes, while 14
  // fill the 16 exactly.
  EXPECT_EQ(nullptr, devParamMakeKey("FIFTEEN_CHARSXX", key, sizeof key));
  EXPECT_STREQ("/FOURTEEN_CHARS", devParamMakeKey("FOURTEEN_CHARS", key, sizeof key));
}

}  // namespace
