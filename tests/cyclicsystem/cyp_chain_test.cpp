/*
 * Tests the chain of programs that a task class runs each cycle: its order, the run limit, stale
 * handles, removal during a cycle and failed creation. Most programs are the same callback, which
 * appends its argument text to g_runs, so that vector shows what ran and in which order. The
 * fixture starts TC#1 while it still has no programs, and ten steps then make one of its cycles.
 */
#include <string>
#include <vector>

#include "tc_fixture.h"

namespace {

std::vector<std::string> g_runs;
void record(void* argument) { g_runs.push_back(static_cast<const char*>(argument)); }

std::vector<konotInfo> g_notes;
void keepNote(konotInfo* info, void*) { g_notes.push_back(*info); }

class CypChain : public tctest::Tc {
 protected:
  void SetUp() override {
    bringUp();
    tctest::configureClass("TC#1", 10000, 0);
    tc_ = create("TC#1");
    ASSERT_TRUE(tc_);
    ASSERT_EQ(0, tcSyncStartClass(tc_));
  }
  TcRecord* tc_ = nullptr;
};

TEST_F(CypChain, EqualKeysRunNewestFirstAfterSmallerKeys) {
  ASSERT_NE(nullptr, cypCreateDynamicProgEx(record, (void*)"first 5", 1, 5, nullptr));
  ASSERT_NE(nullptr, cypCreateDynamicProgEx(record, (void*)"3", 1, 3, nullptr));
  ASSERT_NE(nullptr, cypCreateDynamicProgEx(record, (void*)"second 5", 1, 5, nullptr));
  ASSERT_NE(nullptr, cypCreateDynamicProgPrio(record, (void*)"major 1", 1, 1, 0, nullptr));
  EXPECT_EQ(4u, tcGetProgramCount(tc_));
  step(10);
  // Key 3 runs before both 5s, and the later 5 runs before the earlier one. The program made with
  // major 1 comes last although 1 is the smallest number given, so its major priority outweighs
  // the keys of the others.
  EXPECT_EQ((std::vector<std::string>{"3", "second 5", "first 5", "major 1"}), g_runs);
}

TEST_F(CypChain, RunLimitSuspendsAfterItsRunsWithNotificationSix) {
  ASSERT_NE(nullptr, konotHookAdd(CYP_NOTIFY_SUSPENDED, keepNote, nullptr));
  ASSERT_NE(nullptr, konotHookAdd(CYP_NOTIFY_RESUMED, keepNote, nullptr));
  cypRecord* p = cypCreateDynamicProgEx(record, (void*)"p", 1, 0, nullptr);
  ASSERT_NE(nullptr, p);
  ASSERT_TRUE(cypSetSubState(p, 2));
  // Fifty steps are five cycles, yet the limit of 2 set above allows only the first two to run the
  // program.
  step(50);
  EXPECT_EQ(2u, g_runs.size()) << "two cycles, then suspended for good";
  ASSERT_EQ(1u, g_notes.size());
  EXPECT_EQ(uint32_t{CYP_NOTIFY_SUSPENDED}, g_notes[0].kind);
  EXPECT_EQ(p, konotInfoGetCypHandle(&g_notes[0]));
  EXPECT_EQ(CYP_STATE_SUSPENDED, cypGetState(p));
  EXPECT_EQ(1u, cypSuspend(p)) << "already suspended";
  // Suspend and resume answer 0 when they changed the state and 1 when there was nothing to
  // change. The notification has already been delivered when the call returns.
  EXPECT_EQ(0u, cypResume(p));
  EXPECT_EQ(uint32_t{CYP_NOTIFY_RESUMED}, g_notes.back().kind);
  EXPECT_EQ(1u, cypResume(p)) << "not suspended";
  step(50);
  EXPECT_EQ(4u, g_runs.size()) << "the run limit counts again from zero";
}

TEST_F(CypChain, ReleasedRecordsAreRefusedEverywhere) {
  cypRecord* p = cypCreateDynamicProgEx(record, (void*)"p", 1, 0, "::Prog");
  cypRecord* plain = cypCreateDynamicProgEx(record, (void*)"p", 1, 0, "Plain");
  ASSERT_NE(nullptr, plain);
  EXPECT_EQ(p, cypFindByName("Prog")) << "an unqualified name is looked up with the empty scope";
  EXPECT_EQ(p, cypFindByName("::Prog"));
  EXPECT_EQ(nullptr, cypFindByName("Plain")) << "a dynamic name is compared as it stands";
  ASSERT_TRUE(cypDeleteDynamicProg(p));
  ASSERT_TRUE(cypDeleteDynamicProg(plain));
  EXPECT_EQ(0u, tcGetProgramCount(tc_));
  EXPECT_EQ(nullptr, tcGetFirstProgram(tc_));
  // The handles are stale from here on. Each call has to recognise that and give its own refusal:
  // false, 1, null or CYP_STATE_FREE.
  EXPECT_FALSE(cypDeleteDynamicProg(p));
  EXPECT_EQ(1u, cypSuspend(p));
  EXPECT_FALSE(cypSetSubState(p, 1));
  EXPECT_EQ(CYP_STATE_FREE, cypGetState(p));
  EXPECT_EQ(nullptr, cypFindByName("::Prog"));
  // Inside a record, not at its start.
  cypRecord* q = cypCreateDynamicProgEx(record, (void*)"q", 1, 0, nullptr);
  ASSERT_NE(nullptr, q);
  // An address 4 bytes into a live record must not pass as a handle; the single run of q at the
  // end shows that the record itself was left unharmed.
  EXPECT_EQ(1u, cypSuspend(reinterpret_cast<cypRecord*>(reinterpret_cast<char*>(q) + 4)));
  int onStack = 0;
  EXPECT_FALSE(cypIsDynamic(reinterpret_cast<cypRecord*>(&onStack)));
  step(10);
  EXPECT_EQ((std::vector<std::string>{"q"}), g_runs);
}

// A program that removes itself and a later sibling while the cycle walks
// the chain: both records must survive until the walk is over, and neither
// runs again.
cypRecord* g_self;
cypRecord* g_sibling;
void removeBoth(void*) {
  g_runs.push_back("remover");
  EXPECT_TRUE(cypDeleteDynamicProg(g_self));
  EXPECT_TRUE(cypDeleteDynamicProg(g_sibling));
}

TEST_F(CypChain, RemovalDuringTheWalkTakesEffectAfterIt) {
  // Keys 1, 2 and 3 put the remover ahead of its sibling, so the sibling is deleted before its
  // first turn. Both globals must be set before the first step, because the callback deletes
  // through them.
  g_self = cypCreateDynamicProgEx(removeBoth, nullptr, 1, 1, nullptr);
  g_sibling = cypCreateDynamicProgEx(record, (void*)"sibling", 1, 2, nullptr);
  ASSERT_NE(nullptr, cypCreateDynamicProgEx(record, (void*)"stays", 1, 3, nullptr));
  ASSERT_TRUE(g_self && g_sibling);
  step(30);
  // Three cycles: the first runs the remover, skips the sibling and runs the last program; the
  // other two find only the last program.
  EXPECT_EQ((std::vector<std::string>{"remover", "stays", "stays", "stays"}), g_runs);
  EXPECT_EQ(1u, tcGetProgramCount(tc_));
  EXPECT_EQ(CYP_STATE_FREE, cypGetState(g_self));
}

TEST_F(CypChain, FailedCreationLeavesNothingChained) {
  // The class has been passed by the synchronous start without programs,
  // so the new program must start it; an activation that fails refuses
  // the program.
  SiosNotification* notification = tc_->notification;
  // Taking the notification away makes the activation fail; it is put back before the checks so
  // that the class is whole again.
  tc_->notification = nullptr;
  EXPECT_EQ(nullptr, cypCreateDynamicProgEx(record, (void*)"never", 1, 0, "Never"));
  tc_->notification = notification;
  EXPECT_EQ(0u, tcGetProgramCount(tc_));
  EXPECT_EQ(nullptr, tcGetFirstProgram(tc_));
  // This lookup takes no class, so it also covers a record left behind outside the chain of TC#1.
  EXPECT_EQ(nullptr, cypGetFirst());
  EXPECT_EQ(nullptr, cypCreateDynamicProgEx(record, nullptr, 7, 0, nullptr)) << "no class 7";
}

}  // namespace
