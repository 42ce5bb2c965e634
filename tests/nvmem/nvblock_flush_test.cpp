// Writing RAM copies back: at once, by "NvFlushHandler", and at shutdown.
#include "nvblock_fixture.h"

namespace {

using Bytes = fakenv::Bytes;

// Counts by object name, so writes to other blocks on the same device do not disturb the result.
size_t writesOf(const std::vector<fakenv::Write>& all, const std::string& name) {
  return std::count_if(all.begin(), all.end(), [&](const fakenv::Write& w) { return w.object == name; });
}

TEST_F(NvBlockTest, FlushSyncWritesTheWholeBlockThroughTheDevice) {
  auto* data = static_cast<uint8_t*>(alloc("sync", NV_MEM_REMMEM, 6));
  memcpy(data, "remanE", 6);
  ASSERT_EQ(0, NvFlushSync(data));
  auto w = writes("REMMEM");
  ASSERT_EQ(1u, w.size());
  EXPECT_EQ("sync", w[0].object);
  EXPECT_EQ(0u, w[0].offset);
  EXPECT_EQ(Bytes({'r', 'e', 'm', 'a', 'n', 'E'}), w[0].bytes);
  // A null pointer is accepted as nothing to do, while an address that belongs to no block, here a
  // local variable, is refused by both flush calls.
  EXPECT_EQ(0, NvFlushSync(nullptr));
  int other;
  EXPECT_EQ(NV_E_UNKNOWN_DATA, NvFlushSync(&other));
  EXPECT_EQ(NV_E_UNKNOWN_DATA, NvFlushAsync(&other));
}

TEST_F(NvBlockTest, FlushSyncReportsAFailedWrite) {
  void* data = alloc("bad", NV_MEM_REMMEM, 4);
  device("REMMEM").failWrites.insert("bad");
  EXPECT_EQ(NV_E_FLUSH_WRITE, NvFlushSync(data));
}

TEST_F(NvBlockTest, FlushAsyncIsWrittenByTheFlushHandler) {
  auto* data = static_cast<uint8_t*>(alloc("async", NV_MEM_REMMEM, 4));
  // This block is never marked, so a write to it would show the handler flushing more than it was
  // asked to.
  alloc("unmarked", NV_MEM_REMMEM, 4);
  memcpy(data, "ABCD", 4);
  ASSERT_EQ(0, NvFlushAsync(data));
  ASSERT_TRUE(eventually([] { return hasObject("REMMEM", "async") && object("REMMEM", "async") == Bytes({'A', 'B', 'C', 'D'}); }));
  EXPECT_EQ(0u, writesOf(writes("REMMEM"), "unmarked"));
}

TEST_F(NvBlockTest, PendingPassWritesMarkedBlocksOnce) {
  NvApiExit();  // the pass runs here, not in the handler
  void* a = alloc("a", NV_MEM_REMMEM, 4);
  alloc("b", NV_MEM_REMMEM, 4);
  ASSERT_NE(nullptr, NvCreate("nocopy", NV_MEM_REMMEM, 4, NV_LOAD));
  // Two marks before a pass lead to one write, and the second pass finds the mark gone. That
  // leaves one write for "a" and none for "b".
  ASSERT_EQ(0, NvFlushAsync(a));
  ASSERT_EQ(0, NvFlushAsync(a));
  ASSERT_EQ(0, NvFlushAllPending(NV_FLUSH_PENDING));
  ASSERT_EQ(0, NvFlushAllPending(NV_FLUSH_PENDING));
  auto w = writes("REMMEM");
  EXPECT_EQ(1u, writesOf(w, "a"));
  EXPECT_EQ(0u, writesOf(w, "b"));
  // This mode ignores the marks: "a" goes from one write to two and "b" from none to one. The
  // block made by NvCreate alone is still not written.
  ASSERT_EQ(0, NvFlushAllPending(NV_FLUSH_ALL));
  w = writes("REMMEM");
  EXPECT_EQ(2u, writesOf(w, "a"));
  EXPECT_EQ(1u, writesOf(w, "b"));
  EXPECT_EQ(0u, writesOf(w, "nocopy"));
}

TEST_F(NvBlockTest, AFailedPendingWriteIsLoggedAndWrittenByTheNextPass) {
  NvApiExit();
  void* data = alloc("flaky", NV_MEM_REMMEM, 4);
  device("REMMEM").failWrites.insert("flaky");
  ASSERT_EQ(0, NvFlushAsync(data));
  EXPECT_EQ(NV_E_FLUSH_WRITE, NvFlushAllPending(NV_FLUSH_PENDING));
  EXPECT_TRUE(logged(NV_E_FLUSH_WRITE, "flaky"));
  // The block is not marked again. The failed write has to leave its mark in place, and the next
  // pass writes the bytes as they are then, "OKAY".
  device("REMMEM").failWrites.clear();
  memcpy(data, "OKAY", 4);
  ASSERT_EQ(0, NvFlushAllPending(NV_FLUSH_PENDING));
  EXPECT_EQ(Bytes({'O', 'K', 'A', 'Y'}), object("REMMEM", "flaky"));
}

bool badChecksum(void*) { return false; }

// The hook rejects every image. The pending pass logs the block and skips it but still returns 0,
// whereas NvFlushSync writes the same bytes in spite of the checksum.
TEST_F(NvBlockTest, AModuleImageWithAWrongChecksumIsNotWrittenByThePendingPass) {
  NvApiExit();
  NvBlockHooks hooks{};
  hooks.imageChecksumOk = badChecksum;
  NvSetBlockHooks(&hooks);
  auto* data = static_cast<uint8_t*>(alloc("mod.br", NV_MEM_USERROM, 8));
  data[0] = 0x2B;
  data[1] = 0x97;
  ASSERT_EQ(0, NvFlushAsync(data));
  ASSERT_EQ(0, NvFlushAllPending(NV_FLUSH_PENDING));
  EXPECT_EQ(0u, writesOf(writes("USERROM"), "mod.br"));
  EXPECT_TRUE(logged(NV_E_MODULE_CHECKSUM, "mod.br"));
  ASSERT_EQ(0, NvFlushSync(data));
  EXPECT_EQ(1u, writesOf(writes("USERROM"), "mod.br"));
}

std::vector<int> exitOrder;
void exitOne(void*) { exitOrder.push_back(1); }
void exitTwo(void*) { exitOrder.push_back(2); }

// No block is marked here, so the shutdown pass must write copies without a mark. USERROM keeps
// its two zero bytes although the copy holds "o1". The exit functions run in the order of
// registration during NvApiExit, and the later pass does not run them again.
TEST_F(NvBlockTest, ShutdownWritesEveryCopyButTheReadOnlyTypes) {
  auto* rem = static_cast<uint8_t*>(alloc("rem", NV_MEM_REMMEM, 2));
  auto* reg = static_cast<uint8_t*>(alloc("reg", NV_MEM_REGMEM, 2));
  auto* rom = static_cast<uint8_t*>(alloc("rom", NV_MEM_USERROM, 2));
  ASSERT_TRUE(NvRegisterMemTypeDevice(exitOne, nullptr));
  ASSERT_TRUE(NvRegisterMemTypeDevice(exitTwo, nullptr));
  memcpy(rem, "r1", 2);
  memcpy(reg, "g1", 2);
  memcpy(rom, "o1", 2);

  NvApiExit();
  EXPECT_EQ((std::vector<int>{1, 2}), exitOrder);
  ASSERT_EQ(0, NvFlushAllPending(NV_FLUSH_SHUTDOWN));
  EXPECT_EQ(Bytes({'r', '1'}), object("REMMEM", "rem"));
  EXPECT_EQ(Bytes({'g', '1'}), object("REGMEM", "reg"));
  EXPECT_EQ(Bytes(2, 0), object("USERROM", "rom"));
  EXPECT_EQ((std::vector<int>{1, 2}), exitOrder);
}

TEST_F(NvBlockTest, AfterTheHandlerEndedMarkedBlocksWaitForTheShutdownPass) {
  NvApiExit();
  auto* data = static_cast<uint8_t*>(alloc("late", NV_MEM_REMMEM, 2));
  memcpy(data, "zz", 2);
  // Marking still succeeds without a handler; it just causes no write until a pass is run by hand.
  ASSERT_EQ(0, NvFlushAsync(data));
  EXPECT_EQ(0u, writesOf(writes("REMMEM"), "late"));
  ASSERT_EQ(0, NvFlushAllPending(NV_FLUSH_SHUTDOWN));
  EXPECT_EQ(Bytes({'z', 'z'}), object("REMMEM", "late"));
}

// The counters are atomic because the flush callback runs in another task while the test polls
// them. A non-negative answer is the number of segments filled in.
struct Logbook {
  uint8_t* data;
  std::atomic<int> calls{0};
  std::atomic<int> finishes{0};
  int answer = 2;
};

// Called with a segment array to ask what to write, and with null once the writing is finished.
// The two segments cover bytes 0 to 1 and 6 to 7, so "ab....gh" yields writes of "ab" and "gh" and
// the dots are left out.
int32_t logbookSegments(void* user, NvFlushSegment* segments) {
  auto* l = static_cast<Logbook*>(user);
  if (!segments) {
    ++l->finishes;
    return 0;
  }
  ++l->calls;
  if (l->answer < 0) return l->answer;
  uint32_t base = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(l->data));
  segments[0] = {base, 0, 0, 2};
  segments[1] = {base, 6, 6, 2};
  return l->answer;
}

TEST_F(NvBlockTest, AFlushCallbackWritesItsSegmentsInOneTransaction) {
  auto* data = static_cast<uint8_t*>(alloc("log", NV_MEM_REMMEM, 8));
  memcpy(data, "ab....gh", 8);
  Logbook book{data};
  ASSERT_TRUE(NvAddFlushCallback(nullptr, data, logbookSegments, &book));
  NvIterateBlocks(data);
  // Waits for the finish call, not the first call, because the writes are checked right after it.
  ASSERT_TRUE(eventually([&] { return book.finishes.load() == 1; }));
  auto w = writes("REMMEM");
  ASSERT_EQ(2u, w.size());
  EXPECT_EQ(0u, w[0].offset);
  EXPECT_EQ(Bytes({'a', 'b'}), w[0].bytes);
  EXPECT_EQ(6u, w[1].offset);
  EXPECT_EQ(Bytes({'g', 'h'}), w[1].bytes);
  EXPECT_EQ(1, device("REMMEM").transactionsStarted);
  EXPECT_EQ(1, device("REMMEM").transactionsFinished);
  // The pending pass leaves a callback block to its owner.
  ASSERT_EQ(0, NvFlushAsync(data));
  NvApiExit();
  EXPECT_EQ(2u, writes("REMMEM").size());
}

TEST_F(NvBlockTest, AFlushCallbackThatAnswersNegativeIsCalledNoMore) {
  auto* data = static_cast<uint8_t*>(alloc("gone", NV_MEM_REMMEM, 8));
  Logbook book{data};
  book.answer = -1;
  ASSERT_TRUE(NvAddFlushCallback(nullptr, data, logbookSegments, &book));
  NvIterateBlocks(data);
  ASSERT_TRUE(eventually([&] { return book.calls.load() == 1; }));
  // A second request and the exit event both give the callback another chance to run, yet the
  // count has to stay at 1.
  NvIterateBlocks(data);
  NvApiExit();  // the exit event serves callbacks once more
  EXPECT_EQ(1, book.calls.load());
  EXPECT_EQ(0, book.finishes.load());
  EXPECT_TRUE(writes("REMMEM").empty());
}

}  // namespace
