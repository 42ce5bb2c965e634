// The boot mode in the loader's status: ferrant publishes the boot mode of
// its running start in the shared time record once its boot is through,
// and "ferrantloader status" shows it, also across a restart the loader
// asked for.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "support/test_instance.h"
#include "tools/loader/loader_control.h"
#include "tools/loader/loader_record.h"

namespace {

using namespace std::chrono_literals;

struct Record {
  std::vector<uint32_t> words = std::vector<uint32_t>(kLoaderMappingBytes / 4, 0);
  RtkTimeShared* get() { return reinterpret_cast<RtkTimeShared*>(words.data()); }
};

TEST(LoaderBootMode, StatusNamesTheWordAtItsOffset) {
  const struct {
    uint32_t word;
    const char* line;
  } cases[] = {
      {0, "boot mode: not known yet"},
      {0x01, "boot mode: 0x01 (warm restart)"},
      {0x02, "boot mode: 0x02 (cold restart)"},
      {0x04, "boot mode: 0x04 (reset)"},
      {0x20, "boot mode: 0x20 (diagnosis)"},
      {0x40, "boot mode: 0x40 (error)"},
      // Not one kind: shown as it stands, never taken for one.
      {0x22, "boot mode: 0x22 (unknown)"},
      {0x1234, "boot mode: 0x1234 (unknown)"},
  };
  for (const auto& c : cases) {
    Record r;
    r.words[RTK_TIME_SHARED_BOOT_MODE_OFFSET / 4] = c.word;
    EXPECT_EQ(loaderBootModeLine(r.get()), c.line);
    LoaderReply reply = loaderControl({r.get(), nullptr}, "status");
    ASSERT_TRUE(reply.ok);
    EXPECT_EQ(reply.text, loaderStatusLine(r.get()) + "\n" + c.line);
  }
}

const std::string kLoader = std::string(FERRANT_BIN_DIR) + "/ferrantloader";

// "ferrantloader status DIR" to its end; its stdout, or "" when it failed.
std::string status(const testsupport::TestInstance& instance) {
  std::string out;
  FILE* p = popen(("'" + kLoader + "' status '" + instance.dir() + "' 2>/dev/null").c_str(), "r");
  if (!p) return out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  int st = pclose(p);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0 ? out : "";
}

// Starts the instance and waits until its status shows `line`.
HostPid startShowing(testsupport::TestInstance& instance, const std::string& line, std::string* seen) {
  HostPid loader = instance.spawn(kLoader, {"start", instance.dir()});
  if (loader == 0) return 0;
  bool shown = testsupport::waitFor(
      [&] {
        *seen = status(instance);
        return seen->find("\n" + line + "\n") != std::string::npos;
      },
      20s);
  return shown ? loader : 0;
}

TEST(LoaderBootMode, ColdRestartShowsInTheNextStartsStatus) {
  testsupport::TestInstance instance("bootmode");
  std::string seen;
  // A fresh instance has no recorded restart kind: a warm restart.
  HostPid loader = startShowing(instance, "boot mode: 0x01 (warm restart)", &seen);
  ASSERT_NE(loader, 0) << seen;
  HostPid restart = instance.spawn(kLoader, {"restart", instance.dir(), "cold"});
  ASSERT_NE(restart, 0);
  int code = -1;
  ASSERT_EQ(hostProcessWait(restart, 10000, &code), HostWaitResult::Exited);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(hostProcessWait(loader, 20000, &code), HostWaitResult::Exited);
  EXPECT_EQ(code, 0);

  loader = startShowing(instance, "boot mode: 0x02 (cold restart)", &seen);
  ASSERT_NE(loader, 0) << seen;
  HostPid stop = instance.spawn(kLoader, {"stop", instance.dir()});
  ASSERT_NE(stop, 0);
  ASSERT_EQ(hostProcessWait(stop, 10000, &code), HostWaitResult::Exited);
  ASSERT_EQ(hostProcessWait(loader, 20000, &code), HostWaitResult::Exited);
  EXPECT_EQ(code, 0);
}

}  // namespace
