/*
 * Tests how the registry keys of a cyclic task class are checked when the class is created, and
 * how class numbers map to names. A table of cases gives the keys, the expected status, the
 * logbook texts in order and the resulting figures; one loop writes the keys, creates the class
 * and compares. A write hook collects the logbook entries in g_entries, which each case clears
 * first. The remaining tests cover classes with missing keys, the second registry location and
 * buffer sizes.
 */
#include <string>

#include "kernel/er_write.h"
#include "kernel/sysstate.h"
#include "tc_fixture.h"

namespace {

struct Entry {
  uint32_t number;
  uint32_t info;
  std::string text;
};
std::vector<Entry> g_entries;
void keep(uint32_t number, uint32_t info, uint32_t, uint32_t, const char* text) {
  g_entries.push_back({number, info, text ? text : ""});
}

struct Key {
  const char* name;
  int32_t value;
};

struct Case {
  const char* title;
  std::vector<Key> keys;  // of "TC#3", besides Priority 200
  int32_t status;
  std::vector<std::string> texts;  // logbook entries in order
  // Expected figures of a class that was made; unused for refused ones.
  uint32_t input = 0, output = 0, tolerance = 0;
  // Written to the system state block before the class is created; 0x20 is the diagnosis mode of
  // the case that repairs the tolerance.
  uint8_t bootMode = 0;
};

// The system tick is 1000. The default input displacement is half the cycle cut down to a whole
// tick: 10000 gives 5000, and 3000 gives 1500 and so 1000. An output displacement may exceed a
// multiple of 500 by 499, as 1499 does, and is stored unchanged, while 300 is refused. In
// diagnosis mode a tolerance of 15000 is raised to 20000, the next multiple of the cycle. A failed
// check does not stop the later ones, so one class can log several texts.
const std::vector<Case> kCases = {
    {"defaults: input at half the cycle", {}, 0, {}, 5000, 0, 10000},
    {"input cut down to a tick", {{"CycleTime", 3000}, {"Tolerance", 3000}}, 0, {}, 1000, 0, 3000},
    {"cycle no multiple of the tick", {{"CycleTime", 2500}, {"Tolerance", 2500}}, TC_E_CONFIG,
     {"cycle % systemtick <> 0"}},
    {"cycle time 0", {{"CycleTime", 0}, {"Tolerance", 0}, {"InputDisplacement", 0}}, TC_E_CONFIG,
     {"cycle % systemtick <> 0"}},
    {"input no multiple of the tick", {{"InputDisplacement", 1500}}, TC_E_CONFIG, {"input-displ. % systemtick <> 0"}},
    {"output on a half tick", {{"OutputDisplacement", 500}}, 0, {}, 5000, 500, 10000},
    {"output a microsecond off a half tick", {{"OutputDisplacement", 1499}}, 0, {}, 5000, 1499, 10000},
    {"output off a half tick", {{"OutputDisplacement", 300}}, TC_E_CONFIG, {"output-displ. % (systemtick/2) <> 0"}},
    {"tolerance no multiple of the cycle", {{"Tolerance", 15000}}, TC_E_CONFIG, {"tolerance % cycle <> 0"}},
    {"tolerance repaired in diagnosis mode", {{"Tolerance", 15000}}, 0, {"tolerance % cycle <> 0"}, 5000, 0, 20000,
     0x20},
    {"every check runs",
     {{"CycleTime", -5}, {"InputDisplacement", 7}, {"OutputDisplacement", 300}, {"Tolerance", -1}},
     TC_E_CONFIG,
     {"cycle % systemtick <> 0", "input-displ. % systemtick <> 0", "output-displ. % (systemtick/2) <> 0",
      "tolerance % cycle <> 0"}},
    {"trigger warning does not stop a class", {{"IsOutputCycleTrigger", 1}}, 0, {"TC#3: tolerance <> 0"}, 5000, 0,
     10000},
    {"trigger warning does not rescue a failed check", {{"IsOutputCycleTrigger", 1}, {"InputDisplacement", 3}},
     TC_E_CONFIG, {"input-displ. % systemtick <> 0", "TC#3: tolerance <> 0"}},
};

class TcConfig : public tctest::Tc {};

TEST_F(TcConfig, ChecksOfTheClassKeys) {
  bringUp();
  ER_setWriteHook(keep);
  auto* block = static_cast<SysStateBlock*>(*GetRpsAnchorAddress(0));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.title);
    // Makes sure that the key exists, so that deleting it succeeds even in the first case. The
    // deletion drops the values of the case before, and the class is then set up afresh.
    tctest::setClassKey("TC#3", "Priority", 200);
    KORegPathHandle classes = nullptr;
    ASSERT_EQ(0, KORegOpenPath(KOREG_ROOT, "CYCLICSYSTEM/TASKCLASSES", '/', nullptr, &classes));
    ASSERT_EQ(0, KORegDeleteKey(KORegPathGetKey(classes), "TC#3"));
    KORegClosePath(classes);
    tctest::setClassKey("TC#3", "Priority", 200);
    for (const Key& k : c.keys) tctest::setClassKey("TC#3", k.name, k.value);
    block->bootMode = c.bootMode;
    g_entries.clear();
    TcRecord* tc = nullptr;
    EXPECT_EQ(c.status, tcCreateCyclic("TC#3", &tc));
    std::vector<std::string> texts;
    for (const Entry& e : g_entries) {
      texts.push_back(e.text);
      // Only the trigger warning begins with the class name, and it carries its own number; the
      // other texts are configuration errors.
      bool warning = e.text.find("tolerance <> 0") != std::string::npos && e.text[0] == 'T';
      EXPECT_EQ(warning ? uint32_t{TC_W_TOLERANCE_TRIGGER} : uint32_t{TC_E_CONFIG}, e.number);
    }
    EXPECT_EQ(c.texts, texts);
    if (c.status != 0) {
      EXPECT_EQ(nullptr, tc);
      // A refused class must not remain findable by name either.
      EXPECT_EQ(nullptr, TcGetHandle("TC#3"));
      continue;
    }
    ASSERT_NE(nullptr, tc);
    EXPECT_EQ(c.input, tc->inputDisplacement);
    EXPECT_EQ(c.output, tc->outputDisplacement);
    EXPECT_EQ(c.tolerance, tc->tolerance);
    EXPECT_EQ(153u, tc->excParam);
    EXPECT_EQ(9126u, tc->excCode);
    // Frees the name so that the next case can create TC#3 again.
    EXPECT_EQ(0, tcDelete(tc));
  }
  block->bootMode = 0;
}

TEST_F(TcConfig, ValueInfoCarriesClassAndValue) {
  bringUp();
  ER_setWriteHook(keep);
  tctest::setClassKey("TC#2", "Priority", 200);
  tctest::setClassKey("TC#2", "CycleTime", 0);
  tctest::setClassKey("TC#2", "InputDisplacement", 2500);
  TcRecord* tc = nullptr;
  EXPECT_EQ(TC_E_CONFIG, tcCreateCyclic("TC#2", &tc));
  ASSERT_EQ(2u, g_entries.size());
  // The class number sits in the upper 16 bits and the rejected value in the lower: class 2 with
  // 2500 gives 131072 + 2500 = 133572.
  EXPECT_EQ((2u << 16) | 0u, g_entries[0].info);
  EXPECT_EQ((2u << 16) | 2500u, g_entries[1].info);
}

TEST_F(TcConfig, ClassWithoutKeysOrPriorityIsRefused) {
  bringUp();
  ER_setWriteHook(keep);
  TcRecord* tc = nullptr;
  EXPECT_EQ(TC_E_CONFIG, tcCreateCyclic("TC#4", &tc)) << "every key reads -1";
  tctest::setClassKey("TC#4", "CycleTime", 10000);
  // With a cycle time present the configuration checks pass, and the missing priority stops the
  // creation instead: -1 cut to 16 bits is 65535.
  EXPECT_EQ(TC_E_CREATE, tcCreateCyclic("TC#4", &tc)) << "priority 65535 makes no task";
  EXPECT_EQ(nullptr, TcGetHandle("TC#4"));
  EXPECT_EQ(TC_E_CREATE, tcCreateCyclic("TC#9", &tc)) << "no cyclic class 9";
  EXPECT_EQ(TC_E_CREATE, tcCreateCyclic("TC#12", &tc));
  EXPECT_EQ(TC_E_NULL, tcDelete(nullptr));
}

TEST_F(TcConfig, KeysUnderCyclicSystemServeWhenTaskClassesHasNone) {
  bringUp();
  KORegPathHandle path = nullptr;
  ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, "CYCLICSYSTEM/TC#5", '/', 0, nullptr, &path));
  KORegClosePath(path);
  // No keys are written for TC#5 under TASKCLASSES, so these must be found one level higher.
  ASSERT_EQ(0, KORegDirectSetLong("CYCLICSYSTEM/TC#5/Priority", 190));
  ASSERT_EQ(0, KORegDirectSetLong("CYCLICSYSTEM/TC#5/CycleTime", 4000));
  ASSERT_EQ(0, KORegDirectSetLong("CYCLICSYSTEM/TC#5/Tolerance", 8000));
  TcRecord* tc = nullptr;
  ASSERT_EQ(0, tcCreateCyclic("TC#5", &tc));
  EXPECT_EQ(190u, TcInfoGetCyclicPriority(tc));
  // No input displacement was set, so it becomes half of 4000, already a whole number of ticks.
  EXPECT_EQ(2000u, tc->inputDisplacement);
  uint32_t value = 0;
  EXPECT_EQ(0u, GetTaskclassCycleTime(5, &value));
  EXPECT_EQ(4000u, value);
  EXPECT_EQ(0u, GetTaskclassMaxCycleTime(5, &value));
  EXPECT_EQ(8000u, value);
  // Numbers 0 and 10 lie outside the classes, and the answer is 1 where success gives 0.
  EXPECT_EQ(1u, GetTaskclassCycleTime(0, &value));
  EXPECT_EQ(1u, GetTaskclassCycleTime(10, &value));
  EXPECT_EQ(tc, TcGetHandle("TC#5"));
  EXPECT_EQ(nullptr, TcGetHandle("tc#5"));
  EXPECT_STREQ("IN#5", tc->init.name);
  EXPECT_STREQ("EX#5", tc->exit.name);
}

TEST(TcNames, NumbersAndNames) {
  char buffer[16];
  // The size has to include the terminating zero: 5 for "TC#4", 6 for "TCEXC" and 12 for the
  // eleven characters of "TC#8-CPYDEV". One byte less yields null.
  EXPECT_STREQ("TC#4", TcNo2Name(4, buffer, 5));
  EXPECT_STREQ("TCEXC", TcNo2Name(9, buffer, 6));
  EXPECT_EQ(nullptr, TcNo2Name(9, buffer, 5));
  EXPECT_EQ(nullptr, TcNo2Name(0, buffer, sizeof buffer));
  EXPECT_STREQ("TC#8-CPYDEV", TcNo2CopyDevName(8, buffer, 12));
  EXPECT_EQ(nullptr, TcNo2CopyDevName(8, buffer, 11));
  // Number 9 has a class name, TCEXC, but no copy device name, however large the buffer.
  EXPECT_EQ(nullptr, TcNo2CopyDevName(9, buffer, sizeof buffer));
  EXPECT_EQ(3u, TcName2No("TC#3"));
  // The conversion does not check the range: 12 comes back although no such class can be created.
  EXPECT_EQ(12u, TcName2No("TC#12"));
  EXPECT_EQ(9u, TcName2No("TCEXC"));
  EXPECT_EQ(0u, TcName2No("TC"));
  // Only the Ex variant also accepts the names that begin with IN and EX; the plain one answers 0,
  // its value for an unknown name.
  EXPECT_EQ(9u, TcName2NoEx("INEXC"));
  EXPECT_EQ(9u, TcName2NoEx("EXEXC"));
  EXPECT_EQ(0u, TcName2No("INEXC"));
}

}  // namespace
