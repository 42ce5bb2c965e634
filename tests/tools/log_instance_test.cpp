// ferrantlog on an instance directory that a runtime left behind: a forked
// child brings up the NV file storage in the directory the way the boot
// does, writes the predefined logbooks through the real event logger and
// waits until both partitions hold them. The parent then runs the real
// ferrantlog binary on the directory and reads what it prints. The parent
// stays free of threads so that it may fork.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "configuration/koreg.h"
#include "dd_io/dm.h"
#include "diagnostics/eventlog/evblob.h"
#include "eventlog/eventlog.h"
#include "eventlog/evlog_state.h"
#include "kernel/er_write.h"
#include "kernel/fdisk.h"
#include "kernel/konot.h"
#include "kernel/rtk_object.h"
#include "nvmem/ddntfilowio/ddntfilowio.h"
#include "nvmem/ddnvfile/ddnvfile.h"
#include "nvmem/nvblock/nvblock.h"
#include "nvmem/nvfilestorage/nvfs.h"
#include "startup/module/mo_handle.h"
#include "startup/module/vlm.h"
#include "startup/module/vlm_install.h"
#include "support/temp_dir.h"
#include "support/time_record.h"

namespace {

namespace fs = std::filesystem;

constexpr int64_t kStart = 1700000000;
constexpr int kUserEntries = 40;  // enough to run the 4096-byte ring over
constexpr uint32_t kBinary = 0xC0FFEE11u;

std::string userText(int i) { return "user entry " + std::to_string(i) + std::string(90, '.'); }

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Every file below a directory: relative path -> content and time of the
// last change.
std::map<std::string, std::pair<std::string, fs::file_time_type>> snapshot(const fs::path& root) {
  std::map<std::string, std::pair<std::string, fs::file_time_type>> files;
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file())
      files[fs::relative(e.path(), root).string()] = {readFile(e.path()), fs::last_write_time(e.path())};
  return files;
}

template <typename Condition>
bool eventually(Condition condition) {
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

// ---- inside the child: one runtime ----------------------------------------

void setString(const std::string& path, const std::string& value) {
  ASSERT_EQ(0, KORegDirectSetValue(path.c_str(), 0, KOREG_TYPE_STRING, value.c_str(), (uint32_t)value.size() + 1));
}

void declareDevice(const std::string& name, const char* driver, int32_t type, const char* dependence) {
  KORegPathHandle key = nullptr;
  ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, ("DEVICES/" + name).c_str(), '/', 0, nullptr, &key));
  KORegClosePath(key);
  setString("DEVICES/" + name + "/DDriverName", driver);
  ASSERT_EQ(0, KORegDirectSetLong(("DEVICES/" + name + "/DDriverType").c_str(), type));
  ASSERT_EQ(0, KORegDirectSetLong(("DEVICES/" + name + "/StartMode").c_str(), 2));
  if (dependence) {
    setString("DEVICES/" + name + "/DeviceParam", "");
    setString("DEVICES/" + name + "/DeviceDependence", dependence);
  }
}

void printLogbook(uint32_t error, uint32_t, uint32_t, uint32_t, const char* text) {
  fprintf(stderr, "[child %d] logbook %u %s\n", (int)getpid(), error, text ? text : "");
}

// The kernel and the NV file storage in the instance directory, the
// module store loaded from the system flash and the logbooks opened from
// it, the store's modules installed: the boot's order.
void bringUp(const fs::path& instance, testsupport::ScopedTimeRecord* clock) {
  ASSERT_EQ(0, chdir(instance.c_str()));
  clock->setUnixTime(kStart);
  const std::string base = instance.string();
  ASSERT_LT(base.size(), RTK_TIME_SHARED_BASE_DIR_SIZE);
  std::memcpy(reinterpret_cast<char*>(RtkGetTimeShared()) + RTK_TIME_SHARED_BASE_DIR_OFFSET, base.c_str(),
              base.size() + 1);
  ASSERT_EQ(0, RtkKernelInit());
  ASSERT_EQ(0, fdiskInit(0));
  ASSERT_EQ(0, KORegInit());
  ASSERT_EQ(0, DmInit());
  ER_setWriteHook(printLogbook);
  ASSERT_EQ(0, DdNtFiLowioInstall(-5));
  ASSERT_EQ(0, DdNvFileInstall(-5));
  declareDevice("RPSHD", "DdNtFiLowio", DM_TYPE_LOWIO, nullptr);
  declareDevice("RPSHDS", "DdNtFiLowio", DM_TYPE_LOWIO, nullptr);
  declareDevice("SYSROM", "DdNvFile", DM_TYPE_NV, "RPSHD");
  ASSERT_TRUE(nvFileStorageCreate());
  ASSERT_EQ(0, NvApiInit());
  ASSERT_TRUE(VlmListCreate());
  ASSERT_TRUE(moInit());
  ASSERT_EQ(0, konotInit());
  ASSERT_EQ(0, eventLogInit());
  KORegHandle root = 0, key = 0;
  ASSERT_EQ(0, KORegCreateKey(KOREG_ROOT, "KOLOGGER", 0, &root, nullptr));
  const struct { const char* name; uint32_t size, id; } books[] = {{"KOLOGSYS", 8192, 0}, {"KOLOGUSR", 4096, 1}};
  for (const auto& b : books) {
    ASSERT_EQ(0, KORegCreateKey(root, b.name, 0, &key, nullptr));
    ASSERT_EQ(0, KORegSetValue(key, "LogDataLen", 0, KOREG_TYPE_LONG, &b.size, 4));
    ASSERT_EQ(0, KORegSetValue(key, "LogID", 0, KOREG_TYPE_LONG, &b.id, 4));
  }
  ASSERT_EQ(0, NvLoadMemory(NV_MEM_SYSROM));
  ASSERT_EQ(0, VlmLoadFromNv(NV_MEM_SYSROM, VLM_PREFIX_ALL));
  ASSERT_EQ(0, eventLogLoad(NV_MEM_SYSROM));
  for (VlmEntry* e = VlmListNext(nullptr, VLM_NEXT_ANY, 0); e; e = VlmListNext(e, VLM_NEXT_ANY, 0))
    if (!VlmEntryGetInstance(e)) {
      EXPECT_EQ(0, MO_installEx(e, nullptr));
    }
  eventLogAddMoObjectRef();
}

// Whether a file of the partition's system flash holds exactly the
// logbook's module as it is in memory.
bool onPartition(const fs::path& instance, const char* partition, EventLogHandle h) {
  EventLogState* s = evlogStateOf(h);
  const std::string image(static_cast<const char*>(s->image), s->imageLength);
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(instance / partition / "SYSROM", ec))
    if (e.is_regular_file() && readFile(e.path()) == image) return true;
  return false;
}

void runtimeWritesLogbooks(const fs::path& instance) {
  auto* clock = new testsupport::ScopedTimeRecord;  // outlives every task: the child never returns
  bringUp(instance, clock);
  if (testing::Test::HasFatalFailure()) return;
  EventLogHandle sys = eventLogHandleGet("$kologsys");
  EventLogHandle usr = eventLogHandleGet("$kologusr");
  ASSERT_NE(0u, sys);
  ASSERT_NE(0u, usr);
  EvBlob* blob = evblobCreate(nullptr, 0, EVBLOB_FORMAT);
  evblobAddInt32(blob, -42);
  evblobAddString(blob, "IF1");
  const uint32_t when[2] = {uint32_t(kStart), 250000000u};
  ASSERT_EQ(0, eventLogWrite(sys, 0x80420007u, 0, when, EVLOG_KIND_BLOB, evblobGetSize(blob),
                             evblobGetAddress(blob), "Writer", nullptr));
  evblobDestroy(blob);
  clock->setUnixTime(kStart + 2, 125);
  ASSERT_EQ(0, KoLogWrite(0, 2, 31127, &kBinary, sizeof kBinary, "connection established"));
  for (int i = 0; i < kUserEntries; ++i)
    ASSERT_EQ(0, KoLogWrite(1, 1, uint32_t(2000 + i), nullptr, 0, userText(i).c_str()));
  // The shutdown's flush of what is still pending.
  eventLogClose();
  for (const char* partition : {"RPSHD", "RPSHDS"})
    for (EventLogHandle h : {sys, usr})
      ASSERT_TRUE(eventually([&] { return onPartition(instance, partition, h); })) << partition;
}

// ---- in the parent ----------------------------------------------------------

struct ProgramRun {
  int code;
  std::string out;
  std::string err;
};

class LogInstanceTest : public testing::Test {
 protected:
  void SetUp() override {
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
      runtimeWritesLogbooks(instance.path());
      fflush(stdout);
      fflush(stderr);
      _exit(testing::Test::HasFailure() ? 1 : 0);
    }
    int status = -1;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the runtime's run failed: " << status;
  }

  // The real program, its output in files beside the instance.
  ProgramRun ferrantlog(const std::vector<std::string>& args) {
    std::string command = std::string("'") + FERRANTLOG_PATH + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    const fs::path out = outputs.path() / "out", err = outputs.path() / "err";
    command += " >'" + out.string() + "' 2>'" + err.string() + "'";
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, readFile(out), readFile(err)};
  }

  static std::vector<std::string> split(const std::string& text) {
    std::vector<std::string> lines;
    for (size_t at = 0, end; at < text.size(); at = end + 1) {
      end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(at, end - at));
    }
    return lines;
  }

  // The record ids of printed lines run on by one.
  static void expectConsecutive(const std::vector<std::string>& lines) {
    const std::regex id(R"(^\S+ \S+ #(\d+) )");
    unsigned long previous = 0;
    for (size_t n = 0; n < lines.size(); ++n) {
      std::smatch m;
      ASSERT_TRUE(std::regex_search(lines[n], m, id)) << lines[n];
      if (n) {
        EXPECT_EQ(previous + 1, std::stoul(m[1])) << lines[n];
      }
      previous = std::stoul(m[1]);
    }
  }

  // The item of the partition that the listing names for a logbook.
  std::string itemOf(const std::string& listing, const std::string& name) {
    for (const std::string& line : split(listing))
      if (line.starts_with(name + " ")) return line.substr(line.rfind("  ") + 2);
    return "";
  }

  testsupport::TempDir instance{"ferrantlog-instance"};
  testsupport::TempDir outputs{"ferrantlog-out"};
};

TEST_F(LogInstanceTest, TheSystemLogbookIsPrintedFromTheInstanceDirectory) {
  const auto before = snapshot(instance.path());
  ProgramRun run = ferrantlog({instance.path().string()});
  ASSERT_EQ(0, run.code) << run.err;
  EXPECT_EQ("", run.err);
  std::vector<std::string> lines = split(run.out);
  ASSERT_GE(lines.size(), 3u);
  // The logger's own first record, the ring size as its binary.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(R"(2023-11-14 22:13:20\.000 #1 1 31280 \[[^\]]*\] )"
                                                    R"("[^"]*created" data: 4 bytes: 00 20 00 00)")))
      << lines[0];
  expectConsecutive(lines);
  // The newest two are this test's, oldest first.
  const std::string writer = lines[lines.size() - 2], legacy = lines.back();
  EXPECT_TRUE(std::regex_match(
      writer, std::regex(R"(2023-11-14 22:13:20\.250 #\d+ WARNING 0x80420007 \[Writer\] "" args: -42, "IF1")")))
      << writer;
  EXPECT_TRUE(std::regex_match(legacy, std::regex(R"(2023-11-14 22:13:22\.125 #\d+ 2 31127 \[Unknown task context\] )"
                                                  R"("connection established" data: 4 bytes: 11 ee ff c0)")))
      << legacy;

  // The same logbook by name; the user logbook wrapped, oldest first.
  EXPECT_EQ(run.out, ferrantlog({instance.path().string(), "$kologsys"}).out);
  ProgramRun user = ferrantlog({instance.path().string(), "$kologusr"});
  ASSERT_EQ(0, user.code) << user.err;
  std::vector<std::string> userLines = split(user.out);
  expectConsecutive(userLines);
  ASSERT_GT(userLines.size(), 10u);
  ASSERT_LT(userLines.size(), size_t(kUserEntries));
  for (size_t n = 0; n < userLines.size(); ++n) {
    const int entry = kUserEntries - int(userLines.size()) + int(n);
    EXPECT_TRUE(userLines[n].ends_with(" 1 " + std::to_string(2000 + entry) + " [Unknown task context] \"" +
                                       userText(entry) + "\""))
        << userLines[n];
  }

  ProgramRun list = ferrantlog({"--list", instance.path().string()});
  ASSERT_EQ(0, list.code) << list.err;
  const std::regex shape(R"(^(\$kolog\w+) +ring +(\d+) bytes +(\d+) records  RPSHD/SYSROM/\S+$)");
  std::map<std::string, std::pair<std::string, size_t>> listed;
  for (const std::string& line : split(list.out)) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(line, m, shape)) << line;
    listed[m[1]] = {m[2], std::stoul(m[3])};
  }
  EXPECT_EQ((std::pair<std::string, size_t>{"8192", lines.size()}), listed["$kologsys"]);
  EXPECT_EQ((std::pair<std::string, size_t>{"4096", userLines.size()}), listed["$kologusr"]);
  EXPECT_EQ(2u, listed.size());

  ProgramRun unknown = ferrantlog({instance.path().string(), "$nosuchbook"});
  EXPECT_EQ(2, unknown.code);
  EXPECT_EQ("", unknown.out);
  EXPECT_NE(std::string::npos, unknown.err.find("no logbook \"$nosuchbook\"")) << unknown.err;

  // Only read: not a byte or a time stamp of the instance changed.
  EXPECT_TRUE(before == snapshot(instance.path()));
}

TEST_F(LogInstanceTest, ADamagedPrimaryCopyIsReadFromTheSecondary) {
  const std::string expected = ferrantlog({instance.path().string()}).out;
  const std::string item = itemOf(ferrantlog({"--list", instance.path().string()}).out, "$kologsys");
  ASSERT_TRUE(item.starts_with("RPSHD/SYSROM/")) << item;
  const fs::path primary = instance.path() / item;
  const fs::path secondary = instance.path() / ("RPSHDS" + item.substr(5));
  const std::string bytes = readFile(primary);
  ASSERT_EQ(bytes, readFile(secondary));
  // A flush cut short: the file ends inside the ring.
  fs::resize_file(primary, bytes.size() / 2);

  ProgramRun run = ferrantlog({instance.path().string()});
  EXPECT_EQ(0, run.code) << run.err;
  EXPECT_EQ(expected, run.out);
  EXPECT_NE(std::string::npos, run.err.find("note: " + ("RPSHDS" + item.substr(5)) + ": " + item + ": ")) << run.err;
  EXPECT_NE(std::string::npos, run.err.find("the secondary copy was read")) << run.err;

  // Both copies damaged: nothing to show, and it says so.
  fs::resize_file(secondary, 40);
  run = ferrantlog({instance.path().string()});
  EXPECT_EQ(1, run.code);
  EXPECT_EQ("", run.out);
  EXPECT_NE(std::string::npos, run.err.find(item + ": module image damaged or truncated")) << run.err;
}

}  // namespace
