/*
 * Checks the ring of event records, a control block plus a data section, by writing through
 * Logbook and comparing with what the layout rules demand. Fixed cases pin the boundaries: a
 * record as long as the ring, a gap at the end, and an end mark split across it. Random writes are
 * then compared step by step with Model, which keeps its own account of which bytes belong to
 * which record. The damage tests alter a sound ring and expect a refusal or a ring replaced by one
 * error record. The last tests cover clearing and the conversion to V100 entries.
 */
#include "diagnostics/eventlog/evlog_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "support/test_seed.h"

namespace {

constexpr uint32_t kRing = 4096;

// A logbook's sections on the heap, each exactly its size, so that a read
// past either one is caught by the address sanitizer.
struct Logbook {
  std::vector<uint8_t> data = std::vector<uint8_t>(kRing);
  EventLogControl control{};
  EvlogRing ring{};
  Logbook() {
    // The control block must hold the ring size before the ring is bound to it. The 60 is the time
    // zone that the clearing test expects to survive.
    evlogControlInit(&control, kRing, 60, 0);
    evlogRingBind(&ring, &control, data.data(), kRing);
  }
  // Writes a record of 92 + textLength + binaryLength bytes and checks the answer against expect.
  // With no text and 8 binary bytes it comes to a round 100, which the position tests rely on.
  uint32_t write(uint32_t textLength, uint32_t binaryLength = 0, uint16_t expect = EVLOG_OK) {
    EventLogRecord header{};
    header.Severity = 2;
    std::strcpy(header.TaskName, "tester");
    // textLength counts the closing zero, so the string is one shorter; length 0 passes a null
    // text instead.
    std::string text(textLength ? textLength - 1 : 0, 't');
    std::vector<uint8_t> binary(binaryLength, 0xB1);
    uint32_t id = 0;
    EXPECT_EQ(evlogWriteRecord(&ring, &header, binary.data(), binaryLength, textLength ? text.c_str() : nullptr,
                               textLength, &id, nullptr),
              expect);
    return id;
  }
  EventLogRecord at(uint32_t offset) {
    EventLogRecord header{};
    EXPECT_TRUE(evlogReadRecord(&ring, offset, &header)) << offset;
    return header;
  }
};

struct ModelRecord {
  uint32_t id, offset, length;
};

// An independent account of the ring: every byte remembers the record that
// wrote it last; a record is alive while all of its bytes are its own.
struct Model {
  uint32_t writeOffset = 0, lastId = 0, lastOffset = 0, endGap = 0, wrapped = 0;
  // 0 stands for a byte not written yet, which works because no record has the id 0.
  std::vector<uint32_t> owner = std::vector<uint32_t>(kRing, 0);
  std::vector<ModelRecord> all;

  void place(uint32_t total, uint32_t id) {
    uint32_t start = writeOffset;
    // A header is not split across the ring end. With less room than a header the rest is skipped
    // as a gap and the record starts at 0.
    if (kRing - writeOffset < EVLOG_HEADER_SIZE) {
      endGap = kRing - writeOffset;
      start = 0;
      wrapped = 1;
    } else if (start == 0 && lastId != 0) {
      wrapped = 1;
    }
    for (uint32_t i = 0; i < total; ++i) owner[(start + i) % kRing] = id;
    const uint32_t end = start + total;
    // A record that reaches the end leaves no gap. Ending exactly there is not a wrap yet.
    if (end >= kRing) {
      endGap = 0;
      if (end > kRing) wrapped = 1;
    } else if (wrapped && kRing - end < EVLOG_HEADER_SIZE) {
      endGap = kRing - end;
    }
    writeOffset = end % kRing;
    lastId = id;
    lastOffset = start;
    all.push_back({id, start, total});
  }
  // Records are kept in writing order, so the result runs from oldest to newest. One overwritten
  // byte is enough to drop a record.
  std::vector<ModelRecord> live() const {
    std::vector<ModelRecord> alive;
    for (const auto& r : all) {
      bool intact = true;
      for (uint32_t i = 0; i < r.length && intact; ++i) intact = owner[(r.offset + i) % kRing] == r.id;
      if (intact) alive.push_back(r);
    }
    return alive;
  }
};

TEST(EvlogFormat, FirstRecordIsOldestAndNewestWithIdOne) {
  Logbook book;
  ASSERT_EQ(book.write(6, 3), 1u);
  const EventLogRecord r = book.at(0);
  EXPECT_EQ(r.RecordId, 1u);
  EXPECT_EQ(r.BackOffset, 0u);
  // Header, payload of 6 text and 3 binary bytes, and the end mark of 4 make 101, which is also
  // the next write offset.
  EXPECT_EQ(r.TotalLength, 88u + 9 + 4);
  EXPECT_EQ(r.PayloadLength, 9u);
  EXPECT_STREQ(r.TaskName, "tester");
  EXPECT_EQ(book.control.FirstId, 1u);
  EXPECT_EQ(book.control.LastId, 1u);
  EXPECT_EQ(book.control.WriteOffset, 101u);
  EXPECT_EQ(evlogTextLength(&book.ring, 0), 6u);
  uint8_t payload[16] = {};
  // The text comes first in the payload, so skipping its 6 bytes leaves the 3 binary ones, and the
  // return value is the count copied, not the buffer size.
  EXPECT_EQ(evlogReadPayload(&book.ring, 0, 6, payload, sizeof payload), 3u);
  EXPECT_EQ(payload[0], 0xB1);
  EXPECT_EQ(evlogNextRecord(&book.ring, 0), EVLOG_NO_RECORD);
  EXPECT_EQ(evlogPrevRecord(&book.ring, 0), EVLOG_NO_RECORD);
}

TEST(EvlogFormat, RecordOfExactlyTheRingSizeReplacesEverything) {
  Logbook book;
  book.write(100);
  book.write(100);
  // The total is exactly 4096, so the write offset comes round to the record's own start.
  const uint32_t id = book.write(0, kRing - EVLOG_MIN_RECORD);
  EXPECT_EQ(book.control.FirstId, id);
  EXPECT_EQ(book.control.LastId, id);
  EXPECT_EQ(book.control.FirstOffset, book.control.LastOffset);
  EXPECT_EQ(book.control.WriteOffset, book.control.LastOffset);
  uint32_t offset;
  ASSERT_EQ(evlogFindRecord(&book.ring, id, &offset), EVLOG_OK);
  EXPECT_EQ(offset, book.control.LastOffset);
  // One byte more can never fit; it is refused before the ring changes, so the newest id stays.
  book.write(0, kRing - EVLOG_MIN_RECORD + 1, EVLOG_ERR_TOO_LARGE);
  EXPECT_EQ(book.control.LastId, id);
}

TEST(EvlogFormat, TooLittleRoomForAHeaderLeavesAnEndGapThatWalksSkip) {
  Logbook book;
  // 39 records of 100 bytes and one of 150 end at 4050: 46 bytes left.
  for (int i = 0; i < 39; ++i) book.write(0, 8);
  book.write(0, 58);
  ASSERT_EQ(book.control.WriteOffset, 4050u);
  const uint32_t before = book.control.LastOffset;
  const uint32_t id = book.write(0, 8);
  EXPECT_EQ(book.control.LastOffset, 0u);
  EXPECT_EQ(book.control.EndGap, 46u);
  EXPECT_EQ(book.control.Wrapped, 1u);
  // Backwards from offset 0 the walk must step over the 46 gap bytes to reach the record at 3900;
  // forwards it must skip them the same way.
  EXPECT_EQ(evlogPrevRecord(&book.ring, 0), before);
  EXPECT_EQ(evlogNextRecord(&book.ring, before), 0u);
  uint32_t offset;
  ASSERT_EQ(evlogFindRecord(&book.ring, id - 1, &offset), EVLOG_OK);
  EXPECT_EQ(offset, before);
}

TEST(EvlogFormat, RecordWhoseEndMarkIsSplitAcrossTheRingEndIsRead) {
  Logbook book;
  for (int i = 0; i < 40; ++i) book.write(0, 8);  // WriteOffset 4000
  const uint32_t wrapping = book.write(0, 6);      // 98 bytes: 2 bytes of the mark at the start
  EXPECT_EQ(book.control.WriteOffset, 2u);
  EXPECT_EQ(book.control.EndGap, 0u);
  uint32_t offset;
  ASSERT_EQ(evlogFindRecord(&book.ring, wrapping, &offset), EVLOG_OK);
  EXPECT_EQ(offset, 4000u);
  EXPECT_EQ(book.write(0, 8), wrapping + 1);
  // The back offset is the length of the record before: 98 back from 2 crosses the ring start and
  // lands on 4000.
  EXPECT_EQ(book.at(2).BackOffset, 98u);
  EXPECT_EQ(evlogPrevRecord(&book.ring, 2), 4000u);
  EXPECT_EQ(evlogNextRecord(&book.ring, 4000), 2u);
}

// Walks the ring both ways and checks that exactly the model's live records
// are visited, in order.
void expectWalks(Logbook& book, const std::vector<ModelRecord>& live) {
  std::vector<uint32_t> forward, backward;
  // The size limit stops the loop one step after the expected number, so links that run in a
  // circle fail the comparison instead of hanging the test.
  for (uint32_t at = book.control.FirstOffset; at != EVLOG_NO_RECORD && forward.size() <= live.size();
       at = evlogNextRecord(&book.ring, at))
    forward.push_back(at);
  for (uint32_t at = book.control.LastOffset; at != EVLOG_NO_RECORD && backward.size() <= live.size();
       at = evlogPrevRecord(&book.ring, at))
    backward.insert(backward.begin(), at);
  std::vector<uint32_t> expected;
  for (const auto& r : live) expected.push_back(r.offset);
  ASSERT_EQ(forward, expected);
  ASSERT_EQ(backward, expected);
}

// Runs 1000 random writes through the real ring and the model, and compares all control fields,
// both walks, the lookups and the size sum after each one.
void stress(uint32_t firstId, uint32_t seedDefault) {
  std::mt19937 rng(testsupport::testSeed(seedDefault));
  Logbook book;
  Model model;
  book.write(1);
  model.place(EVLOG_MIN_RECORD + 1, 1);
  // Renumber the only record so that the ids run across the wrap.
  uint32_t idField = firstId;
  // The record id sits 4 bytes into the record. The control block and the model are renumbered
  // with it, since all three have to agree before the next write.
  std::memcpy(book.data.data() + 4, &idField, 4);
  book.control.FirstId = book.control.LastId = firstId;
  model.all[0].id = firstId;
  std::fill(model.owner.begin(), model.owner.begin() + EVLOG_MIN_RECORD + 1, firstId);
  model.lastId = firstId;

  std::uniform_int_distribution<uint32_t> size(0, 700);
  for (int n = 0; n < 1000; ++n) {
    // A third of the records have no text; the others have 1 to 64 bytes with the closing zero.
    const uint32_t text = rng() % 3 == 0 ? 0 : 1 + size(rng) % 64;
    // About one write in fifty fills the ring exactly and so pushes out all the other records.
    const uint32_t binary = rng() % 50 == 0 ? kRing - EVLOG_MIN_RECORD - text : size(rng);
    const uint32_t id = book.write(text, binary);
    const uint32_t expectId = model.lastId == 0xFFFFFFFFu ? 1 : model.lastId + 1;
    ASSERT_EQ(id, expectId);
    model.place(EVLOG_MIN_RECORD + text + binary, id);
    const auto live = model.live();
    ASSERT_FALSE(live.empty());
    ASSERT_EQ(book.control.LastId, model.lastId) << n;
    ASSERT_EQ(book.control.LastOffset, model.lastOffset) << n;
    ASSERT_EQ(book.control.WriteOffset, model.writeOffset) << n;
    ASSERT_EQ(book.control.Wrapped, model.wrapped) << n;
    ASSERT_EQ(book.control.EndGap, model.endGap) << n;
    ASSERT_EQ(book.control.FirstId, live.front().id) << n;
    ASSERT_EQ(book.control.FirstOffset, live.front().offset) << n;
    ASSERT_EQ(book.control.DataSize, kRing);
    // A failed ASSERT inside the helper only leaves the helper, so the macro is needed to stop
    // here as well.
    ASSERT_NO_FATAL_FAILURE(expectWalks(book, live)) << n;
    for (const auto& r : live) {
      uint32_t offset;
      ASSERT_EQ(evlogFindRecord(&book.ring, r.id, &offset), EVLOG_OK);
      ASSERT_EQ(offset, r.offset) << "id " << r.id;
    }
    uint32_t offset;
    // An id just older than the oldest record is a normal miss: the answer is EVLOG_OK with no
    // offset, not damage.
    ASSERT_EQ(evlogFindRecord(&book.ring, evlogPrevId(live.front().id), &offset), EVLOG_OK);
    ASSERT_EQ(offset, EVLOG_NO_RECORD);
    uint32_t bytes;
    // 1000 is more than the ring can hold, as 4096 bytes take at most 44 records of 92, so the sum
    // covers all live ones.
    ASSERT_EQ(evlogRequiredSize(&book.ring, book.control.LastOffset, 1000, &bytes), EVLOG_OK);
    uint32_t expectBytes = 0;
    for (const auto& r : live) expectBytes += r.length;
    ASSERT_EQ(bytes, expectBytes);
  }
}

TEST(EvlogFormat, RandomWritesKeepTheControlBlockWalksAndFindsRight) { stress(1, 0x5EED0101u); }

// From 0xFFFFFF80 there are 128 ids up to 0xFFFFFFFF, so the numbering passes the wrap early in
// the run and goes on with 1.
TEST(EvlogFormat, RandomWritesAcrossTheIdWrap) { stress(0xFFFFFF80u, 0x5EED0102u); }

TEST(EvlogFormat, SaveOffsetIsDroppedOnlyWhenARecordRunsOverIt) {
  const struct {
    uint32_t writeOffset;
    // The record written is 98 bytes long. From 100 it covers 100 to 197, so 150 is dropped; from
    // 4000 it runs on to offset 1, so 1 is dropped and 2 stays. An offset equal to the record's
    // start is kept.
    int32_t save, expect;
  } cases[] = {{100, 150, -1}, {100, 300, 300}, {100, 100, 100}, {4000, 4050, -1}, {4000, 1, -1}, {4000, 2, 2}, {4000, 10, 10}};
  for (const auto& c : cases) {
    Logbook book;
    while (book.control.WriteOffset < c.writeOffset) book.write(0, 8);
    // The filling records are 100 bytes each, so the wanted offsets are hit exactly.
    ASSERT_EQ(book.control.WriteOffset, c.writeOffset);
    int32_t save = c.save;
    EventLogRecord header{};
    const uint8_t binary[6] = {};
    ASSERT_EQ(evlogWriteRecord(&book.ring, &header, binary, sizeof binary, nullptr, 0, nullptr, &save), EVLOG_OK);
    EXPECT_EQ(save, c.expect) << c.writeOffset << " " << c.save;
  }
}

// Damage done to a sound ring of a few records, and what every entry point
// must then do: refuse, without reading outside the sections.
TEST(EvlogFormat, DamagedRingsAreRefusedWithinBounds) {
  const struct {
    const char* what;
    void (*damage)(Logbook&);
    // Set when the fault shows in the control block itself. Then the calls only report it, whereas
    // a damaged record makes them replace the ring's contents.
    bool controlRefused;
    // False for the back offset, which does not show as damage but merely ends the backward walk.
    bool detected = true;
  } cases[] = {
      {"bad start magic of the newest", [](Logbook& b) { b.data[b.control.LastOffset] ^= 1; }, false},
      {"length past the ring end",
       [](Logbook& b) {
         const uint32_t big = 0x7FFFFFF0u;
         // The total length lies 12 bytes into the record, and the back offset 8 bytes in.
         std::memcpy(b.data.data() + b.control.LastOffset + 12, &big, 4);
       },
       false},
      {"length running off the ring",
       [](Logbook& b) {
         const uint32_t big = kRing + 1;
         std::memcpy(b.data.data() + b.control.FirstOffset + 12, &big, 4);
       },
       false},
      {"back offset past the ring",
       [](Logbook& b) {
         const uint32_t big = 0xFFFFFF00u;
         std::memcpy(b.data.data() + b.control.LastOffset + 8, &big, 4);
       },
       false, false},
      {"newest offset outside the ring", [](Logbook& b) { b.control.LastOffset = kRing - 10; }, true},
      {"oldest offset outside the ring", [](Logbook& b) { b.control.FirstOffset = 0xFFFFFFF0u; }, true},
      {"write offset outside the ring", [](Logbook& b) { b.control.WriteOffset = kRing; }, true},
      {"ring size bigger than the section", [](Logbook& b) { b.control.DataSize = 2 * kRing; }, true},
      {"end gap of a header", [](Logbook& b) { b.control.EndGap = 200; }, true},
      {"ids half empty", [](Logbook& b) { b.control.FirstId = 0; }, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Logbook book;
    for (int i = 0; i < 5; ++i) book.write(10, 20);
    c.damage(book);
    // Kept because the lookups below may replace the ring, and the later checks need the old
    // newest offset.
    const EventLogControl saved = book.control;
    uint32_t offset = 0, bytes = 0;
    if (c.controlRefused) {
      EXPECT_EQ(evlogCheckControl(&book.ring), EVLOG_ERR_DAMAGED);
      EXPECT_EQ(evlogFindRecord(&book.ring, 3, &offset), EVLOG_ERR_DAMAGED);
      EXPECT_EQ(offset, EVLOG_NO_RECORD);
      EXPECT_EQ(evlogRequiredSize(&book.ring, 0, 5, &bytes), EVLOG_ERR_DAMAGED);
      book.write(4, 0, EVLOG_ERR_DAMAGED);
      // A write into a refused ring must not touch the control block, not even in part.
      EXPECT_EQ(std::memcmp(&saved, &book.control, sizeof saved), 0) << "nothing written";
      continue;
    }
    // Every record position is visited; a damaged one ends the walk.
    for (uint32_t at = book.control.FirstOffset, n = 0; at != EVLOG_NO_RECORD && n < 10; ++n)
      at = evlogNextRecord(&book.ring, at);
    for (uint32_t at = book.control.LastOffset, n = 0; at != EVLOG_NO_RECORD && n < 10; ++n)
      at = evlogPrevRecord(&book.ring, at);
    // The first of these three calls to meet the damage clears the ring, and the others then see
    // only the error record. So the check below asks for one refusal among the three, not for all.
    const uint16_t oldest = evlogFindRecord(&book.ring, 1, &offset);
    const uint16_t newest = evlogFindRecord(&book.ring, 5, &offset);
    const uint16_t sized = evlogRequiredSize(&book.ring, saved.LastOffset, 5, &bytes);
    if (!c.detected) {
      // A link that leads out of the ring ends the walk there.
      EXPECT_EQ(evlogPrevRecord(&book.ring, saved.LastOffset), EVLOG_NO_RECORD);
      // With the link back unusable, the newest record is the only one that can be counted,
      // although five were asked for.
      EXPECT_EQ(bytes, book.at(saved.LastOffset).TotalLength);
      continue;
    }
    EXPECT_TRUE(oldest == EVLOG_ERR_DAMAGED || newest == EVLOG_ERR_DAMAGED || sized == EVLOG_ERR_DAMAGED);
    // The damaged ring was replaced by the one error record.
    EXPECT_EQ(book.control.FirstId, book.control.LastId);
    const EventLogRecord error = book.at(book.control.LastOffset);
    EXPECT_EQ(error.Code, EVLOG_CODE_CORRUPT);
    EXPECT_EQ(error.Severity, 3u);
    std::vector<char> text(error.PayloadLength);
    evlogReadPayload(&book.ring, book.control.LastOffset, 0, text.data(), uint32_t(text.size()));
    // Only the beginning is compared, because the part in brackets names the operation that met
    // the damage.
    EXPECT_EQ(std::string(text.data()).rfind("corrupted log data (", 0), 0u);
  }
}

TEST(EvlogFormat, FindAfterDamageClearsWithTheFindText) {
  Logbook book;
  for (int i = 0; i < 5; ++i) book.write(10, 20);
  // All five records are 122 bytes long, so twice that length is the start of the third.
  book.data[book.at(book.control.LastOffset).TotalLength * 2] = 0;  // start magic of record 3
  uint32_t offset;
  EXPECT_EQ(evlogFindRecord(&book.ring, 4, &offset), EVLOG_OK);  // reached from the newest
  EXPECT_EQ(evlogFindRecord(&book.ring, 3, &offset), EVLOG_ERR_DAMAGED);
  EXPECT_EQ(offset, EVLOG_NO_RECORD);
  char text[64] = {};
  // One byte is held back, so the zeroed array still ends the text.
  evlogReadPayload(&book.ring, book.control.LastOffset, 0, text, sizeof text - 1);
  EXPECT_STREQ(text, "corrupted log data (find record)");
  // Numbering starts again with the error record, whose id is 1 and not 6.
  EXPECT_EQ(book.control.LastId, 1u);
}

TEST(EvlogFormat, RecordsWithoutAnEndMarkOrWithWrongLengthsAreNotRecords) {
  Logbook book;
  book.write(10, 20);
  EXPECT_TRUE(evlogReadRecord(&book.ring, 0, nullptr));
  const uint32_t total = book.at(0).TotalLength;
  // The last byte belongs to the end mark; the second flip restores it, so the next check fails
  // for its own reason.
  book.data[total - 1] ^= 0xFF;
  EXPECT_FALSE(evlogReadRecord(&book.ring, 0, nullptr));
  book.data[total - 1] ^= 0xFF;
  const uint32_t payload = 1;
  // The payload length lies 16 bytes in. With 1 instead of 30 it no longer adds up to the total of
  // 122.
  std::memcpy(book.data.data() + 16, &payload, 4);
  EXPECT_FALSE(evlogReadRecord(&book.ring, 0, nullptr));
  // 87 bytes are left from here, one fewer than a header.
  EXPECT_FALSE(evlogReadRecord(&book.ring, kRing - 87, nullptr));
  EXPECT_FALSE(evlogReadRecord(&book.ring, 0xFFFFFFFFu, nullptr));
  EXPECT_EQ(evlogTextLength(&book.ring, 0), 0u);
}

// Clearing empties the data and the record fields but keeps what describes the logbook, so the
// next write starts at offset 0 with id 1.
TEST(EvlogFormat, ClearKeepsSizeVersionTimeZoneAndAttributes) {
  Logbook book;
  book.control.Attributes = 3;
  for (int i = 0; i < 5; ++i) book.write(10, 20);
  evlogClearData(&book.ring);
  EXPECT_EQ(book.control.DataSize, kRing);
  EXPECT_EQ(book.control.Version, EVLOG_VERSION);
  EXPECT_EQ(book.control.TimeZone, 60);
  EXPECT_EQ(book.control.Attributes, 3);
  EXPECT_EQ(book.control.LastId, 0u);
  EXPECT_EQ(book.control.FirstId, 0u);
  EXPECT_EQ(book.control.WriteOffset, 0u);
  EXPECT_EQ(book.data, std::vector<uint8_t>(kRing, 0));
  EXPECT_EQ(book.write(1), 1u);
}

TEST(EvlogFormat, V100FormOfLegacyAndEventIdRecords) {
  EventLogRecord legacy{};
  legacy.TotalLength = 120;
  legacy.Severity = 7;
  legacy.EventId = 5;
  legacy.OriginRecordId = 9;
  legacy.Seconds = 1000;
  EXPECT_EQ(evlogCreateV100Entry(&legacy, 3600), EVLOG_OK);
  // The length drops by 4, the size of the end mark. Severity 7 is limited to 4, and the 3600
  // passed in is added to the seconds.
  EXPECT_EQ(legacy.TotalLength, 116u);
  EXPECT_EQ(legacy.Severity, 4u);
  EXPECT_EQ(legacy.EventId, 0u);
  EXPECT_EQ(legacy.OriginRecordId, 0u);
  EXPECT_EQ(legacy.Seconds, 4600u);

  EventLogRecord modern{};
  // The flag marks a record that carries an event id, which has no V100 form. The header is
  // rewritten as an error entry without payload, so 88 bytes remain of the 200, and the caller is
  // told by EVLOG_ERR_DAMAGED.
  modern.Flags = EVLOG_FLAG_EVENT_ID | (EVLOG_KIND_BLOB << EVLOG_FLAG_KIND_SHIFT);
  modern.TotalLength = 200;
  modern.PayloadLength = 108;
  std::strcpy(modern.TaskName, "a task with a long name");
  EXPECT_EQ(evlogCreateV100Entry(&modern, 0), EVLOG_ERR_DAMAGED);
  EXPECT_EQ(modern.Code, EVLOG_CODE_NOT_V100);
  EXPECT_EQ(modern.TotalLength, 88u);
  EXPECT_EQ(modern.PayloadLength, 0u);
  EXPECT_EQ(modern.Severity, 3u);
  EXPECT_STREQ(modern.TaskName, "EventLogSystem");
  EXPECT_EQ(modern.Flags & EVLOG_FLAG_EVENT_ID, 0u);
}

}  // namespace
