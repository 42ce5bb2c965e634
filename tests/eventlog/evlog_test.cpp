// Logbooks over the module store and the NV block layer with the
// in-memory NV device.
#include <cstring>
#include <string>
#include <vector>

#include "eventlog/evlog_check.h"
#include "eventlog/evlog_image.h"
#include "eventlog/evlog_nv.h"
#include "evlog_store_fixture.h"
#include "startup/module/mo_image.h"
#include "startup/module/vlm_create.h"

namespace {

using EventLogTest = EvlogStoreTest;

// A plain-memory ring with `count` records of `textLength`-byte texts.
struct Ring {
  EventLogControl control{};
  std::vector<uint8_t> data;
  // Points into control and data of this same object, so a Ring must not be copied or moved: the
  // copy's view would still refer to the original.
  EvlogRing view{};
  explicit Ring(uint32_t size) : data(size) {
    evlogControlInit(&control, size, 0, 0);
    evlogRingBind(&view, &control, data.data(), size);
  }
  // Appends a text record without binary data and returns its id. The length passed includes the
  // terminating zero. No creation record precedes these, so the first id is 1.
  uint32_t write(const std::string& text) {
    EventLogRecord h{};
    h.Severity = 1;
    uint32_t id = 0;
    EXPECT_EQ(0, evlogWriteRecord(&view, &h, nullptr, 0, text.c_str(), uint32_t(text.size()) + 1, &id, nullptr));
    return id;
  }
};

TEST(EvlogCheck, AHalfWrittenRecordIsCutBackToTheLastCompleteOne) {
  Ring r(4096);
  for (int i = 0; i < 3; ++i) r.write("complete " + std::to_string(i));
  // The state after three complete records, which the check has to arrive at again once the fourth
  // is damaged.
  EventLogControl before = r.control;
  r.write("half written");
  // The copy caught the writer after its bytes but before the start magic.
  uint32_t zero = 0;
  // LastOffset already names the fourth record, so clearing four bytes there wipes its start magic
  // and leaves the rest of its bytes in place.
  std::memcpy(r.data.data() + r.control.LastOffset, &zero, 4);
  // The check corrects the control block it is given. This copy still names record 4 as the
  // newest, and the check has to take it back to 3.
  EventLogControl checked = r.control;
  ASSERT_TRUE(evlogCheckRing(&checked, r.data.data()));
  EXPECT_EQ(3u, checked.LastId);
  EXPECT_EQ(before.LastOffset, checked.LastOffset);
  EXPECT_EQ(before.WriteOffset, checked.WriteOffset);
  EXPECT_EQ(1u, checked.FirstId);
  EXPECT_EQ(0u, checked.Wrapped);
}

TEST(EvlogCheck, AWrappedRingKeepsItsOldestRecordBehindTheNewest) {
  Ring r(4096);
  // The texts alone come to 60 * 81 = 4860 bytes, more than the ring's 4096, so it is sure to wrap
  // and overwrite its oldest records.
  for (int i = 0; i < 60; ++i) r.write(std::string(80, char('a' + i % 26)));
  ASSERT_EQ(1u, r.control.Wrapped);
  EventLogControl expected = r.control;
  EventLogControl checked = r.control;
  // With these cleared, the ids and the write offset expected below have to be recovered from the
  // records in the ring.
  checked.LastId = checked.FirstId = checked.WriteOffset = 0;
  ASSERT_TRUE(evlogCheckRing(&checked, r.data.data()));
  EXPECT_EQ(expected.LastId, checked.LastId);
  EXPECT_EQ(expected.FirstId, checked.FirstId);
  EXPECT_EQ(expected.FirstOffset, checked.FirstOffset);
  EXPECT_EQ(expected.WriteOffset, checked.WriteOffset);
}

// A ring without a single record yields false, not a control block describing an empty ring, so a
// caller has to treat false as nothing found.
TEST(EvlogCheck, AnEmptyRingFailsTheCheck) {
  Ring r(4096);
  EventLogControl c = r.control;
  EXPECT_FALSE(evlogCheckRing(&c, r.data.data()));
}

// The old ring holds 40 * 193 = 7720 bytes and so has not wrapped. The small one has room for 4096
// / 193 = 21 records (4053 bytes), so ids 1 to 21 survive and the newer 22 to 40 are dropped.
TEST(EvlogRebuild, ShrinkingKeepsTheOldestRecordsThatFit) {
  Ring old(8192);
  for (int i = 0; i < 40; ++i) old.write(std::string(100, 'x'));  // 193 bytes each
  ASSERT_EQ(0u, old.control.Wrapped);
  Ring small(4096);
  ASSERT_EQ(0, evlogRebuildRing(&small.control, small.data.data(), 4096, &old.control, old.data.data()));
  EXPECT_EQ(1u, small.control.FirstId);
  EXPECT_EQ(4096u / 193u, small.control.LastId);
  EXPECT_EQ(0, evlogCheckControl(&small.view));
  uint32_t offset = 0;
  // Looks the last id up in the ring itself, so that the control block does not merely name a
  // record that was not copied.
  ASSERT_EQ(0, evlogFindRecord(&small.view, small.control.LastId, &offset));
  EXPECT_NE(EVLOG_NO_RECORD, offset);
}

// 50 records of 193 bytes are 9650 bytes, so the 4096-byte ring has lost its oldest ones before
// the rebuild. The survivors keep their ids, but are laid out from offset 0 in the bigger ring.
TEST(EvlogRebuild, GrowingAWrappedRingKeepsAllRecordsInOrder) {
  Ring old(4096);
  for (int i = 0; i < 50; ++i) old.write(std::string(100, 'y'));
  ASSERT_EQ(1u, old.control.Wrapped);
  Ring big(16384);
  ASSERT_EQ(0, evlogRebuildRing(&big.control, big.data.data(), 16384, &old.control, old.data.data()));
  EXPECT_EQ(old.control.FirstId, big.control.FirstId);
  EXPECT_EQ(old.control.LastId, big.control.LastId);
  EXPECT_EQ(0u, big.control.FirstOffset);
}

// createSaveModule returns the number of segments to write: one for the whole module, two for a
// stretch of the ring plus the control block, none when nothing has changed.
TEST_F(EventLogTest, TheFlushCopiesOnlyTheChangedRingBytesAndTheControlBlock) {
  EventLogHandle h = 0;
  ASSERT_EQ(0, eventLogCreate("$logone", 4096, 0, &h));
  // The test plays the flush handler itself: the real one would take the
  // dirty mark between the steps below.
  NvApiExit();
  EventLogState& s = state(h);
  NvFlushSegment seg[4] = {};
  s.dirty = true;
  // An offset of -1 means that no earlier save can be built on, so the whole image has to go out.
  s.saveOffset = -1;
  ASSERT_EQ(1, createSaveModule(&s, seg));
  EXPECT_EQ(s.imageLength, seg[0].length);
  // The whole image has just been taken up to this offset, so the next save must start exactly
  // here and end at the new write offset.
  uint32_t before = s.ring.control->WriteOffset;
  ASSERT_EQ(0, KoLogWrite(h, 1, 42, nullptr, 0, "second record"));
  s.dirty = true;
  ASSERT_EQ(2, createSaveModule(&s, seg));
  // Segment offsets count from the start of the module image, not of the ring, so both addresses
  // are converted before comparing.
  uint32_t ringOffset = uint32_t(s.ring.data - static_cast<uint8_t*>(s.image));
  uint32_t controlOffset = uint32_t(reinterpret_cast<uint8_t*>(s.ring.control) - static_cast<uint8_t*>(s.image));
  EXPECT_EQ(ringOffset + before, seg[0].objectOffset);
  EXPECT_EQ(s.ring.control->WriteOffset - before, seg[0].length);
  EXPECT_EQ(controlOffset, seg[1].objectOffset);
  EXPECT_EQ(44u, seg[1].length);
  s.dirty = false;
  EXPECT_EQ(0, createSaveModule(&s, seg));
}

// Neither write has a logbook to go to yet. Once the system logbook is loaded, the one for id 5 is
// redirected into it, while the one for id 1, the user logbook's, is held back.
TEST_F(EventLogTest, WritesBeforeAnyLogbookAreQueuedAndRedirected) {
  ASSERT_EQ(0, KoLogWrite(5, 2, 777, nullptr, 0, "to five"));
  ASSERT_EQ(0, KoLogWrite(1, 1, 778, nullptr, 0, "to user"));
  KORegHandle root = 0, key = 0;
  ASSERT_EQ(0, KORegCreateKey(KOREG_ROOT, "KOLOGGER", 0, &root, nullptr));
  ASSERT_EQ(0, KORegCreateKey(root, "KOLOGSYS", 0, &key, nullptr));
  uint32_t size = 8192;
  ASSERT_EQ(0, KORegSetValue(key, "LogDataLen", 0, KOREG_TYPE_LONG, &size, 4));
  ASSERT_EQ(0, eventLogLoad(0));
  EventLogHandle sys = eventLogHandleGet("$kologsys");
  ASSERT_NE(0u, sys);
  uint32_t last = 0, code = 0, sev = 0;
  ASSERT_EQ(0, eventLogCurrentRecordIdGet(sys, &last));
  ASSERT_EQ(2u, last);  // "base log module created" and the redirected write
  EXPECT_EQ(0, eventLogRead(sys, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &code, &sev, nullptr));
  EXPECT_EQ(777u, code);
  EXPECT_EQ(2u, sev);
  EXPECT_EQ(0u, eventLogIdToHandle(1));  // the user logbook waits in the queue
}

// The queue takes 1024 entries. Of the 1100 writes, codes 1000 to 2023 are kept and the last 76
// are dropped, yet each of these still returns 0, so a writer does not learn of the loss.
TEST_F(EventLogTest, TheQueueBeforeAnyLogbookKeepsItsEarliestEntriesOnly) {
  // A runtime whose logbooks never come up must not grow without end.
  for (uint32_t i = 0; i < 1100; ++i) ASSERT_EQ(0, KoLogWrite(0, 1, 1000 + i, nullptr, 0, "early"));
  KORegHandle root = 0, key = 0;
  ASSERT_EQ(0, KORegCreateKey(KOREG_ROOT, "KOLOGGER", 0, &root, nullptr));
  ASSERT_EQ(0, KORegCreateKey(root, "KOLOGSYS", 0, &key, nullptr));
  // Large enough for all 1025 records at up to 255 bytes each, so the ring does not wrap and
  // record 2 is still there to be read.
  uint32_t size = 256 * 1024;
  ASSERT_EQ(0, KORegSetValue(key, "LogDataLen", 0, KOREG_TYPE_LONG, &size, 4));
  ASSERT_EQ(0, eventLogLoad(0));
  EventLogHandle sys = eventLogHandleGet("$kologsys");
  ASSERT_NE(0u, sys);
  uint32_t last = 0, code = 0;
  ASSERT_EQ(0, eventLogCurrentRecordIdGet(sys, &last));
  // "base log module created" and the first 1024 queued writes.
  ASSERT_EQ(1025u, last);
  EXPECT_EQ(0, eventLogRead(sys, 2, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &code, nullptr, nullptr));
  EXPECT_EQ(1000u, code);
  // Record 1025 is the 1024th queued write, and its code is 1000 + 1023 = 2023.
  EXPECT_EQ(0, eventLogRead(sys, last, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &code, nullptr, nullptr));
  EXPECT_EQ(2023u, code);
}

TEST_F(EventLogTest, EveryLogbookModuleCarriesItsOwnName) {
  // The long name must be where every module reader looks for it; the
  // logbooks are found again by that name after a restart.
  EventLogHandle a = 0, b = 0;
  // One logbook is created with the "::" prefix and one without. Both modules must carry the bare
  // name, and the lookups below use the other form each time.
  ASSERT_EQ(0, eventLogCreate("::$first", 4096, 0, &a));
  ASSERT_EQ(0, eventLogCreate("$second", 4096, 2, &b));
  char name[64] = {};
  ASSERT_NE(nullptr, MO_get_name(state(a).image, MO_NAME_BARE, name, sizeof name));
  EXPECT_STREQ("$first", name);
  ASSERT_NE(nullptr, MO_get_name(state(b).image, MO_NAME_BARE, name, sizeof name));
  EXPECT_STREQ("$second", name);
  EXPECT_EQ(a, eventLogHandleGet("$first"));
  EXPECT_EQ(b, eventLogHandleGet("::$second"));
  EventLogHandle again = 0;
  // A name already in use is refused, and the prefix makes no difference: this logbook was created
  // as "::$first".
  EXPECT_EQ(31246, eventLogCreate("$first", 4096, 0, &again));
}

// A logbook module in user flash as a transfer or an older runtime may
// have left it: the parts of a logbook, with the control block given.
void* storeLogbookModule(const char* name, const EventLogControl& control, uint32_t ringSize) {
  // The parts are built for ringSize, then section 1, the control block, is replaced by the
  // caller's. That is what lets a test store a ring and a control block that disagree.
  EvlogModuleParts parts;
  EXPECT_TRUE(evlogModuleParts(ringSize, &parts));
  parts.sections[1] = {&control, sizeof control};
  void* image = nullptr;
  EXPECT_EQ(0, VlmCreateModule(name, nullptr, parts.header, parts.sections, VLM_MEM_USERROM,
                               MO_CREATE_NO_DEPENDENCY, &image));
  return image;
}

// One bad module makes the load return an error, but does not keep the good one from opening.
TEST_F(EventLogTest, ALogbookModuleWhoseRingDoesNotMatchItsControlBlockFailsTheLoad) {
  EventLogControl good{};
  evlogControlInit(&good, 4096, 0, 0);
  good.Version = 0x1010;
  EventLogControl bad = good;
  bad.DataSize = 8192;  // the ring section holds 4096
  void* goodImage = storeLogbookModule("$good", good, 4096);
  storeLogbookModule("$bad", bad, 4096);
  EXPECT_EQ(31242, eventLogLoad(NV_MEM_USERROM));
  EventLogHandle h = eventLogHandleGet("$good");
  ASSERT_NE(0u, h);
  // The same address shows that the logbook was opened on the stored module itself and not rebuilt
  // into a new one.
  EXPECT_EQ(goodImage, state(h).image);
  EXPECT_EQ(0u, eventLogHandleGet("$bad"));
  // Opened at boot: the version is the present one again.
  EXPECT_EQ(0x1020u, state(h).ring.control->Version);
  ASSERT_EQ(0, KoLogWrite(h, 1, 42, nullptr, 0, "after the load"));
  // The id is 1 because a loaded logbook gets no creation record, unlike one made by
  // eventLogCreate.
  EXPECT_EQ(42u, readRecord(h, 1).code);
}

TEST_F(EventLogTest, LegacyErrorRecordGoldenBytes) {
  EventLogHandle h = 0;
  ASSERT_EQ(0, eventLogCreate("$kologsys", 4096, 3, &h));
  // The ER functions take no handle, so the logbook must be registered as predefined logbook 0
  // before they are called.
  evlogSetPredefined(0, h);
  ASSERT_EQ(0, ER_write_string(0x1234, 0xA1B2C3D4, 2, 0x426F6F74, "text"));
  const uint8_t* rec = nullptr;
  ASSERT_EQ(0, ER_read(0, &rec));
  // The first two arguments are stored with the high byte first: 0x1234 in bytes 0 and 1,
  // 0xA1B2C3D4 in bytes 2 to 5.
  const uint8_t expectHead[] = {0x12, 0x34, 0xA1, 0xB2, 0xC3, 0xD4};
  EXPECT_EQ(0, std::memcmp(expectHead, rec, 6));
  EXPECT_EQ(2, rec[15]);
  // The fourth argument becomes a text prefix, one character per byte from the high end: 0x42 0x6F
  // 0x6F 0x74 is "Boot", followed by a colon and the string.
  EXPECT_STREQ("Boot:text", reinterpret_cast<const char*>(rec + 16));
  EXPECT_EQ(3062, ER_read(81, &rec));
}

}  // namespace
