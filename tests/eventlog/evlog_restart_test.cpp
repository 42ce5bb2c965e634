// Logbooks across a restart: one child process writes and flushes, a second
// one starts on the NV data the first left behind and reads every record.
// Each child boots as the runtime does: kernel, registry, device manager,
// NV layer, module store, the NV memory loaded into the store, the
// logbooks opened from it and the modules installed. The parent stays free
// of threads so that it may fork.
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/eventlog/evlog_format.h"
#include "evlog_store_fixture.h"
#include "support/time_record.h"

namespace {

constexpr int kSysEntries = 25;
constexpr int kUsrEntries = 40;  // enough to run the 4096-byte ring over
constexpr uint32_t kEventId = 0x80420007u;
constexpr uint32_t kEventBinary = 0xC0FFEE11u;

std::string sysText(int i) { return "sys entry " + std::to_string(i); }
std::string usrText(int i) { return "user entry " + std::to_string(i) + std::string(90, '.'); }

// What the first run saw of a logbook, to be found again after the restart.
struct Range {
  uint32_t firstId;
  uint32_t lastId;
};

void putU32(std::vector<uint8_t>& out, uint32_t v) {
  const auto* p = reinterpret_cast<const uint8_t*>(&v);
  out.insert(out.end(), p, p + 4);
}
void putBytes(std::vector<uint8_t>& out, const void* data, size_t n) {
  putU32(out, static_cast<uint32_t>(n));
  const auto* p = static_cast<const uint8_t*>(data);
  out.insert(out.end(), p, p + n);
}

struct Reader {
  const std::vector<uint8_t>& in;
  size_t at = 0;
  uint32_t u32() {
    uint32_t v = 0;
    std::memcpy(&v, in.data() + at, 4);
    at += 4;
    return v;
  }
  std::vector<uint8_t> bytes() {
    uint32_t n = u32();
    std::vector<uint8_t> b(in.begin() + static_cast<long>(at), in.begin() + static_cast<long>(at + n));
    at += n;
    return b;
  }
};

constexpr int64_t kStart = 1700000000;

class EventLogRestartTest : public EvlogStoreTest {
 protected:
  // The layers come up in the children, not here.
  void SetUp() override {}

  void bootLayers() {
    NvBlockTest::SetUp();
    startLogger();
    configure({{"KOLOGSYS", 8192, 0}, {"KOLOGUSR", 4096, 1}});
    ASSERT_EQ(0, boot(NV_MEM_SYSROM));
    startUp();
  }

  static Range rangeOf(EventLogHandle h) {
    EventLogState* s = evlogStateOf(h);
    return {s->ring.control->FirstId, s->ring.control->LastId};
  }

  // The first run: writes, waits until the NV device holds exactly what is
  // in memory, and hands the device's objects and the ranges back.
  void firstRun(int fd) {
    testsupport::ScopedTimeRecord clock;
    clock.setUnixTime(kStart);
    bootLayers();
    EventLogHandle sys = eventLogHandleGet("$kologsys");
    EventLogHandle usr = eventLogHandleGet("$kologusr");
    ASSERT_NE(0u, sys);
    ASSERT_NE(0u, usr);
    for (int i = 0; i < kSysEntries; ++i) ASSERT_EQ(0, KoLogWrite(0, 1, 1000 + i, nullptr, 0, sysText(i).c_str()));
    // In two halves with a flush between, so that the second half runs over
    // the ring end but not over the saved offset: the flush then writes
    // the two pieces of the ring and the control block, not the module.
    // The user logbook's flush task may take an earlier write's wake-up
    // after the clock has passed the interval and put its next flush off by
    // another interval, so the flush between the halves is asked for here
    // (the interval itself is the flush task's test).
    for (int i = 0; i < kUsrEntries; ++i) {
      if (i == kUsrEntries / 2) {
        clock.setUnixTime(kStart + 61);
        ASSERT_EQ(0, KoLogWrite(1, 2, 2000 + i, nullptr, 0, usrText(i).c_str()));
        evlogFlush(usr, 0);
        ASSERT_TRUE(eventually([&] { return flushedToDevice(usr); }));
        continue;
      }
      ASSERT_EQ(0, KoLogWrite(1, 2, 2000 + i, nullptr, 0, usrText(i).c_str()));
    }
    uint32_t eventRecord = 0, when[2] = {1700000000u, 250u};
    ASSERT_EQ(0, eventLogWrite(sys, kEventId, 0, when, EVLOG_KIND_BLOB, 4, &kEventBinary, "Writer", &eventRecord));
    ASSERT_EQ(1u, evlogStateOf(usr)->ring.control->Wrapped);
    ASSERT_TRUE(eventually([&] { return flushedToDevice(sys); }));
    // The user logbook's last writes wait for its interval; the shutdown
    // flushes them.
    EXPECT_FALSE(flushedToDevice(usr));
    eventLogClose();
    ASSERT_TRUE(eventually([&] { return flushedToDevice(sys) && flushedToDevice(usr); }));
    std::vector<uint8_t> out;
    for (EventLogHandle h : {sys, usr}) {
      Range r = rangeOf(h);
      putU32(out, r.firstId);
      putU32(out, r.lastId);
      std::string block = blockName(h);
      putBytes(out, block.data(), block.size());
    }
    std::lock_guard g(fakenv::lock);
    for (const auto& [device, d] : fakenv::devices)
      for (const std::string& object : d.order) {
        putBytes(out, device.data(), device.size());
        putBytes(out, object.data(), object.size());
        const auto& bytes = d.objects.at(object);
        putBytes(out, bytes.data(), bytes.size());
      }
    ASSERT_EQ(static_cast<ssize_t>(out.size()), write(fd, out.data(), out.size()));
  }

  static uint32_t codeOf(EventLogHandle h, uint32_t id, std::string* text) {
    uint32_t code = 0;
    char buffer[256] = {};
    uint32_t length = 0;
    uint16_t st = eventLogRead(h, id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &code,
                               nullptr, nullptr);
    EXPECT_TRUE(st == 0 || st == 31258) << "record " << id << " status " << st;
    EXPECT_EQ(0, eventLogBinaryDataRead(h, id, sizeof buffer - 1, buffer, &length));
    *text = buffer;
    return code;
  }

  // The second run: the same NV data, the logbooks opened again.
  void secondRun(Range sysRange, Range usrRange, const std::string& sysBlock, const std::string& usrBlock) {
    bootLayers();
    EventLogHandle sys = eventLogHandleGet("$kologsys");
    EventLogHandle usr = eventLogHandleGet("$kologusr");
    ASSERT_NE(0u, sys);
    ASSERT_NE(0u, usr);
    EXPECT_EQ(sys, eventLogIdToHandle(0));
    EXPECT_EQ(usr, eventLogIdToHandle(1));
    // Out of the store: the same NV blocks, modules installed and attached.
    EXPECT_EQ(sysBlock, blockName(sys));
    EXPECT_EQ(usrBlock, blockName(usr));
    EXPECT_EQ(moFindByName("$kologsys"), state(sys).moHandle);
    EXPECT_EQ(moFindByName("$kologusr"), state(usr).moHandle);
    EXPECT_NE(nullptr, state(sys).moHandle);
    // Kept, not created again: the first run's ids are still the newest.
    Range sysNow = rangeOf(sys), usrNow = rangeOf(usr);
    EXPECT_EQ(sysRange.firstId, sysNow.firstId);
    EXPECT_EQ(sysRange.lastId, sysNow.lastId);
    EXPECT_EQ(usrRange.firstId, usrNow.firstId);
    EXPECT_EQ(usrRange.lastId, usrNow.lastId);

    std::string text;
    uint32_t eventId = 0, seconds = 0, nanoseconds = 0, binary = 0, length = 0;
    ASSERT_EQ(0, eventLogRead(sys, sysNow.lastId, &eventId, nullptr, &seconds, &nanoseconds, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(kEventId, eventId);
    EXPECT_EQ(1700000000u, seconds);
    EXPECT_EQ(250u, nanoseconds);
    ASSERT_EQ(0, eventLogBinaryDataRead(sys, sysNow.lastId, 4, &binary, &length));
    EXPECT_EQ(kEventBinary, binary);
    // Before the event record: every legacy entry of the first run, in order.
    for (int i = kSysEntries - 1; i >= 0; --i) {
      uint32_t id = sysNow.lastId - static_cast<uint32_t>(kSysEntries - i);
      EXPECT_EQ(uint32_t(1000 + i), codeOf(sys, id, &text));
      EXPECT_EQ(sysText(i), text);
    }
    // The wrapped ring: every record from the oldest to the newest is the
    // first run's, ending with its last entry.
    int expected = kUsrEntries - 1;
    for (uint32_t id = usrNow.lastId;; id = evlogPrevId(id), --expected) {
      ASSERT_GE(expected, 0);
      EXPECT_EQ(uint32_t(2000 + expected), codeOf(usr, id, &text));
      EXPECT_EQ(usrText(expected), text);
      if (id == usrNow.firstId) break;
    }
    EXPECT_GT(kUsrEntries - 1 - expected, 10);
  }
};

template <typename Body>
int inChild(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  return status;
}

TEST_F(EventLogRestartTest, FlushedLogbooksAreFoundWithEveryRecordAfterARestart) {
  int fds[2];
  ASSERT_EQ(0, pipe(fds));
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    firstRun(fds[1]);
    _exit(testing::Test::HasFailure() ? 1 : 0);
  }
  close(fds[1]);
  std::vector<uint8_t> data;
  uint8_t chunk[65536];
  for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) data.insert(data.end(), chunk, chunk + n);
  close(fds[0]);
  int status = -1;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "first run failed: " << status;
  ASSERT_GE(data.size(), 16u);

  // The NV device as the first run left it; the second child inherits it.
  Reader in{data};
  Range sysRange{in.u32(), in.u32()};
  std::vector<uint8_t> sysBlock = in.bytes();
  Range usrRange{in.u32(), in.u32()};
  std::vector<uint8_t> usrBlock = in.bytes();
  while (in.at < data.size()) {
    std::vector<uint8_t> device = in.bytes(), object = in.bytes();
    NvBlockTest::device(std::string(device.begin(), device.end())).put(std::string(object.begin(), object.end()), in.bytes());
  }
  // Each logbook is a module file of the store, under the store's name.
  const std::string sysName(sysBlock.begin(), sysBlock.end()), usrName(usrBlock.begin(), usrBlock.end());
  EXPECT_EQ(0u, sysName.rfind("L2_", 0));
  EXPECT_EQ(0u, usrName.rfind("L2_", 0));
  EXPECT_NE(sysName, usrName);
  ASSERT_TRUE(hasObject("SYSROM", sysName));
  ASSERT_TRUE(hasObject("SYSROM", usrName));
  EXPECT_FALSE(hasObject("SYSROM", "$kologsys"));
  status = inChild([&] { secondRun(sysRange, usrRange, sysName, usrName); });
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "second run failed: " << status;
}

}  // namespace
