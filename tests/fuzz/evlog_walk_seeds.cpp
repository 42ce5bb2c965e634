// Writes the seed corpus of evlog_walk_fuzz: rings of 4096 bytes filled by
// the logger's own record writer, each stopped in a state that a walk must
// handle (an end gap, a record or its end mark split at the ring end, ids
// running over 0xFFFFFFFF, one record filling the ring), stored in the
// fuzz target's input form: the 44-byte control block, then the ring.
//
//   evlog_walk_seeds DIR
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/eventlog/evlog_format.h"

namespace {

constexpr uint32_t kSize = EVLOG_MIN_RING_SIZE;

struct Ring {
  EventLogControl control{};
  std::vector<uint8_t> data = std::vector<uint8_t>(kSize);
  EvlogRing view{};
  Ring() {
    evlogControlInit(&control, kSize, 60, 0);
    evlogRingBind(&view, &control, data.data(), kSize);
  }
  Ring(const Ring&) = delete;

  void write(uint32_t textLength, uint32_t binaryLength = 0, uint32_t kind = EVLOG_KIND_TEXT) {
    EventLogRecord header{};
    header.Severity = 2;
    header.Code = 26054;
    header.Flags = kind << EVLOG_FLAG_KIND_SHIFT;
    header.Seconds = 1700000000u + control.LastId;
    std::strncpy(header.TaskName, "TC#1", sizeof header.TaskName);
    std::string text(textLength ? textLength - 1 : 0, 't');
    std::vector<uint8_t> binary(binaryLength);
    for (uint32_t i = 0; i < binaryLength; ++i) binary[i] = uint8_t(i == binaryLength - 1 ? 0xFF : 0x40 + i % 3);
    evlogWriteRecord(&view, &header, binary.data(), binaryLength, text.c_str(), textLength, nullptr, nullptr);
  }

  EventLogRecord newest() const {
    EventLogRecord r{};
    evlogReadRecord(&view, control.LastOffset, &r);
    return r;
  }

  // The ids of every record from the oldest on, renumbered to start at
  // `first` (and to run on across the wrap of the id space).
  void renumber(uint32_t first) {
    std::vector<uint32_t> offsets;
    for (uint32_t at = control.FirstOffset; at != EVLOG_NO_RECORD && offsets.size() <= kSize / EVLOG_MIN_RECORD;
         at = evlogNextRecord(&view, at))
      offsets.push_back(at);
    uint32_t id = first;
    for (uint32_t at : offsets) {
      std::memcpy(data.data() + at + 4, &id, 4);
      control.LastId = id;
      id = evlogNextId(id);
    }
    control.FirstId = first;
  }
};

// A seed must be a sound ring: its walk from the oldest record reaches the
// newest one, and finding the newest by id lands on it.
bool sound(Ring& ring) {
  if (evlogCheckControl(&ring.view) != EVLOG_OK) return false;
  if (ring.control.LastId == 0) return true;
  uint32_t at = ring.control.FirstOffset, steps = 0;
  for (EventLogRecord r; evlogReadRecord(&ring.view, at, &r) && steps <= kSize / EVLOG_MIN_RECORD; ++steps) {
    if (r.RecordId == ring.control.LastId) {
      uint32_t found = EVLOG_NO_RECORD;
      return evlogFindRecord(&ring.view, r.RecordId, &found) == EVLOG_OK && found == at;
    }
    at = evlogNextRecord(&ring.view, at);
  }
  return false;
}

bool save(const std::string& dir, const char* name, Ring& ring) {
  if (!sound(ring)) {
    std::fprintf(stderr, "evlog_walk_seeds: %s is no sound ring\n", name);
    return false;
  }
  const std::string path = dir + "/" + name;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(&ring.control, sizeof ring.control, 1, f) == 1 &&
            std::fwrite(ring.data.data(), 1, ring.data.size(), f) == ring.data.size();
  return std::fclose(f) == 0 && ok;
}

// Writes records of one text length until `done` holds of the ring; tries
// the lengths in turn until one gets there within a few wraps.
template <typename Done>
bool until(Ring& ring, Done done) {
  for (uint32_t length = 1; length < 400; ++length) {
    evlogClearData(&ring.view);
    for (int n = 0; n < 200; ++n) {
      ring.write(length);
      if (ring.control.Wrapped && done(ring)) return true;
    }
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: evlog_walk_seeds DIR\n");
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = true;
  {
    Ring r;
    ok = save(dir, "empty", r) && ok;
  }
  {
    Ring r;
    r.write(20);
    r.write(0, 12, EVLOG_KIND_BLOB);
    r.write(33, 7, EVLOG_KIND_TEXT_BINARY);
    ok = save(dir, "three-records", r) && ok;
  }
  {
    Ring r;
    ok = until(r, [](const Ring& g) { return g.control.EndGap != 0; }) && save(dir, "wrapped-end-gap", r) && ok;
  }
  {
    // The newest record's end mark straddles the ring end.
    Ring r;
    ok = until(r,
               [](const Ring& g) {
                 const uint64_t end = uint64_t(g.control.LastOffset) + g.newest().TotalLength;
                 return end > kSize && end - EVLOG_END_MARK_SIZE < kSize;
               }) &&
         save(dir, "wrapped-split-end-mark", r) && ok;
  }
  {
    // The newest record's payload continues at the ring start.
    Ring r;
    ok = until(r,
               [](const Ring& g) {
                 const uint64_t end = uint64_t(g.control.LastOffset) + g.newest().TotalLength;
                 return end - EVLOG_END_MARK_SIZE > kSize;
               }) &&
         save(dir, "wrapped-split-payload", r) && ok;
  }
  {
    Ring r;
    for (int n = 0; n < 30; ++n) r.write(uint32_t(n * 11 % 150));
    r.renumber(0xFFFFFFF0u);
    ok = save(dir, "ids-across-the-wrap", r) && ok;
  }
  {
    Ring r;
    r.write(5);
    r.write(kSize - EVLOG_MIN_RECORD);
    ok = save(dir, "one-record-fills-the-ring", r) && ok;
  }
  {
    Ring r;
    for (int n = 0; n < 100; ++n) r.write(0);
    ok = save(dir, "many-empty-records", r) && ok;
  }
  if (!ok) std::fprintf(stderr, "evlog_walk_seeds: a seed could not be made or written in %s\n", dir.c_str());
  return ok ? 0 : 1;
}
