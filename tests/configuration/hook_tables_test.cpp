/*
 * Checks two tables of replaceable functions, access control and redundancy: an empty slot must
 * give a fixed default and leave the caller's outputs alone, a filled one must receive the
 * caller's arguments and have its answer passed on. The tables outlive a single test, so each test
 * begins by emptying them. The fake hooks take their answers from file-level variables, or record
 * there what they were given, and the tests set or read these around each call. The last test
 * combines the link slot with one channel slot at a time, because a channel result can depend on
 * both.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "configuration/rbac_hooks.h"
#include "configuration/redundancy_hooks.h"

namespace {

// Access control is emptied by installing a zeroed table, since a null table pointer leaves the
// installed hooks in place. Redundancy slots are cleared one by one.
void emptyAllSlots() {
  RbacHookTable none = {};
  rbacSetHookTable(&none);
  for (uint32_t slot = 0; slot < R_HOOK_SLOTS; ++slot) rClearHook(slot);
}

// Redundancy slots share one function pointer type, so the real signature is lost here. The
// compiler cannot notice a hook that does not match its slot, and calling one through the wrong
// type is undefined.
template <typename Function>
RHookFunction asHook(Function f) {
  return reinterpret_cast<RHookFunction>(f);
}

// Lets pointer results share the int64_t column of the table; null is compared as 0.
int64_t pointer(const void* p) { return reinterpret_cast<intptr_t>(p); }

// Fills a record with a pattern, hands it to `call` and answers whether
// the pattern is still whole.
int64_t untouched(void (*call)(void*)) {
  unsigned char record[32];
  // The pattern is neither 0x00 nor 0xFF, so a default that merely clears the record is noticed
  // too.
  std::memset(record, 0xA5, sizeof record);
  call(record);
  for (unsigned char b : record)
    if (b != 0xA5) return 0;
  return 1;
}

// One row makes one call, wrapped so that flags, ids, pointers and status codes all compare as
// int64_t. Rows around void functions answer a constant 0 and so show only that the call returns.
TEST(HookTables, EveryEmptySlotAnswersItsDefault) {
  emptyAllSlots();
  constexpr int64_t kNA = R_E_NOT_AVAILABLE;
  // Nonzero start values: a default that cleared its outputs would be caught by the checks after
  // the loop. The lambdas capture these by reference.
  uint16_t id = 77;
  uint16_t ids[2] = {1, 2};
  uint32_t count = 2;
  char buffer[8] = "keep";
  uint32_t size = 5;
  // The braces in int64_t{...} refuse narrowing, so a result type that does not fit into int64_t
  // stops the build.
  const struct {
    const char* name;
    std::function<int64_t()> call;
    int64_t expected;
  } cases[] = {
      {"rbacInit", [] { rbacInit(); return 0; }, 0},
      {"rbacIsRoleAssignedToUser", [] { return int64_t{rbacIsRoleAssignedToUser("u", "r")}; }, false},
      {"rbacAuthenticateUserPassword", [&] { return int64_t{rbacAuthenticateUserPassword("u", "", &id)}; }, false},
      {"rbacAuthenticateUserToken", [&] { return int64_t{rbacAuthenticateUserToken("t", &id)}; }, false},
      {"rbacGetIdFromLoginName", [] { return int64_t{rbacGetIdFromLoginName("u")}; }, 0},
      {"rbacGetLoginNameFromId", [] { return pointer(rbacGetLoginNameFromId(1001)); }, 0},
      {"rbacGetIdFromRoleName", [] { return int64_t{rbacGetIdFromRoleName("r")}; }, 0},
      {"rbacGetRoleNameFromId", [] { return pointer(rbacGetRoleNameFromId(1001)); }, 0},
      {"rbacGetRoleIDs", [&] { return int64_t{rbacGetRoleIDs("u", ids, &count)}; }, false},
      {"rbacCreateUser", [] { return int64_t{rbacCreateUser("u")}; }, false},
      {"rbacDeleteUser", [] { return int64_t{rbacDeleteUser("u")}; }, false},
      {"rbacCreateRole", [] { return int64_t{rbacCreateRole("r")}; }, false},
      {"rbacDeleteRole", [] { return int64_t{rbacDeleteRole("r")}; }, false},
      {"rbacAssignUserRole", [] { return int64_t{rbacAssignUserRole("u", "r")}; }, false},
      {"rbacReleaseUserRole", [] { return int64_t{rbacReleaseUserRole("u", "r")}; }, false},
      {"rbacSetProperty", [] { return int64_t{rbacSetProperty(2, "u", "p", "v")}; }, false},
      {"rbacGetProperty", [&] { return int64_t{rbacGetProperty(2, "u", "p", buffer, sizeof buffer)}; }, false},
      {"rbacCreateRbacList", [] { return pointer(rbacCreateRbacList(1, nullptr)); }, 0},
      {"rbacDestroyRbacList", [] { rbacDestroyRbacList(nullptr); return 0; }, 0},
      {"rbacGetFirst", [] { return pointer(rbacGetFirst(nullptr)); }, 0},
      {"rbacGetNext", [] { return pointer(rbacGetNext(nullptr)); }, 0},
      {"rbacExportUsers", [] { return int64_t{rbacExportUsers("f")}; }, false},
      {"rbacExportUsersEx", [] { return int64_t{rbacExportUsersEx("d", "f")}; }, false},
      {"rbacImportUsers", [] { return int64_t{rbacImportUsers("f")}; }, false},
      {"rbacImportUsersEx", [] { return int64_t{rbacImportUsersEx("d", "f")}; }, false},
      {"rbacCheckConsistency", [] { return int64_t{rbacCheckConsistency()}; }, false},
      {"rbacSetPropertyRaw", [] { return int64_t{rbacSetPropertyRaw(1, "r", "p", "v")}; }, false},
      {"rProject", [] { return int64_t{rProject()}; }, 0},
      {"rVerify", [] { return int64_t{rVerify()}; }, kNA},
      {"rLinkConnected", [] { return int64_t{rLinkConnected()}; }, false},
      {"rGetSwitchoverLevel", [] { return int64_t{rGetSwitchoverLevel()}; }, 0},
      {"rSwitchOver", [] { return int64_t{rSwitchOver(1, 2)}; }, kNA},
      {"rSetLinkError", [] { return int64_t{rSetLinkError(3, "comp", 1)}; }, kNA},
      {"rClearLinkError", [] { return int64_t{rClearLinkError(3)}; }, kNA},
      {"rTriggerRPA", [] { return int64_t{rTriggerRPA(1)}; }, kNA},
      {"rGetRRADStatus", [] { return int64_t{rGetRRADStatus()}; }, 0},
      {"rGetRRADMapping", [] { return int64_t{rGetRRADMapping()}; }, 0},
      {"rGetRRADMissingData writes nothing", [] { return untouched(rGetRRADMissingData); }, 1},
      {"rGetRRADTimeReserve writes nothing", [] { return untouched(rGetRRADTimeReserve); }, 1},
      {"rGetCpuState", [] { return int64_t{rGetCpuState()}; }, 0},
      {"rCpuActive", [] { return int64_t{rCpuActive()}; }, false},
      {"rGetCpuModeSwitch", [] { return int64_t{rGetCpuModeSwitch()}; }, 0},
      {"rGetPartnerState", [] { return int64_t{rGetPartnerState()}; }, 0},
      {"rGetPartnerModeSwitch", [] { return int64_t{rGetPartnerModeSwitch()}; }, 0},
      {"rGetStateInfo", [] { return pointer(rGetStateInfo(1)); }, 0},
      {"rGetLocalInfo", [] { return pointer(rGetLocalInfo()); }, 0},
      {"rGetCpuStatusFlag", [] { return int64_t{rGetCpuStatusFlag()}; }, false},
      {"rLNSetForceValue", [] { return int64_t{rLNSetForceValue(nullptr, 1, 2)}; }, kNA},
      {"rLNSetForcing", [] { return int64_t{rLNSetForcing(nullptr, 1)}; }, kNA},
      {"rLNGlobalForceOff", [] { rLNGlobalForceOff(); return 0; }, 0},
      {"cypSuspendHook", [] { return int64_t{cypSuspendHook(nullptr)}; }, kNA},
      {"cypResumeHook", [] { return int64_t{cypResumeHook("prog")}; }, kNA},
      {"rRegisterNotify", [] { return int64_t{rRegisterNotify(nullptr, nullptr, nullptr)}; }, kNA},
      {"rUnregisterNotify", [] { return int64_t{rUnregisterNotify(nullptr)}; }, kNA},
      {"rTcTaskInstall", [] { return int64_t{rTcTaskInstall(nullptr)}; }, false},
      {"rTcTaskRemove", [] { rTcTaskRemove(nullptr); return 0; }, 0},
      {"rIsKoConfDuplicated", [] { return int64_t{rIsKoConfDuplicated(nullptr)}; }, kNA},
      {"rUninstallNotify", [] { return int64_t{rUninstallNotify(nullptr)}; }, kNA},
      {"rReadPartnerInfo", [&] { return int64_t{rReadPartnerInfo(1, "n", buffer, sizeof buffer)}; }, kNA},
      {"rReadPartnerInfoSize", [&] { return int64_t{rReadPartnerInfoSize(1, &size)}; }, kNA},
      {"rTcTaskInstall2", [] { return int64_t{rTcTaskInstall2(nullptr)}; }, false},
      {"rTcTaskRemove2", [] { rTcTaskRemove2(nullptr); return 0; }, 0},
      {"rOpen", [] { return int64_t{rOpen("ch", 1, 2, 3)}; }, 0},
      {"rClose", [] { rClose(1); return 0; }, 0},
      {"rRead", [&] { return int64_t{rRead(1, buffer, sizeof buffer)}; }, -1},
      {"rRead of nothing", [&] { return int64_t{rRead(1, buffer, 0)}; }, -1},
      {"rWrite", [&] { return int64_t{rWrite(1, buffer, sizeof buffer)}; }, -1},
  };
  // All rows share this line, so the name tells which one failed. EXPECT lets the remaining rows
  // run.
  for (const auto& c : cases) EXPECT_EQ(c.expected, c.call()) << c.name;
  // Outputs the defaults must leave alone.
  EXPECT_EQ(77, id);
  EXPECT_EQ(2u, count);
  // Several rows passed this buffer with its full size; none may shorten or replace the text.
  EXPECT_STREQ("keep", buffer);
  EXPECT_EQ(5u, size);
}

// initHook appends while assignedHook replaces, so the comparison with "init;" needs an empty
// string beforehand.
std::string g_seen;

// Joins both arguments, so that swapped or lost ones show up in g_seen.
bool assignedHook(const char* login, const char* role) {
  g_seen = std::string(login) + "/" + role;
  return true;
}
// The 0 for other roles equals the empty slot's default, so it is the 1001 for "Admin" that proves
// the hook ran.
uint16_t roleIdHook(const char* role) { return std::strcmp(role, "Admin") == 0 ? 1001 : 0; }
void initHook() { g_seen += "init;"; }

TEST(HookTables, FilledAccessControlSlotsAreCalled) {
  emptyAllSlots();
  // Zero initialisation leaves the unnamed slots null, which is how one table can mix filled and
  // empty slots.
  RbacHookTable table = {};
  table.init = initHook;
  table.isRoleAssignedToUser = assignedHook;
  table.getIdFromRoleName = roleIdHook;
  rbacSetHookTable(&table);

  rbacInit();
  EXPECT_EQ("init;", g_seen);
  EXPECT_TRUE(rbacIsRoleAssignedToUser("anna", "Everyone"));
  EXPECT_EQ("anna/Everyone", g_seen);
  EXPECT_EQ(1001, rbacGetIdFromRoleName("Admin"));
  EXPECT_EQ(0, rbacGetIdFromRoleName("Guest"));
  EXPECT_FALSE(rbacCreateUser("bob"));  // still empty

  // Null is no way to empty the table: the role lookup still reaches the hook and answers 1001.
  rbacSetHookTable(nullptr);
  EXPECT_EQ(1001, rbacGetIdFromRoleName("Admin"));
}

uint16_t verifyHook() { return 7; }
// Lets one installed hook change its answer without being set again.
uint8_t g_cpuState;
uint8_t cpuStateHook() { return g_cpuState; }
// Packs the first argument into the high byte: (1, 2) gives 1 * 256 + 2 = 0x0102, while swapped
// arguments would give 0x0201.
uint16_t switchOverHook(uint8_t a, uint8_t b) { return static_cast<uint16_t>(a * 256 + b); }

TEST(HookTables, FilledRedundancySlotsAreCalledUntilCleared) {
  emptyAllSlots();
  ASSERT_TRUE(rSetHook(R_HOOK_VERIFY, asHook(verifyHook)));
  ASSERT_TRUE(rSetHook(R_HOOK_SWITCH_OVER, asHook(switchOverHook)));
  ASSERT_TRUE(rSetHook(R_HOOK_CPU_STATE, asHook(cpuStateHook)));
  EXPECT_EQ(7, rVerify());
  EXPECT_EQ(0x0102, rSwitchOver(1, 2));

  // rCpuActive draws on the same slot as rGetCpuState. 254 is nonzero and still not active, so a
  // plain nonzero test would not do.
  g_cpuState = 255;
  EXPECT_EQ(255, rGetCpuState());
  EXPECT_TRUE(rCpuActive());
  g_cpuState = 254;
  EXPECT_FALSE(rCpuActive());

  rClearHook(R_HOOK_VERIFY);
  EXPECT_EQ(R_E_NOT_AVAILABLE, rVerify());
  // R_HOOK_SLOTS is the number of slots and so the first index past the end; the last valid one is
  // R_HOOK_SLOTS - 1.
  EXPECT_FALSE(rSetHook(R_HOOK_SLOTS, asHook(verifyHook)));
  rClearHook(R_HOOK_SLOTS);  // ignored, must not touch anything
  EXPECT_EQ(R_E_NOT_AVAILABLE, rVerify());
  EXPECT_EQ(0x0102, rSwitchOver(1, 2));
}

// Channel fakes: the link answers g_link; open, read and write answer
// g_channelAnswer and report g_moved bytes.
bool g_link;
int g_channelAnswer;
int32_t g_moved;
int g_channelCalls;

bool linkHook() { return g_link; }
// Stores 42 even when it answers failure, so the failing row shows that the channel number is then
// dropped.
int openHook(const char*, uint32_t, uint32_t, uint32_t, uint32_t* channel) {
  ++g_channelCalls;
  *channel = 42;
  return g_channelAnswer;
}
// Reports g_moved bytes on failure as well; the caller must still see -1, not 3.
int readHook(uint32_t, void*, int32_t* size) {
  ++g_channelCalls;
  *size = g_moved;
  return g_channelAnswer;
}
int writeHook(uint32_t, const void*, int32_t* size) {
  ++g_channelCalls;
  *size = g_moved;
  return g_channelAnswer;
}

// kNoLinkSlot leaves the slot empty, while kLinkDown fills it with a hook that answers false.
enum Link { kNoLinkSlot, kLinkDown, kLinkUp };
enum Channel { kNoChannelSlot, kChannelFails, kChannelWorks };

// Emptying first keeps the channel hook of the previous step from staying installed. With
// kNoChannelSlot the last two arguments are unused.
void setChannelFakes(Link link, Channel channel, uint32_t slot, RHookFunction function) {
  emptyAllSlots();
  if (link != kNoLinkSlot) rSetHook(R_HOOK_LINK_CONNECTED, asHook(linkHook));
  g_link = link == kLinkUp;
  if (channel != kNoChannelSlot) rSetHook(slot, function);
  g_channelAnswer = channel == kChannelWorks ? 1 : 0;
  // Less than the 10 bytes asked for, so a result of 3 can only come from the hook's count and not
  // from the requested size.
  g_moved = 3;
  g_channelCalls = 0;
}

TEST(HookTables, ChannelsNeedTheLinkAndNeverReportBytesTheyDidNotMove) {
  char buffer[10] = {};
  const struct {
    Link link;
    Channel channel;
    // With size 0 and no read hook, the link decides a read: 0 when it is up, -1 when it is down.
    // A write gives -1 in both rows.
    int32_t size;
    int32_t read, write;
    uint32_t open;
  } cases[] = {
      {kNoLinkSlot, kNoChannelSlot, 10, -1, -1, 0},
      {kLinkUp, kNoChannelSlot, 10, -1, -1, 0},  // no channel function: nothing moved
      {kLinkUp, kChannelFails, 10, -1, -1, 0},
      {kLinkUp, kChannelWorks, 10, 3, 3, 42},
      {kLinkDown, kChannelWorks, 10, 3, -1, 0},  // a read does not ask the link
      {kLinkUp, kNoChannelSlot, 0, 0, -1, 0},
      {kLinkDown, kNoChannelSlot, 0, -1, -1, 0},
  };
  for (const auto& c : cases) {
    // The enums print as numbers: "2/1/10" is link up, failing channel, 10 bytes.
    std::string row = std::to_string(c.link) + "/" + std::to_string(c.channel) + "/" + std::to_string(c.size);
    setChannelFakes(c.link, c.channel, R_HOOK_READ, asHook(readHook));
    EXPECT_EQ(c.read, rRead(5, buffer, c.size)) << row;
    setChannelFakes(c.link, c.channel, R_HOOK_WRITE, asHook(writeHook));
    EXPECT_EQ(c.write, rWrite(5, buffer, c.size)) << row;
    // Counts the write alone, because setChannelFakes zeroed the counter after the read. A failing
    // hook was still called and counts 1; with the link down the hook is not reached, so 0.
    EXPECT_EQ(c.link == kLinkUp && c.channel != kNoChannelSlot ? 1 : 0, g_channelCalls) << row;
    setChannelFakes(c.link, c.channel, R_HOOK_OPEN, asHook(openHook));
    EXPECT_EQ(c.open, rOpen("ch", 1, 2, 3)) << row;
  }
}

}  // namespace
