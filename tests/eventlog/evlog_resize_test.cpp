// Resizing logbooks: the new size, and when the store cannot hold a module
// of that size, the old size or the minimum one, records kept. User flash
// sits on a device that refuses data objects above a size set by the test.
// Also the predefined logbooks of the registry, which a diagnosis boot
// leaves at their size.
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "evlog_store_fixture.h"
#include "kernel/sysstate.h"
#include "startup/module/mo_image.h"
#include "startup/module/vlm_create.h"

namespace limitnv {

// The start value is the largest uint32_t, so no length exceeds it and the device behaves like the
// plain fake one until a test stores a smaller limit.
inline std::atomic<uint32_t> maxLength{0xFFFFFFFFu};

// Stands in front of fakenv::ioctl and looks at a single request, the one that sets an object's
// length. A refused length returns before the fake device sees it, so the object there stays as it
// was; everything else is passed on unchanged.
inline DmStatus ioctl(DmContext context, uint32_t code, const void* in, uint32_t inLength, void* out,
                      uint32_t outLength, uint32_t* count) {
  if (code == DMIOCTL_NV_SETDATALENGTH) {
    uint32_t length = 0;
    std::memcpy(&length, in, 4);
    // The limit itself is still accepted: with 40000 set, a length of 40000 passes and 40001 is
    // refused.
    if (length > maxLength.load()) return 26063;  // no room on the device
  }
  return fakenv::ioctl(context, code, in, inLength, out, outLength, count);
}

// Apart from the ioctl the entries are fakenv's own, so objects written through this driver land
// in fakenv::devices, where moduleFiles() and the base fixture look for them.
inline constexpr DmDriverFunctions kDriver = {fakenv::init,  nullptr,       nullptr,        fakenv::open,
                                              fakenv::close, fakenv::read, fakenv::write, ioctl};

}  // namespace limitnv

namespace {

class EvlogResizeTest : public EvlogStoreTest {
 protected:
  // User flash sits on the limiting device.
  void installDrivers() override {
    ASSERT_EQ(0, DmInstallDDriver("LimitNv", DM_TYPE_NV, &limitnv::kDriver, nullptr));
  }
  // The name returned for USERROM has to match the one given to DmInstallDDriver above.
  const char* driverOf(const char* device) const override {
    return std::strcmp(device, "USERROM") == 0 ? "LimitNv" : "FakeNv";
  }

  // Counts the objects whose name begins with "L2_", the prefix of the store's module files; rfind
  // with position 0 matches at the start of the name and nowhere else. A device name not yet in
  // the map gets an empty entry and counts 0.
  static uint32_t moduleFiles(const char* deviceName) {
    std::lock_guard g(fakenv::lock);
    uint32_t n = 0;
    for (const auto& [name, bytes] : fakenv::devices[deviceName].objects) n += name.rfind("L2_", 0) == 0;
    return n;
  }
};

// One outcome of evlogResize: the limit in bytes, the status expected for it, and the ring size
// and newest text to be found afterwards. When no logbook is left the last two are not looked at.
struct ResizeCase {
  const char* name;
  uint32_t deviceLimit;
  uint16_t result;
  uint32_t dataSize;
  const char* lastText;  // of the newest record
};

// Found by GoogleTest through argument-dependent lookup, so a failure shows the case's name
// instead of the struct's bytes.
void PrintTo(const ResizeCase& c, std::ostream* out) { *out << c.name; }

class EvlogResizeCaseTest : public EvlogResizeTest, public testing::WithParamInterface<ResizeCase> {};

constexpr uint32_t kOldSize = 16384;
constexpr uint32_t kNewSize = 65536;
constexpr uint32_t kRecords = 20;

TEST_P(EvlogResizeCaseTest, TheLogbookComesBackAtTheSizeTheStoreCouldGive) {
  const ResizeCase& c = GetParam();
  EventLogHandle h = 0;
  ASSERT_EQ(0, eventLogCreate("$book", kOldSize, 1, &h));
  // Creating the logbook has already written record 1, so entry i gets id i + 2: code 1000 is
  // record 2 and code 1019 is record 21.
  for (uint32_t i = 0; i < kRecords; ++i)
    ASSERT_EQ(0, KoLogWrite(h, 1, 1000 + i, nullptr, 0, ("record " + std::to_string(i)).c_str()));
  // Copied by value, because the resize ends the old handle's state and the ids in it are needed
  // for the comparison below.
  const EventLogControl before = *state(h).ring.control;
  limitnv::maxLength = c.deviceLimit;

  EventLogHandle fresh = 0;
  EXPECT_EQ(c.result, evlogResize(h, kNewSize, 0, &fresh));
  EXPECT_EQ(nullptr, evlogStateOf(h));
  // With no module created the logbook is gone from the handles, the store and the device. The
  // return is needed: fresh is 0 here and has no state to read.
  if (c.result == 31261) {
    EXPECT_EQ(0u, fresh);
    EXPECT_EQ(0u, eventLogHandleGet("$book"));
    EXPECT_EQ(nullptr, VlmListFindByName("::$book"));
    EXPECT_EQ(0u, moduleFiles("USERROM"));
    return;
  }
  ASSERT_NE(0u, fresh);
  EXPECT_EQ(fresh, eventLogHandleGet("$book"));
  EXPECT_EQ(c.dataSize, state(fresh).ring.control->DataSize);
  EXPECT_EQ(1u, moduleFiles("USERROM"));
  const uint32_t last = lastId(fresh);
  Read newest = readRecord(fresh, last);
  EXPECT_EQ(c.lastText, newest.text);
  EXPECT_EQ(31280u, newest.code);
  if (c.result == 0) {
    EXPECT_EQ(1u, newest.severity);
  } else {
    EXPECT_EQ(2u, newest.severity);
    // A fallback leaves two records: the failure first, then the one naming the size that was
    // used.
    Read failure = readRecord(fresh, last - 1);
    EXPECT_EQ("resize of log module failed", failure.text);
    EXPECT_EQ(31248u, failure.code);  // the failed creation's status
    EXPECT_EQ(2u, failure.severity);
  }
  // The records before the resize, in order, as far as the ring holds them.
  const uint32_t first = state(fresh).ring.control->FirstId;
  // Walks down from the newest old record, undoing the numbering above: id 21 must carry code
  // 1019. It ends before id 1, the creation record, whose code is not one of the test's.
  for (uint32_t id = before.LastId; id >= first && id > 1; --id)
    EXPECT_EQ(1000 + id - 2, readRecord(fresh, id).code) << "record " << id;
  EXPECT_EQ(before.FirstId, first);
  // Numbering goes on across the resize: after record 21 the newest is 22 when the logbook grew
  // and 23 after a fallback.
  EXPECT_EQ(before.LastId + (c.result == 0 ? 1 : 2), last);
}

// Each limit lets one step fewer through: 40000 refuses 65536 but takes 16384, 10000 takes only
// the 4096 ring, and 1000 refuses that too. The text of the minimum case names the old size, not
// the ring's 4096.
INSTANTIATE_TEST_SUITE_P(
    Limits, EvlogResizeCaseTest,
    testing::Values(ResizeCase{"Grown", 0xFFFFFFFFu, 0, kNewSize, "resize of log module (65536 byte)"},
                    ResizeCase{"OldSize", 40000, 31262, kOldSize, "created log module with old size (16384 byte)"},
                    ResizeCase{"MinimumSize", 10000, 31263, 4096,
                               "created log module with minimum size (16384 byte)"},
                    ResizeCase{"None", 1000, 31261, 0, ""}),
    [](const testing::TestParamInfo<ResizeCase>& info) { return std::string(info.param.name); });

using EvlogRegistryTest = EvlogStoreTest;

SysStateBlock* systemState() { return static_cast<SysStateBlock*>(*GetRpsAnchorAddress(0)); }

TEST_F(EvlogRegistryTest, ADiagnosisBootKeepsAPredefinedLogbookAtItsSizeAndAnyOtherBootResizesIt) {
  configure({{"KOLOGSYS", 8192, 0}});
  ASSERT_EQ(0, boot(NV_MEM_SYSROM));
  const EventLogHandle sys = eventLogHandleGet("$kologsys");
  ASSERT_NE(0u, sys);
  ASSERT_EQ(0, KoLogWrite(0, 1, 500, nullptr, 0, "before the boots"));
  // This changes the registry alone; the open logbook keeps 8192 until a load compares the two.
  configure({{"KOLOGSYS", 16384, 0}});

  systemState()->bootMode = 0x20;
  ASSERT_EQ(0, eventLogLoad(0));
  EXPECT_EQ(sys, eventLogHandleGet("$kologsys"));
  EXPECT_EQ(8192u, state(sys).ring.control->DataSize);

  systemState()->bootMode = 0x02;
  ASSERT_EQ(0, eventLogLoad(0));
  const EventLogHandle resized = eventLogHandleGet("$kologsys");
  ASSERT_NE(0u, resized);
  // The resize gave the logbook a new handle, so the predefined id 0 must lead to that one, or
  // writes addressed by id would miss the logbook.
  EXPECT_EQ(resized, eventLogIdToHandle(0));
  EXPECT_EQ(16384u, state(resized).ring.control->DataSize);
  EXPECT_EQ(500u, readRecord(resized, 2).code);
  EXPECT_EQ("resize of log module (16384 byte)", readRecord(resized, lastId(resized)).text);
  // Still before the start-up: the new module is no module object.
  EXPECT_EQ(nullptr, moFindByName("$kologsys"));
  EXPECT_EQ(1u, VlmListCount());
}

TEST_F(EvlogRegistryTest, ALeftoverErrorModuleGoesAtTheBootOfSystemFlash) {
  uint8_t header[32] = {};
  header[2] = 82;
  header[13] = 1;
  const uint8_t data[16] = {1, 2, 3};
  const MoSectionPart parts[] = {{data, sizeof data}};
  void* image = nullptr;
  ASSERT_EQ(0, VlmCreateModule("Errormodul", nullptr, header, parts, VLM_MEM_USERROM, 0, &image));
  // Shows that the module was there before the load, so its absence afterwards is the load's
  // doing. It lies in user flash although the load is for memory type 0, system flash.
  ASSERT_NE(nullptr, VlmListFindByName("::Errormodul"));
  ASSERT_EQ(0, eventLogLoad(0));
  EXPECT_EQ(nullptr, VlmListFindByName("::Errormodul"));
}

}  // namespace
