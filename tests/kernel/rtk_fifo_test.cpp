/*
 * Tests two kinds of FIFO: one that carries a stream of bytes, with timeouts, overwriting and an
 * attached state, and a plain one that carries entries of fixed size and never waits.
 * Single-threaded behaviour of the byte FIFO is written as a table of steps that one loop carries
 * out and checks. The remaining tests start tasks that share a struct with the test body; the
 * tasks report through atomic counters, which the test polls with a time limit before it looks at
 * the results. Names and idents belong to the whole kernel, so each test deletes what it created.
 */
#include "kernel/rtk_fifo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "host/host_clock.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_plainfifo.h"
#include "kernel/rtk_task.h"
#include "support/test_seed.h"

namespace {

class RtkFifo : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RtkKernelInit(); }
};

enum class Op { Write, Read, Info, Clear, Attach, Release };

// One operation on the FIFO and its expected answer. The helpers below fill in the fields, since
// data and length mean different things for different operations.
struct Step {
  Op op;
  std::string data;  // bytes written, or bytes a read must give
  uint32_t length;   // Read: bytes asked (0: data.size()); Info: free bytes
  uint32_t timeoutUs;
  RtkStatus expected;
};

// A named FIFO with its size, its overwrite setting and the steps to run on it in order; each step
// starts from the state the previous one left.
struct FifoCase {
  const char* name;
  uint32_t size;
  uint32_t overwrite;
  std::vector<Step> steps;
};

Step write(std::string data, RtkStatus expected = RTK_OK, uint32_t timeoutUs = 0) {
  return {Op::Write, std::move(data), 0, timeoutUs, expected};
}
Step read(std::string expectedData, uint32_t timeoutUs = 0) {
  return {Op::Read, std::move(expectedData), 0, timeoutUs, RTK_OK};
}
// There are no expected bytes to take the length from, so a failing read has to state it.
Step readFails(uint32_t length, RtkStatus expected, uint32_t timeoutUs = 0) {
  return {Op::Read, "", length, timeoutUs, expected};
}
// Only the free bytes are given; the loop derives the used bytes from the size of the case.
Step info(uint32_t freeBytes) { return {Op::Info, "", freeBytes, 0, RTK_OK}; }
Step clear() { return {Op::Clear, "", 0, 0, RTK_OK}; }
Step attach() { return {Op::Attach, "", 0, 0, RTK_OK}; }
Step release(RtkStatus expected = RTK_OK) { return {Op::Release, "", 0, 0, expected}; }

// In the overwrite case, 6 + 6 bytes go into 10, so the two oldest, "ab", are dropped. In the wrap
// case, "ef" remains after the first read, and five more bytes make 7 of 8 used, with the new
// bytes running past the end of the buffer. While attached, an operation that would have to wait
// answers RTK_E_FIFO_ATTACHED at once, but with timeout 0 it gives the ordinary failure.
TEST_F(RtkFifo, EdgeCases) {
  const std::string eleven = "0123456789A";
  const FifoCase cases[] = {
      {"full without waiting", 10, 0, {write("abcdef"), write("ghijkl", RTK_E_FIFO_WRITE), info(4)}},
      {"overwrite keeps the newest bytes",
       10,
       1,
       {write("abcdef"), write("ghijkl"), info(0), read("cdefghijkl"), info(10)}},
      {"overwrite larger than the rest", 10, 1, {write("abcdef"), write("0123456789"), read("0123456789")}},
      {"more than the FIFO holds", 10, 1, {write(eleven, RTK_E_FIFO_WRITE), readFails(11, RTK_E_FIFO_READ), info(10)}},
      {"exactly full", 10, 0, {write("0123456789"), info(0), write("x", RTK_E_FIFO_WRITE), read("0123456789")}},
      {"empty without waiting", 10, 0, {readFails(4, RTK_E_FIFO_READ), info(10)}},
      {"empty read times out", 10, 0, {readFails(4, RTK_E_TIMEOUT, 2000)}},
      {"full write times out and writes nothing",
       10,
       0,
       {write("abcdef"), write("ghijkl", RTK_E_TIMEOUT, 2000), info(4), read("abcdef")}},
      {"partial data is not taken", 10, 0, {write("abc"), readFails(4, RTK_E_FIFO_READ), info(7), read("abc")}},
      {"wrap around the end",
       8,
       0,
       {write("abcdef"), read("abcd"), write("ghijk"), info(1), read("efghijk"), info(8), write("lmnopqrs"),
        read("lmnopqrs")}},
      {"bytes, not messages", 10, 0, {write("ab"), write("cd"), read("abc"), read("d")}},
      {"clear drops everything", 10, 0, {write("abc"), clear(), info(10), readFails(1, RTK_E_FIFO_READ), write("z"),
                                         read("z")}},
      {"release without attach", 10, 0, {release(RTK_E_FIFO_NOT_ATTACHED)}},
      {"attached operations never wait",
       10,
       0,
       {attach(), readFails(4, RTK_E_FIFO_ATTACHED, 2000), readFails(4, RTK_E_FIFO_ATTACHED, RTK_WAIT_FOREVER),
        readFails(4, RTK_E_FIFO_READ, 0), write("0123456789"), write("x", RTK_E_FIFO_ATTACHED, 2000),
        read("0123456789"), release(), release(RTK_E_FIFO_NOT_ATTACHED)}},
      {"attaching twice takes one release", 10, 0, {attach(), attach(), release(), release(RTK_E_FIFO_NOT_ATTACHED)}},
      {"wait allowed again after release", 10, 0, {attach(), release(), readFails(1, RTK_E_TIMEOUT, 2000)}},
  };
  for (const FifoCase& c : cases) {
    SCOPED_TRACE(c.name);
    RtkIdent id = 0;
    // Every case gets a fresh FIFO, so no bytes or attachment carry over from the case before.
    ASSERT_EQ(RtkCreateFifo(c.name, c.size, c.overwrite, &id), RTK_OK);
    int index = 0;
    for (const Step& s : c.steps) {
      SCOPED_TRACE("step " + std::to_string(index++));
      // Taken before every step, but used only for those that must time out.
      uint64_t t0 = hostMonotonicNs();
      switch (s.op) {
        case Op::Write:
          EXPECT_EQ(RtkWriteFifo(id, s.data.data(), static_cast<uint32_t>(s.data.size()), s.timeoutUs), s.expected);
          break;
        case Op::Read: {
          uint32_t length = s.length ? s.length : static_cast<uint32_t>(s.data.size());
          // The filler occurs in no expected data, so bytes that a read left unwritten show up in
          // the comparison.
          std::string got(length, '\x7F');
          EXPECT_EQ(RtkReadFifo(id, got.data(), length, s.timeoutUs), s.expected);
          // After a failed read the content of the buffer is not checked, only the status.
          if (s.expected == RTK_OK) {
            EXPECT_EQ(got, s.data);
          }
          break;
        }
        case Op::Info: {
          uint32_t freeBytes = 0, used = 0;
          EXPECT_EQ(RtkGetFifoInfo(id, &freeBytes, &used), RTK_OK);
          EXPECT_EQ(freeBytes, s.length);
          EXPECT_EQ(used, c.size - s.length);
          break;
        }
        case Op::Clear: EXPECT_EQ(RtkClearFifo(id), RTK_OK); break;
        case Op::Attach: EXPECT_EQ(RtkAttachFifo(id), RTK_OK); break;
        case Op::Release: EXPECT_EQ(RtkReleaseFifo(id), s.expected); break;
      }
      if (s.expected == RTK_E_TIMEOUT) {
        // Every timeout step in the table waits 2000 microseconds, which is 2000000 ns. Only the
        // lower bound is checked, because a busy machine may wake the task much later.
        EXPECT_GE(hostMonotonicNs() - t0, 2000000u);
      }
    }
    EXPECT_EQ(RtkDeleteFifo(id), RTK_OK);
  }
}

TEST_F(RtkFifo, BadArgumentsAnswerCodes) {
  RtkIdent id = 0;
  EXPECT_EQ(RtkCreateFifo("f", 0, 0, &id), RTK_E_FIFO_CREATE);
  EXPECT_EQ(RtkCreateFifo("f", 10, 0, nullptr), RTK_E_FIFO_CREATE);
  ASSERT_EQ(RtkCreateFifo("f", 10, 0, &id), RTK_OK);
  RtkIdent dup = 0;
  // Both kinds of FIFO share one set of names, so the plain one below is refused as well.
  EXPECT_EQ(RtkCreateFifo("f", 10, 0, &dup), RTK_E_NAME_IN_USE);
  EXPECT_EQ(RtkCreatePlainFifo("f", 4, 4, &dup), RTK_E_NAME_IN_USE);
  char buffer[4];
  EXPECT_EQ(RtkWriteFifo(id, nullptr, 1, 0), RTK_E_FIFO_WRITE);
  EXPECT_EQ(RtkReadFifo(id, nullptr, 1, 0), RTK_E_FIFO_READ);
  // Either output may be null when the caller does not want it.
  EXPECT_EQ(RtkGetFifoInfo(id, nullptr, nullptr), RTK_OK);
  EXPECT_EQ(RtkDeleteFifo(id), RTK_OK);
  // A deleted ident is reported as unknown, whereas an ident of the other FIFO kind gives
  // RTK_E_WRONG_TYPE further down.
  EXPECT_EQ(RtkWriteFifo(id, buffer, 1, 0), RTK_E_IDENT_UNKNOWN);
  EXPECT_EQ(RtkReadFifo(id, buffer, 1, 0), RTK_E_IDENT_UNKNOWN);
  EXPECT_EQ(RtkDeleteFifo(id), RTK_E_IDENT_UNKNOWN);
  RtkIdent plain = 0;
  ASSERT_EQ(RtkCreatePlainFifo("p", 4, 1, &plain), RTK_OK);
  EXPECT_EQ(RtkWriteFifo(plain, buffer, 1, 0), RTK_E_WRONG_TYPE);
  EXPECT_EQ(RtkAttachFifo(plain), RTK_E_WRONG_TYPE);
  EXPECT_EQ(RtkDeletePlainFifo(plain), RTK_OK);
}

// Producer and consumer tasks move a seeded byte stream through a small
// FIFO in records of varying length; every byte must arrive in order.
struct Transfer {
  RtkIdent fifo = 0;
  std::vector<uint8_t> source;
  std::vector<uint8_t> sink;
  // Both tasks walk this same list. As writes are all or nothing, a FIFO that is not empty holds
  // the reader's next record in full, so writer and reader can't end up blocked on each other.
  std::vector<uint32_t> chunks;
  std::atomic<int> finished{0};
  // Keeps the status of a failed call from either task; a later failure replaces an earlier one.
  std::atomic<RtkStatus> failure{RTK_OK};
};

// Writes the source record by record. The position advances even after a failure, so later records
// keep their place in the stream.
void produce(void* p) {
  auto* t = static_cast<Transfer*>(p);
  size_t at = 0;
  for (uint32_t n : t->chunks) {
    RtkStatus s = RtkWriteFifo(t->fifo, t->source.data() + at, n, RTK_WAIT_FOREVER);
    if (s != RTK_OK) t->failure = s;
    at += n;
  }
  // Counted last, so that the test sees 2 only when both tasks have stopped using the buffers.
  t->finished++;
}

// Mirror of produce: it reads records of the same lengths into the sink, which must then equal the
// source.
void consume(void* p) {
  auto* t = static_cast<Transfer*>(p);
  size_t at = 0;
  for (uint32_t n : t->chunks) {
    RtkStatus s = RtkReadFifo(t->fifo, t->sink.data() + at, n, RTK_WAIT_FOREVER);
    if (s != RTK_OK) t->failure = s;
    at += n;
  }
  t->finished++;
}

TEST_F(RtkFifo, ProducerAndConsumerTasksTransferEveryByte) {
  Transfer t;
  uint32_t seed = testsupport::testSeed(0x5EED1104);
  // A xorshift generator started at 0 would give nothing but zeros, so the lowest bit is forced
  // on.
  uint32_t x = seed | 1;
  auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
  };
  size_t total = 0;
  while (total < 200000) {
    // Lengths run from 1 to 64, so the total ends between 200000 and 200063.
    uint32_t n = 1 + next() % 64;
    t.chunks.push_back(n);
    total += n;
  }
  t.source.resize(total);
  for (uint8_t& b : t.source) b = static_cast<uint8_t>(next());
  t.sink.assign(total, 0);
  // The size must be at least 64, the longest record, or a write could never fit. As 97 is no
  // multiple of the record lengths, the wrap falls at ever different places within a record.
  ASSERT_EQ(RtkCreateFifo("transfer", 97, 0, &t.fifo), RTK_OK);
  RtkIdent producer = 0, consumer = 0;
  ASSERT_EQ(RtkCreateTask("producer", 100, 65536, 0, 0, produce, &t, &producer), RTK_OK);
  ASSERT_EQ(RtkCreateTask("consumer", 100, 65536, 0, 0, consume, &t, &consumer), RTK_OK);
  uint64_t t0 = hostMonotonicNs();
  while (t.finished < 2 && hostMonotonicNs() - t0 < 20000000000ull) hostSleepUs(1000);
  ASSERT_EQ(t.finished, 2);
  EXPECT_EQ(t.failure, RTK_OK);
  // Compared as a plain condition so that a mismatch prints the seed for a rerun and not 200000
  // bytes.
  EXPECT_TRUE(t.sink == t.source) << "seed " << seed;
  EXPECT_EQ(RtkDeleteTask(producer), RTK_OK);
  EXPECT_EQ(RtkDeleteTask(consumer), RTK_OK);
  EXPECT_EQ(RtkDeleteFifo(t.fifo), RTK_OK);
}

struct Readers {
  RtkIdent fifo = 0;
  std::atomic<int> waiting{0};
  std::atomic<int> done{0};
};

// Announces itself before the read, so the counter says that the task is about to wait, not that
// it already does.
void readOneRecord(void* p) {
  auto* r = static_cast<Readers*>(p);
  char record[4];
  r->waiting++;
  if (RtkReadFifo(r->fifo, record, 4, 3000000) == RTK_OK) r->done++;
}

TEST_F(RtkFifo, OneWriteSatisfyingTwoWaitingReadersWakesBoth) {
  Readers r;
  ASSERT_EQ(RtkCreateFifo("twoReaders", 16, 0, &r.fifo), RTK_OK);
  RtkIdent a = 0, b = 0;
  ASSERT_EQ(RtkCreateTask("readerA", 100, 65536, 0, 0, readOneRecord, &r, &a), RTK_OK);
  ASSERT_EQ(RtkCreateTask("readerB", 100, 65536, 0, 0, readOneRecord, &r, &b), RTK_OK);
  while (r.waiting < 2) hostSleepUs(1000);
  // Gives both readers time to get from the counter into the blocking read; without it the write
  // might come first and no wake-up would be tested.
  hostSleepUs(20000);
  // Eight bytes are two records of four, so this one write has to wake both readers.
  ASSERT_EQ(RtkWriteFifo(r.fifo, "abcdefgh", 8, 0), RTK_OK);
  // The limit of 2 seconds is shorter than the readers' timeout of 3 seconds, so a reader that
  // misses the wake-up and returns only at its timeout is not counted in time.
  uint64_t t0 = hostMonotonicNs();
  while (r.done < 2 && hostMonotonicNs() - t0 < 2000000000ull) hostSleepUs(1000);
  EXPECT_EQ(r.done, 2);
  RtkDeleteTask(a);
  RtkDeleteTask(b);
  EXPECT_EQ(RtkDeleteFifo(r.fifo), RTK_OK);
}

struct LateWriter {
  RtkIdent fifo = 0;
};

// The short sleep lets the test reach its read first, so that the read normally has to wait for
// these four bytes.
void writeSoon(void* p) {
  RtkSleepTaskUsec(1000);
  RtkWriteFifo(static_cast<LateWriter*>(p)->fifo, "wxyz", 4, 0);
}

TEST_F(RtkFifo, AWriteWithinTheTimeoutLetsAWaitingReadSucceed) {
  LateWriter w;
  ASSERT_EQ(RtkCreateFifo("late", 10, 0, &w.fifo), RTK_OK);
  RtkIdent writer = 0;
  ASSERT_EQ(RtkCreateTask("lateWriter", 100, 65536, 0, 0, writeSoon, &w, &writer), RTK_OK);
  char got[4] = {};
  // Generous limit: the writer may be scheduled late on a loaded machine.
  EXPECT_EQ(RtkReadFifo(w.fifo, got, 4, 2000000), RTK_OK);
  EXPECT_EQ(std::memcmp(got, "wxyz", 4), 0);
  EXPECT_EQ(RtkDeleteTask(writer), RTK_OK);
  EXPECT_EQ(RtkDeleteFifo(w.fifo), RTK_OK);
}

// Four slots take 1 to 4 and refuse 5. Once 1 has been read, 5 fits into the freed slot, and the
// rest comes out as 2, 3, 4, 5, across the end of the buffer.
TEST_F(RtkFifo, PlainFifoHoldsItsEntriesInOrder) {
  RtkIdent id = 0;
  EXPECT_EQ(RtkCreatePlainFifo("plain", 0, 4, &id), RTK_E_FIFO_CREATE);
  EXPECT_EQ(RtkCreatePlainFifo("plain", 4, 0, &id), RTK_E_FIFO_CREATE);
  EXPECT_EQ(RtkCreatePlainFifo("plain", 4, 4, nullptr), RTK_E_FIFO_CREATE);
  ASSERT_EQ(RtkCreatePlainFifo("plain", 4, 4, &id), RTK_OK);
  uint32_t value = 0, freeEntries = 0, used = 0, size = 0;
  EXPECT_EQ(RtkReadPlainFifo(id, &value), RTK_E_FIFO_READ);
  for (uint32_t i = 1; i <= 4; ++i) EXPECT_EQ(RtkWritePlainFifo(id, &i), RTK_OK);
  uint32_t fifth = 5;
  EXPECT_EQ(RtkWritePlainFifo(id, &fifth), RTK_E_FIFO_WRITE);
  EXPECT_EQ(RtkGetPlainFifoInfo(id, &freeEntries, &used, &size), RTK_OK);
  EXPECT_EQ(freeEntries, 0u);
  EXPECT_EQ(used, 4u);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(RtkReadPlainFifo(id, &value), RTK_OK);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(RtkWritePlainFifo(id, &fifth), RTK_OK);
  for (uint32_t expected = 2; expected <= 5; ++expected) {
    EXPECT_EQ(RtkReadPlainFifo(id, &value), RTK_OK);
    EXPECT_EQ(value, expected);
  }
  EXPECT_EQ(RtkWritePlainFifo(id, nullptr), RTK_E_FIFO_WRITE);
  EXPECT_EQ(RtkReadPlainFifo(id, nullptr), RTK_E_FIFO_READ);
  // Puts an entry in first, so that the clear has something to drop.
  EXPECT_EQ(RtkWritePlainFifo(id, &fifth), RTK_OK);
  EXPECT_EQ(RtkClearPlainFifo(id), RTK_OK);
  EXPECT_EQ(RtkGetPlainFifoInfo(id, &freeEntries, &used, nullptr), RTK_OK);
  EXPECT_EQ(freeEntries, 4u);
  EXPECT_EQ(used, 0u);
  EXPECT_EQ(RtkDeletePlainFifo(id), RTK_OK);
  EXPECT_EQ(RtkReadPlainFifo(id, &value), RTK_E_IDENT_UNKNOWN);
}

struct PlainTransfer {
  RtkIdent fifo = 0;
  uint32_t count = 0;
  std::atomic<int> finished{0};
  std::atomic<uint32_t> mismatches{0};
};

// A plain write does not wait, so a full FIFO is handled by sleeping briefly and trying the same
// entry again; the index moves on only after success.
void plainProduce(void* p) {
  auto* t = static_cast<PlainTransfer*>(p);
  for (uint32_t i = 0; i < t->count;) {
    // All three words follow from the index, so an entry mixed from two others is detected. For
    // index 2 they are 2, 0xFFFFFFFD and 1013904226, the product taken modulo 2^32.
    uint32_t entry[3] = {i, ~i, i * 2654435761u};
    if (RtkWritePlainFifo(t->fifo, entry) == RTK_OK)
      ++i;
    else
      RtkSleepTaskUsec(0);
  }
  t->finished++;
}

// Polls in the same way as the producer. Since the expected index counts successful reads, a lost,
// repeated or reordered entry also shows as a mismatch.
void plainConsume(void* p) {
  auto* t = static_cast<PlainTransfer*>(p);
  for (uint32_t i = 0; i < t->count;) {
    uint32_t entry[3];
    if (RtkReadPlainFifo(t->fifo, entry) != RTK_OK) {
      RtkSleepTaskUsec(0);
      continue;
    }
    // Mismatches are counted and the loop goes on, because a consumer that stopped early would
    // leave the producer facing a full FIFO for good.
    if (entry[0] != i || entry[1] != ~i || entry[2] != i * 2654435761u) t->mismatches++;
    ++i;
  }
  t->finished++;
}

TEST_F(RtkFifo, PlainFifoCarriesWholeEntriesFromOneProducerToOneConsumer) {
  // Entries of 12 bytes match the three words used by the tasks. With only 7 slots for 100000
  // entries, the FIFO wraps thousands of times and both the full and the empty state are likely to
  // occur.
  PlainTransfer t;
  t.count = 100000;
  ASSERT_EQ(RtkCreatePlainFifo("plainSpsc", 12, 7, &t.fifo), RTK_OK);
  RtkIdent producer = 0, consumer = 0;
  ASSERT_EQ(RtkCreateTask("plainProducer", 100, 65536, 0, 0, plainProduce, &t, &producer), RTK_OK);
  ASSERT_EQ(RtkCreateTask("plainConsumer", 100, 65536, 0, 0, plainConsume, &t, &consumer), RTK_OK);
  uint64_t t0 = hostMonotonicNs();
  while (t.finished < 2 && hostMonotonicNs() - t0 < 20000000000ull) hostSleepUs(1000);
  ASSERT_EQ(t.finished, 2);
  EXPECT_EQ(t.mismatches, 0u);
  RtkDeleteTask(producer);
  RtkDeleteTask(consumer);
  EXPECT_EQ(RtkDeletePlainFifo(t.fifo), RTK_OK);
}

}  // namespace
