#pragma once
// A running event logger over the fake NV devices, as the reader's tests
// need it: logbooks are made and written by the real logger, and the
// reader is handed the module image it keeps. The clock stands still at
// kLogStart (2023-11-14 22:13:20 UTC) until a test moves it.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <span>
#include <string>
#include <vector>

#include "../nvmem/nvblock_fixture.h"
#include "eventlog/eventlog.h"
#include "eventlog/evlog_state.h"
#include "kernel/konot.h"
#include "startup/module/mo_handle.h"
#include "startup/module/vlm.h"
#include "support/time_record.h"
#include "tools/log/log_book.h"
#include "tools/log/log_main.h"
#include "tools/log/log_record.h"

constexpr int64_t kLogStart = 1700000000;

class LogReaderTest : public NvBlockTest {
 protected:
  void SetUp() override {
    clock.setUnixTime(kLogStart);
    NvBlockTest::SetUp();
    ASSERT_TRUE(VlmListCreate());
    ASSERT_TRUE(moInit());
    ASSERT_EQ(0, konotInit());
    ER_setWriteHook(nullptr);
    ASSERT_EQ(0, eventLogInit());
  }

  // A logbook kept in plain memory (no NV copy), so that its image changes
  // only by the test's writes.
  static EventLogHandle dramLogbook(const char* name, uint32_t ringSize) {
    EventLogHandle h = 0;
    EXPECT_EQ(0, eventLogCreate(name, ringSize, 3, &h));
    return h;
  }

  static std::vector<uint8_t> imageOf(EventLogHandle h) {
    EventLogState* s = evlogStateOf(h);
    const auto* p = static_cast<const uint8_t*>(s->image);
    return std::vector<uint8_t>(p, p + s->imageLength);
  }

  // Every record of an image as the reader prints it; the walk's status in
  // `status` when asked.
  static std::vector<std::string> lines(std::span<const uint8_t> image, LogStatus* status = nullptr) {
    LogBook book;
    std::string why;
    std::vector<std::string> out;
    EXPECT_EQ(LOG_OK, logBookFromImage(image, &book, &why)) << why;
    LogStatus walked = logBookWalk(
        &book,
        [&](const EvlogRing* ring, uint32_t offset) {
          std::string line;
          EXPECT_TRUE(logPrintRecord(ring, offset, &line));
          out.push_back(line);
        },
        &why);
    if (status) {
      *status = walked;
    } else {
      EXPECT_EQ(LOG_OK, walked) << why;
    }
    return out;
  }

  testsupport::ScopedTimeRecord clock;
};

// What logMain printed and answered.
struct LogRun {
  int code;
  std::string out;
  std::string err;
};

inline LogRun runLogMain(std::vector<std::string> args) {
  args.insert(args.begin(), "ferrantlog");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  char* outText = nullptr;
  char* errText = nullptr;
  size_t outSize = 0, errSize = 0;
  FILE* out = open_memstream(&outText, &outSize);
  FILE* err = open_memstream(&errText, &errSize);
  LogRun run{logMain(int(argv.size() - 1), argv.data(), out, err), "", ""};
  fclose(out);
  fclose(err);
  run.out.assign(outText, outSize);
  run.err.assign(errText, errSize);
  free(outText);
  free(errText);
  return run;
}
