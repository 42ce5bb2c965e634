// The boot's loads of module images into the store over the fake NV
// devices: the user RAM with its clear on a cold restart and its failures,
// and the resolution of two store entries of one module name.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "kernel/sysstate.h"
#include "startup/restart/rstc.h"
#include "startup/roottask/boot_nv_modules.h"
#include "vlm_fixture.h"

namespace {

class BootNvModulesTest : public VlmTest {
 protected:
  static SysStateBlock* state() { return static_cast<SysStateBlock*>(*GetRpsAnchorAddress(0)); }

  // The committed entries of a memory type, by module name.
  static std::map<std::string, uint32_t> entriesOf(uint32_t memType) {
    std::map<std::string, uint32_t> names;
    for (VlmEntry* e = VlmListNext(nullptr, VLM_NEXT_BY_MEMTYPE, memType); e;
         e = VlmListNext(e, VLM_NEXT_BY_MEMTYPE, memType))
      names[VlmEntryGetName(e)] = VlmEntryGetSeqNo(e);
    return names;
  }

  // A module file left in the user RAM by the last run.
  static void leaveInUserRam(const std::string& fileName, const std::string& moduleName) {
    std::lock_guard g(fakenv::lock);
    device("USERRAM").put(fileName, module(moduleName).bytes);
  }
};

TEST_F(BootNvModulesTest, UserRamModulesAreLoadedExceptOnAColdRestart) {
  for (uint8_t mode : {RSTC_KIND_WARM, RSTC_KIND_COLD}) {
    SCOPED_TRACE(mode);
    leaveInUserRam("kept.vl", "kept");
    sysSetBootMode(mode);
    bootLoadModules(BOOT_LOAD_USERRAM);
    if (mode == RSTC_KIND_WARM) {
      EXPECT_EQ(entriesOf(VLM_MEM_USERRAM).count("::kept"), 1u);
      // Gone again, so that the cold restart starts from an empty store.
      VlmEntry* e = VlmListFindByName("::kept");
      ASSERT_NE(e, nullptr);
      VlmEntryFree(e);
    } else {
      EXPECT_TRUE(entriesOf(VLM_MEM_USERRAM).empty());
      std::lock_guard g(fakenv::lock);
      EXPECT_TRUE(device("USERRAM").objects.empty());
    }
    EXPECT_EQ(sysGetBootMode(), mode);
    EXPECT_EQ(state()->serviceMode, 0);
  }
}

TEST_F(BootNvModulesTest, UserRamThatCannotBeLoadedBringsUpDiagnosisInServiceMode) {
  const struct {
    uint16_t listing;
    int32_t deviceStatus;  // stored "Status" of the device, 0: none
    const char* text;
  } cases[] = {
      {27054, 0, "USRRAM fatal error"},
      // A missing device without a stored status is a plain fault; one
      // whose start stored a failure is an init error.
      {DM_E_DEVICE_UNKNOWN, 0, "USRRAM fatal error"},
      {DM_E_DEVICE_UNKNOWN, 26003, "USRRAM fatal init error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    sysSetBootMode(RSTC_KIND_WARM);
    state()->serviceMode = 0;
    nvLogged.clear();
    {
      std::lock_guard g(fakenv::lock);
      device("USERRAM").listFailure = c.listing;
    }
    if (c.deviceStatus) {
      KORegPathHandle key = nullptr;
      ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, "DEVICES/USERRAM", '/', 0, nullptr, &key));
      KORegClosePath(key);
      ASSERT_EQ(0, KORegDirectSetLong("DEVICES/USERRAM/Status", c.deviceStatus));
    }
    bootLoadModules(BOOT_LOAD_USERRAM);
    EXPECT_EQ(sysGetBootMode(), RSTC_KIND_DIAGNOSIS);
    EXPECT_EQ(state()->serviceMode, 1);
    EXPECT_TRUE(logged(c.listing, c.text));
  }
}

TEST_F(BootNvModulesTest, OfTwoEntriesOfOneNameOneStays) {
  // Per module name: the file names of its entries in store order, and the
  // sequence number of the one that must stay (0: the unnumbered one).
  // Per module name: the module files holding it on the user flash in
  // listing order, and the sequence number of the entry that must stay (0:
  // the unnumbered one).
  const struct {
    const char* name;
    std::vector<std::string> files;
    uint32_t stays;
  } cases[] = {
      {"plainlast", {"L2_0000000A.vl", "plainlast.vl"}, 0},
      {"plainfirst", {"plainfirst.vl", "L3_0000000B.vl"}, 0},
      {"higher", {"L2_00000010.vl", "L4_00000011.vl"}, 0x11},
      {"higherfst", {"L2_00000021.vl", "L2_00000020.vl"}, 0x21},
      {"single", {"L2_00000030.vl"}, 0x30},
  };
  {
    std::lock_guard g(fakenv::lock);
    for (const auto& c : cases)
      for (const std::string& file : c.files) device("USERROM").put(file, module(c.name).bytes);
  }
  ASSERT_EQ(0, NvLoadMemory(NV_MEM_USERROM));
  ASSERT_EQ(0, VlmLoadFromNv(NV_MEM_USERROM, VLM_PREFIX_ALL));
  ASSERT_EQ(entriesOf(VLM_MEM_USERROM).size(), 5u);
  bootResolveDuplicates();
  std::map<std::string, uint32_t> left = entriesOf(VLM_MEM_USERROM);
  for (const auto& c : cases) {
    uint32_t count = 0;
    for (VlmEntry* e = VlmListFindByName(("::" + std::string(c.name)).c_str()); e;
         e = VlmListNext(e, VLM_NEXT_BY_NAME, reinterpret_cast<uintptr_t>(VlmEntryGetName(e))))
      ++count;
    EXPECT_EQ(count, 1u) << c.name;
    ASSERT_EQ(left.count("::" + std::string(c.name)), 1u) << c.name;
    EXPECT_EQ(left["::" + std::string(c.name)], c.stays) << c.name;
  }
}

}  // namespace
