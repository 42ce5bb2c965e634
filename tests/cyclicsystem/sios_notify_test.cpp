/*
 * Pins down when the scheduler calls the callbacks of a notification: the phase within a tick, and
 * the tick that follows from kind, period and offsets. Each callback receives as its argument the
 * phase where the test expects it, and logCall stores that with the scheduler time and the
 * microsecond time. Comparing the stored values shows whether the callback ran where its argument
 * says. Further tests cover refused arguments, activation in the wrong state and the limit on
 * slots.
 */
#include <algorithm>
#include <vector>

#include "cyclicsystem/sios_fixture.h"

namespace {

struct Call {
  uint32_t phase;  // the callback's argument: the phase it was placed at
  // Counts 256 per tick; the bit worth 128 is set in the half-tick phase.
  uint64_t schedTime;
  uint32_t timeUsec;
};

std::vector<Call> g_calls;
uint8_t logCall(void* arg) {
  g_calls.push_back({static_cast<uint32_t>(reinterpret_cast<uintptr_t>(arg)), siostest::Sios::schedTime(),
                     siosGetTimeUsec()});
  // As a check callback this must report success, since 0 would count as a missed cycle.
  return 1;
}
void* tag(uint32_t phase) { return reinterpret_cast<void*>(uintptr_t{phase}); }

class SiosNotify : public siostest::Sios {
 protected:
  SiosNotification* subscribe(uint32_t kind, uint32_t startPhase, uint32_t checkPhase, uint32_t outputPhase,
                              int32_t period, int32_t offset = 0, int32_t outputOffset = 0) {
    SiosNotification* n = nullptr;
    // A phase of 0 passes a null callback, which leaves that role out of the notification.
    EXPECT_EQ(0, siosSubscribeNotification("t", kind, startPhase ? logCall : nullptr, tag(startPhase),
                                           checkPhase ? logCall : nullptr, tag(checkPhase),
                                           outputPhase ? logCall : nullptr, tag(outputPhase), period, offset,
                                           outputOffset, 0, &n));
    return n;
  }
};

TEST_F(SiosNotify, PeriodTenFirstRunsAtTheNextMultipleOfTenTicks) {
  start();
  step(3);  // activation at tick 3, in no period boundary
  SiosNotification* n = subscribe(2, 93, 0, 0, 10);
  ASSERT_EQ(0, siosActivateNotification(n));
  // Runs from tick 3 to tick 28, past 10 and 20 but short of 30, hence two calls. Periods are
  // counted from scheduler time 0 and not from the activation, or the first call would come at 13.
  step(25);
  ASSERT_EQ(2u, g_calls.size());
  EXPECT_EQ(10u * 256, g_calls[0].schedTime) << "tick 10, in its tick phase";
  EXPECT_EQ(20u * 256, g_calls[1].schedTime);
  EXPECT_EQ(0, siosUnsubscribeNotification(n));
}

// Every kind with period 1, all at once: in one tick the callbacks run in
// ascending phase; phases from 128 in the half-tick phase; phase 9 before
// the tick's timeUsec update.
TEST_F(SiosNotify, PhasesOfAllKindsRunInAscendingOrderWithinATick) {
  start();
  std::vector<SiosNotification*> all = {
      subscribe(0, 0, 35, 0, 1),     subscribe(1, 41, 179, 0, 1), subscribe(2, 93, 87, 230, 1),
      subscribe(3, 0, 75, 0, 1),     subscribe(4, 9, 179, 0, 1),  subscribe(5, 0, 203, 0, 1),
      subscribe(6, 221, 87, 230, 1), subscribe(7, 93, 87, 102, 1), subscribe(9, 93, 87, 230, 1),
      subscribe(10, 29, 23, 0, 1)};
  for (SiosNotification* n : all) ASSERT_EQ(0, siosActivateNotification(n));
  // These ticks take every notification past its first run, so that the single tick recorded next
  // has the callbacks of all roles in it.
  step(3);
  g_calls.clear();
  step(1);
  std::vector<uint32_t> phases;
  for (const Call& c : g_calls) phases.push_back(c.phase);
  // The 21 phases subscribed above in sorted order. Phase 87 appears four times because kinds 2,
  // 6, 7 and 9 each have a check there.
  std::vector<uint32_t> expected = {9,  23, 29, 35, 41, 75, 87, 87, 87, 87, 93,  93, 93,
                                    102, 179, 179, 203, 221, 230, 230, 230};
  EXPECT_EQ(expected, phases);
  uint32_t tickUsec = siosGetTickUsec();
  for (const Call& c : g_calls) {
    EXPECT_EQ(c.phase >= 128, (c.schedTime & 128) != 0) << c.phase;
    // The last call of the tick serves as the reference, since it runs after the time update. Only
    // phase 9 lies below 16 here, and it must still see the time of the tick before.
    EXPECT_EQ(c.timeUsec, g_calls.back().timeUsec - (c.phase < 16 ? tickUsec : 0)) << c.phase;
  }
  for (SiosNotification* n : all) EXPECT_EQ(0, siosUnsubscribeNotification(n));
}

struct FirstRun {
  uint32_t kind;
  int32_t period, offset, outputOffset;
  uint32_t role;  // 0 start, 1 output, 2 check
  uint32_t phase;
  uint32_t ticksAfterBoundary;
};

// Activated at scheduler time 128, so the first boundary is tick `period`.
TEST_F(SiosNotify, FirstRunOfEachRoleFollowsTheKindsLayout) {
  // In the first three rows, with period 4, offset 1 and output offset 2, the start comes 1 tick
  // after the boundary, the output at 1 + 2 = 3 and the check at 1 + 4 = 5. Kind 6 starts half a
  // period after the boundary: period 4 gives tick 2 at phase 93, while period 3 gives 1.5 ticks,
  // so tick 1 at phase 221 in the half-tick phase.
  const FirstRun cases[] = {
      {2, 4, 1, 2, 0, 93, 1},  {2, 4, 1, 2, 1, 230, 3}, {2, 4, 1, 2, 2, 87, 5},  {6, 3, 0, 0, 0, 221, 1},
      {6, 3, 0, 0, 1, 230, 1}, {6, 4, 0, 0, 0, 93, 2},  {5, 3, 0, 0, 2, 203, 1}, {1, 2, 0, 0, 2, 179, 0},
      {1, 2, 0, 2, 2, 51, 2},  {10, 5, 1, 0, 0, 29, 1}, {10, 5, 1, 0, 2, 23, 6}, {4, 2, 1, 0, 0, 9, 1},
      {7, 2, 0, 1, 1, 102, 1}, {0, 3, 2, 0, 2, 35, 2},  {3, 2, 1, 0, 2, 75, 1},
  };
  start();
  for (const FirstRun& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind << " role " << c.role);
    uint64_t t = schedTime();
    uint64_t period = uint64_t(c.period) * 256;
    // The next multiple of the period after t: from 128 with a period of 4 ticks, or 1024, it is
    // 1024. Later cases begin wherever the case before them ended.
    uint64_t boundary = t - t % period + period;
    // Only the role under test gets a callback, so the first entry in g_calls must be its first
    // run.
    uint32_t phases[3] = {c.role == 0 ? c.phase : 0, c.role == 2 ? c.phase : 0, c.role == 1 ? c.phase : 0};
    SiosNotification* n = subscribe(c.kind, phases[0], phases[1], phases[2], c.period, c.offset, c.outputOffset);
    g_calls.clear();
    ASSERT_EQ(0, siosActivateNotification(n));
    // Steps exactly as far as the expected tick. From 128 to a boundary at 1024 the division gives
    // 3, and with 1 tick after the boundary the sum is 5, which ends in tick 5.
    step(static_cast<int32_t>((boundary - t) / 256 + c.ticksAfterBoundary + 1));
    ASSERT_FALSE(g_calls.empty());
    EXPECT_EQ(c.phase, g_calls[0].phase);
    uint64_t expected = boundary + c.ticksAfterBoundary * 256 + (c.phase >= 128 ? 128 : 0);
    EXPECT_EQ(expected, g_calls[0].schedTime);
    EXPECT_EQ(0, siosUnsubscribeNotification(n));
  }
}

TEST_F(SiosNotify, BadArgumentsAndKindsAreRefused) {
  start();
  // Starts as a non-null value so that the loop shows that a refusal sets the result to null.
  SiosNotification* n = reinterpret_cast<SiosNotification*>(1);
  // Kinds 8 and 11 do not exist, though 9 and 10 do. In the last row, period and offset are 2^22
  // ticks each; together they make 2^31 units of scheduler time, one more than a signed 32-bit
  // value holds.
  struct Bad {
    uint32_t kind;
    int32_t period, offset, outputOffset, tolerance;
  } bad[] = {{8, 1, 0, 0, 0}, {11, 1, 0, 0, 0}, {2, 0, 0, 0, 0},  {2, -1, 0, 0, 0},
             {2, 1, -1, 0, 0}, {2, 1, 0, -1, 0}, {2, 1, 0, 0, -1}, {2, 1 << 22, 1 << 22, 0, 0}};
  for (const Bad& b : bad) {
    EXPECT_EQ(SIOS_E_NOTIFY, siosSubscribeNotification("x", b.kind, logCall, nullptr, logCall, nullptr, nullptr,
                                                       nullptr, b.period, b.offset, b.outputOffset, b.tolerance,
                                                       &n));
    EXPECT_EQ(nullptr, n);
  }
  EXPECT_EQ(SIOS_E_NULL_RECORD, siosActivateNotification(nullptr));
  EXPECT_EQ(SIOS_E_NULL_RECORD, siosUnsubscribeNotification(nullptr));
  EXPECT_EQ(SIOS_E_NULL_RECORD, siosSetTiming(nullptr, 1, 0, 0, 0));
}

TEST_F(SiosNotify, ActivationWhileActiveOrBeingRemovedIsRefused) {
  start();
  SiosNotification* n = subscribe(7, 93, 0, 0, 4);  // start only: deactivation is immediate
  ASSERT_EQ(0, siosActivateNotification(n));
  EXPECT_EQ(SIOS_E_NOTIFY, siosActivateNotification(n)) << "pending or active";
  // Waits for a scheduler pass, so the refusal is tested again once the activation has been taken
  // up.
  sync();
  EXPECT_EQ(SIOS_E_NOTIFY, siosActivateNotification(n)) << "active";
  ASSERT_EQ(0, siosDeactivateNotification(n));
  EXPECT_EQ(SIOS_E_NOTIFY, siosActivateNotification(n)) << "removal pending until its entry is due";
  // Five ticks exceed the period of 4, so the old entry falls due and the removal completes; from
  // then on activation is accepted again.
  step(5);
  g_calls.clear();
  EXPECT_EQ(0, siosActivateNotification(n));
  step(5);
  EXPECT_FALSE(g_calls.empty());
  EXPECT_EQ(0, siosUnsubscribeNotification(n));
}

TEST_F(SiosNotify, ExhaustedSlotsRefuseTheWholeNotification) {
  start();
  std::vector<SiosNotification*> taken;
  for (int i = 0; i < 31; ++i) taken.push_back(subscribe(2, 93, 87, 230, 1));  // 93 slots
  taken.push_back(subscribe(1, 41, 179, 0, 1));                                 // 95
  SiosNotification* n = reinterpret_cast<SiosNotification*>(1);
  // With 95 slots taken, this needs three and only one is left, so the total is 96 and the request
  // has to fail as a whole.
  EXPECT_EQ(SIOS_E_NOTIFY, siosSubscribeNotification("big", 2, logCall, nullptr, logCall, nullptr, logCall,
                                                     nullptr, 1, 0, 0, 0, &n));
  EXPECT_EQ(nullptr, n);
  // The refused one took nothing: the last slot is still there.
  SiosNotification* last = subscribe(0, 0, 35, 0, 1);
  ASSERT_NE(nullptr, last);
  EXPECT_EQ(SIOS_E_NOTIFY, siosSubscribeNotification("none", 0, nullptr, nullptr, logCall, nullptr, nullptr,
                                                     nullptr, 1, 0, 0, 0, &n));
  // Slots that were never scheduled come back at once.
  EXPECT_EQ(0, siosUnsubscribeNotification(taken.back()));
  taken.pop_back();
  // Needs two slots, exactly the number that the removed kind 1 notification gave back.
  EXPECT_NE(nullptr, subscribe(4, 9, 179, 0, 1));
}

}  // namespace
