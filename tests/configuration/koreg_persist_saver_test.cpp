// The saver task over the in-memory block: when it writes, what it writes,
// how the block grows, and the start-up load that must not lose a block.
#include <thread>

#include "koreg_persist_fixture.h"
#include "kernel/sysstate.h"

namespace persist {
namespace {

using std::chrono::milliseconds;

class SaverTest : public PersistTest {
 protected:
  // The saver works on `mem` through the installed table, so it is ended before the base class
  // takes the table away. This also runs after tests that ended the saver themselves or did not
  // start it.
  void TearDown() override {
    SysconfNvExit();
    PersistTest::TearDown();
  }
  // The pause lets the save triggered by the installation pass before a test makes its changes. It
  // leaves no flush behind, so tests count theirs from zero.
  void start() {
    ASSERT_EQ(0, SysconfNvInit());
    // Installing the hook triggers one save of the (still empty) registry.
    std::this_thread::sleep_for(milliseconds(400));
  }
  // Copies under the lock, because the saver may add a flush at the same time.
  std::string lastFlush() {
    std::lock_guard<std::mutex> g(mem.lock);
    return mem.flushes.empty() ? "" : mem.flushes.back().bytes;
  }
};

// Changes at these moments; the largest gap between two of them.
milliseconds largestGap(const std::vector<Clock::time_point>& at) {
  // Times of 0, 10 and 230 ms give 220; fewer than two times give 0.
  milliseconds gap{0};
  for (size_t i = 1; i < at.size(); ++i)
    gap = std::max(gap, std::chrono::duration_cast<milliseconds>(at[i] - at[i - 1]));
  return gap;
}

TEST_F(SaverTest, NvValueIsSavedAsXmlAndLoadedBack) {
  start();
  makeKeys("DEVICES/IF1");
  setLong("DEVICES/IF1/Port", 5);
  // Flags 0: present in the registry, but must not appear in the XML.
  setLong("DEVICES/IF1/Volatile", 6, 0);
  makeKeys("System/Cfg");
  // NV as well, yet keys below System are kept out of the saved block.
  setLong("System/Cfg/Kept", 7);
  ASSERT_TRUE(mem.waitFlushes(1));
  std::string block = mem.bytes();
  std::string xml = xmlOf(block);
  EXPECT_EQ(0, xmllint(xml)) << xml;
  EXPECT_NE(std::string::npos, xml.find("<d ID=\"Port\" dt:dt=\"ui4\" NV=\"1\">5</d>")) << xml;
  EXPECT_EQ(std::string::npos, xml.find("Volatile")) << xml;
  EXPECT_EQ(std::string::npos, xml.find("System")) << xml;
  // Ends the saver before the delete below, which would otherwise be a change to save and could
  // replace the block.
  SysconfNvExit();

  // What the next start finds: a registry without the value, and the block.
  ASSERT_EQ(0, KORegDeleteKey(KOREG_ROOT, "DEVICES"));
  // A non-null start value, so the null check shows that a successful load resets the output.
  const char* failure = "unset";
  ASSERT_EQ(0, sysconfNvLoadRegistry(&failure));
  EXPECT_EQ(nullptr, failure);
  EXPECT_EQ(5, KORegDirectGetLong("DEVICES/IF1/Port", 0));
  EXPECT_EQ(KOREG_FLAG_NV, KORegDirectGetFlags("DEVICES/IF1/Port", 0));
  std::lock_guard<std::mutex> g(mem.lock);
  // Each reference taken by finding or creating the block has been released again.
  EXPECT_EQ(0, mem.references);
}

TEST_F(SaverTest, TenChangesWithin100msGiveOneSaveAfterTheQuietTime) {
  start();
  makeKeys("Burst");
  std::vector<Clock::time_point> at;
  for (int i = 0; i < 10; ++i) {
    setLong(("Burst/V" + std::to_string(i)).c_str(), i);
    at.push_back(Clock::now());
    std::this_thread::sleep_for(milliseconds(10));
  }
  // A long stall could let the quiet time run out in the middle of the burst, and a second save
  // would then be correct.
  if (largestGap(at) > milliseconds(200)) GTEST_SKIP() << "the test thread stalled; the burst was no burst";
  ASSERT_TRUE(mem.waitFlushes(1));
  // Leaves time for a surplus second save to show up before the flushes are counted.
  std::this_thread::sleep_for(milliseconds(1000));
  std::lock_guard<std::mutex> g(mem.lock);
  ASSERT_EQ(1u, mem.flushes.size());
  // Measured from the last change, because each change starts the quiet time anew.
  EXPECT_GE(mem.flushes[0].at - at.back(), milliseconds(240));
  EXPECT_NE(std::string::npos, mem.flushes[0].bytes.find("\"V9\""));
}

TEST_F(SaverTest, SteadyChangesAreSavedAtTheMaximumDelay) {
  start();
  makeKeys("Steady");
  std::vector<Clock::time_point> at;
  size_t flushesWhileChanging = 0;
  // 65 changes 100 ms apart last about 6.5 s and leave no quiet time, so a save in between can
  // come only from the maximum delay.
  for (int i = 0; i < 65; ++i) {
    setLong("Steady/Counter", i);
    at.push_back(Clock::now());
    std::this_thread::sleep_for(milliseconds(100));
  }
  // Read before the lock below is taken: flushCount locks the same non-recursive mutex.
  flushesWhileChanging = mem.flushCount();
  if (largestGap(at) > milliseconds(200)) GTEST_SKIP() << "the test thread stalled; the changes were not steady";
  std::lock_guard<std::mutex> g(mem.lock);
  ASSERT_GE(flushesWhileChanging, 1u) << "no save within 6.5 s of steady changes";
  // The maximum delay counts from the first change that is not yet saved.
  auto first = mem.flushes[0].at - at.front();
  EXPECT_GE(first, milliseconds(4900));
  EXPECT_LT(first, milliseconds(6000));
}

TEST_F(SaverTest, BlockGrowsInPlaceAndKeepsItsContentWhenItCannotGrow) {
  start();
  makeKeys("Grow");
  setLong("Grow/Small", 1);
  ASSERT_TRUE(mem.waitFlushes(1));
  std::string small = mem.bytes();
  {
    std::lock_guard<std::mutex> g(mem.lock);
    // Allows exactly the present size, so any growth is refused.
    mem.maxSize = static_cast<uint32_t>(small.size());
  }
  std::string big(400, 'b');
  ASSERT_EQ(0, KORegDirectSetValue("Grow/Big", KOREG_FLAG_NV, KOREG_TYPE_STRING, big.c_str(), 401));
  // A refused save produces no flush to wait for, so the test waits a fixed time.
  std::this_thread::sleep_for(milliseconds(800));
  {
    std::lock_guard<std::mutex> g(mem.lock);
    EXPECT_EQ(1u, mem.flushes.size());
    EXPECT_EQ(small, std::string(mem.block.begin(), mem.block.end()));
    ASSERT_EQ(1u, mem.log.size());
    EXPECT_EQ(27019u, mem.log[0].error);
    EXPECT_NE(std::string::npos, mem.log[0].text.find("Bytes required, but only")) << mem.log[0].text;
    mem.maxSize = 1u << 20;
  }
  // Saving went on: the next change grows the same block.
  setLong("Grow/Small", 2);
  // The second save writes the whole registry, so it also carries the big value that was refused
  // before.
  ASSERT_TRUE(mem.waitFlushes(2));
  std::lock_guard<std::mutex> g(mem.lock);
  // One create and no remove show that the block was resized and not replaced.
  EXPECT_EQ(1, mem.creates);
  EXPECT_EQ(0, mem.removes);
  EXPECT_GE(mem.resizes, 1);
  EXPECT_NE(std::string::npos, mem.flushes.back().bytes.find(big));
}

TEST_F(SaverTest, NoMemoryAtAllEndsSaving) {
  {
    // Set before start(), so that the saver never sees usable memory. A total of 0 ends saving for
    // good, unlike a block that merely cannot grow.
    std::lock_guard<std::mutex> g(mem.lock);
    mem.maxSize = 0;
    mem.total = 0;
  }
  start();
  makeKeys("NoMem");
  setLong("NoMem/V", 1);
  std::unique_lock<std::mutex> g(mem.lock);
  EXPECT_TRUE(mem.changed.wait_for(g, milliseconds(10000), [&] {
    return !mem.trace.empty() && mem.trace.back() == "SysconfNVHandlerCyclic - failed";
  }));
  EXPECT_FALSE(mem.exists);
}

TEST_F(SaverTest, FailedImportAtStartLeavesTheBlockByteIdentical) {
  // The tree and n elements are not closed, so the import has to fail.
  std::string stored = "<tree><n ID=\"Half\"><d ID=\"A\" dt:dt=\"ui4\" NV=\"1\">1</d>";
  // Zero bytes after the XML, as in a block larger than its text; the comparison below covers them
  // too.
  stored += std::string(40, '\0');
  mem.put(stored);
  const char* failure = nullptr;
  EXPECT_EQ(KOREG_E_IMPORT, sysconfNvLoadRegistry(&failure));
  EXPECT_STREQ("persistent registry data destroyed", failure);
  std::lock_guard<std::mutex> g(mem.lock);
  EXPECT_TRUE(mem.exists);
  EXPECT_EQ(stored, std::string(mem.block.begin(), mem.block.end()));
  EXPECT_EQ(0, mem.removes);
  EXPECT_EQ(0, mem.references);
}

TEST_F(SaverTest, MissingBlockLoadsNothingWithoutError) {
  const char* failure = "unset";
  EXPECT_EQ(0, sysconfNvLoadRegistry(&failure));
  EXPECT_EQ(nullptr, failure);
}

TEST_F(SaverTest, DeleteMakesTheSavedValuesVolatileAndFreesTheBlock) {
  start();
  makeKeys("Del");
  setLong("Del/V", 4);
  ASSERT_TRUE(mem.waitFlushes(1));
  SysconfNvDelete();
  std::unique_lock<std::mutex> g(mem.lock);
  // The removal may happen in the saver after SysconfNvDelete has returned, so the test waits for
  // it.
  EXPECT_TRUE(mem.changed.wait_for(g, milliseconds(10000), [&] { return mem.removes == 1; }));
  g.unlock();
  // The value stays; only its NV flag is gone.
  EXPECT_EQ(4, KORegDirectGetLong("Del/V", 0));
  EXPECT_EQ(0u, KORegDirectGetFlags("Del/V", 99));
}

TEST_F(SaverTest, SuspendNestsAndTheLastResumeSaves) {
  start();
  makeKeys("Pause");
  SysconfNvSuspend();
  SysconfNvSuspend();
  setLong("Pause/V", 1);
  SysconfNvResume();
  // Longer than the quiet time: the first resume leaves one suspend in force, so nothing may be
  // saved.
  std::this_thread::sleep_for(milliseconds(600));
  EXPECT_EQ(0u, mem.flushCount());
  // The last resume saves what changed during the pause, with no further change needed.
  SysconfNvResume();
  ASSERT_TRUE(mem.waitFlushes(1));
  EXPECT_NE(std::string::npos, lastFlush().find("\"V\""));
}

TEST_F(SaverTest, ExitSavesOnceMore) {
  start();
  makeKeys("Last");
  setLong("Last/V", 9);
  // Called right after the change, before the quiet time can end. The flush is expected at once,
  // so the exit itself must have saved.
  SysconfNvExit();
  ASSERT_EQ(1u, mem.flushCount());
  EXPECT_NE(std::string::npos, lastFlush().find(">9</d>"));
}

TEST_F(SaverTest, ChangesBeforeStartUpHasFinishedAreDroppedAndExitDoesNotSave) {
  auto* state = static_cast<SysStateBlock*>(*GetRpsAnchorAddress(0));
  // Set before the saver starts, so that it finds start-up unfinished.
  state->bootPhase = 2;
  ASSERT_EQ(0, SysconfNvInit());
  makeKeys("Early");
  setLong("Early/V", 1);
  std::this_thread::sleep_for(milliseconds(400));
  SysconfNvExit();
  EXPECT_EQ(0u, mem.flushCount());
  std::lock_guard<std::mutex> g(mem.lock);
  EXPECT_FALSE(mem.exists);
  // The last trace line shows that the exit request arrived in the delay step.
  EXPECT_EQ("SysconfNVHandlerDelay - SYSCFG_EVENT_NV_EXIT received", mem.trace.back());
}

}  // namespace
}  // namespace persist
