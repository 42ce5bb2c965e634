// Logbooks as data modules of the module store: their layout, their NV
// blocks, when they become module objects, and their removal.
#include <cstdio>
#include <cstring>
#include <string>

#include "evlog_store_fixture.h"
#include "eventlog/evlog_image.h"
#include "kernel/base/kovlstr.h"
#include "kernel/rtk_object.h"
#include "kernel/rtk_task.h"
#include "startup/module/mo_image.h"
#include "startup/module/vlm_create.h"
#include "support/tool_oracle.h"

namespace {

using EvlogModuleTest = EvlogStoreTest;

// Returns the bytes of section n of a module image. The string is built with the section's length,
// so zero bytes inside it are kept; a null section pointer gives an empty string.
std::string section(void* image, uint8_t n) {
  void* p = nullptr;
  uint32_t length = 0;
  EXPECT_EQ(0, MO_read(image, n, 0, &p));
  EXPECT_EQ(0, MO_section_lng(image, n, &length));
  return p ? std::string(static_cast<const char*>(p), length) : std::string();
}

// xmllint's answer to an XPath string expression over the document.
std::string xpath(const std::string& xml, const std::string& expression) {
  // The expression is passed to the tool in single quotes, so it may contain double quotes but no
  // single ones.
  std::optional<std::string> out = testsupport::runToolOn("xmllint --xpath '" + expression + "'", xml);
  // A failed run gives a text that no expected value equals, so the comparison fails and shows the
  // cause.
  if (!out) return "<xmllint failed>";
  while (!out->empty() && out->back() == '\n') out->pop_back();
  return *out;
}

// Counts the store's entries of one name, which tells a duplicate (2) from a single entry (1) and
// a removed one (0). The callers pass the name with its leading "::".
uint32_t storeEntriesNamed(const char* fqName) {
  uint32_t n = 0;
  for (VlmEntry* e = VlmListFindByName(fqName); e; e = VlmListNext(e, VLM_NEXT_BY_NAME, uintptr_t(fqName))) ++n;
  return n;
}

TEST_F(EvlogModuleTest, ALogbookIsAType83ModuleOfItsMemoryTypeWithItsFourSections) {
  EventLogHandle h = 0;
  ASSERT_EQ(0, eventLogCreate("::$book", 8192, 1, &h));
  MoSearchState search{};
  void* image = nullptr;
  // The logbook was created as "::$book" and is found as "$book". The search must answer the very
  // image the logger works on, not a copy of it.
  ASSERT_EQ(0, MO_ivzsearch(0, "$book", EVLOG_MODULE_TYPE, MO_SEARCH_TYPE | MO_SEARCH_NAME | MO_SEARCH_RESTART,
                            &search, &image));
  ASSERT_EQ(state(h).image, image);
  EXPECT_EQ(VLM_MEM_USERROM, VlmEntryGetMemType(entryOf(h)));
  const auto* p = static_cast<const uint8_t*>(image);
  EXPECT_EQ(83, p[2]);
  EXPECT_EQ(1, p[3]);
  EXPECT_EQ(4, p[13]);
  EXPECT_EQ(1, p[23] & 1);

  const std::string descriptor = section(image, 0);
  // The descriptor is compared as a whole, so the bytes not set here must be zero. The packed name
  // stands twice, at 12 and at 20, and its second copy ends exactly at byte 28.
  ASSERT_EQ(28u, descriptor.size());
  uint8_t packed[8];
  ASSERT_EQ(0, conv_asc2vlstr("EvLogSys", packed));
  std::string expected(28, '\0');
  expected[0] = 16;
  expected[6] = 32;
  expected.replace(12, 8, reinterpret_cast<const char*>(packed), 8);
  expected.replace(20, 8, reinterpret_cast<const char*>(packed), 8);
  EXPECT_EQ(expected, descriptor);

  const std::string control = section(image, 1);
  ASSERT_EQ(44u, control.size());
  EventLogControl c;
  // Copied out because the bytes of a string need not be aligned for the structure.
  std::memcpy(&c, control.data(), sizeof c);
  EXPECT_EQ(8192u, c.DataSize);
  // The same version appears as text in the information section: the hex digits 1, 02 and 0 are
  // the V1.02.0 checked below.
  EXPECT_EQ(0x1020u, c.Version);
  EXPECT_EQ(1u, c.LastId);  // "log module <$book> created"
  EXPECT_EQ(8192u, section(image, 2).size());

  std::string info = section(image, 3);
  ASSERT_FALSE(info.empty());
  // The section's length includes a closing zero, which has to go before the text is handed to the
  // XML tool.
  EXPECT_EQ('\0', info.back());
  info.pop_back();
  EXPECT_EQ("1", xpath(info, "count(/InfoSection)"));
  EXPECT_EQ("5", xpath(info, "count(/InfoSection/Group[@ID=\"Environment\"]/*)"));
  EXPECT_EQ("STRING", xpath(info, "string(/InfoSection/Group[@ID=\"Environment\"]/Kovara/@Type)"));
  EXPECT_EQ("UDINT", xpath(info, "string(/InfoSection/Group[@ID=\"Environment\"]/CpuType/@Type)"));
  EXPECT_EQ("little", xpath(info, "string(/InfoSection/Group[@ID=\"Environment\"]/Endianness/@Value)"));
  EXPECT_EQ("i386", xpath(info, "string(/InfoSection/Group[@ID=\"Environment\"]/Architecture/@Value)"));
  EXPECT_EQ("V1.02.0", xpath(info, "string(/InfoSection/Group[@ID=\"Logdata\"]/Version/@Value)"));
  EXPECT_EQ("8192", xpath(info, "string(/InfoSection/Group[@ID=\"Logdata\"]/StorageSize/@Value)"));

  // The store keeps it in user flash under a name of its own, written
  // whole at the creation.
  const std::string block = blockName(h);
  EXPECT_EQ(0u, block.rfind("L2_", 0)) << block;
  EXPECT_FALSE(hasObject("USERROM", "$book"));
  fakenv::Bytes copy = stored(h);
  ASSERT_EQ(state(h).imageLength, copy.size());
  // The lengths must agree in full, but only the header is compared byte by byte. The creation
  // record is already in the live image and may still be waiting for its flush, so the control and
  // data sections can differ.
  EXPECT_EQ(0, std::memcmp(copy.data(), image, MO_HEADER_SIZE));
}

TEST_F(EvlogModuleTest, OnlyAfterTheStartUpAreNewLogbooksModuleObjectsAndANameInUseIsRefused) {
  EventLogHandle early = 0, late = 0, taken = 0;
  ASSERT_EQ(0, eventLogCreate("$early", 4096, 3, &early));
  EXPECT_EQ(nullptr, moFindByName("$early"));
  startUp();
  // Installed with the others by the start-up, then attached by the logbook.
  MoHandle* earlyModule = moFindByName("$early");
  ASSERT_NE(nullptr, earlyModule);
  EXPECT_EQ(earlyModule, state(early).moHandle);
  EXPECT_TRUE(moIsAttached(earlyModule));

  // After the start-up, creation itself installs and attaches the module, with no further call.
  ASSERT_EQ(0, eventLogCreate("$late", 4096, 2, &late));
  MoHandle* lateModule = moFindByName("$late");
  ASSERT_NE(nullptr, lateModule);
  EXPECT_EQ(lateModule, state(late).moHandle);
  EXPECT_TRUE(moIsAttached(lateModule));

  // A module of that name that is no open logbook.
  EvlogModuleParts parts;
  // Builds the module from the parts a logbook is made of, but past the logger, so the store knows
  // the name and the logger has no handle for it.
  ASSERT_TRUE(evlogModuleParts(4096, &parts));
  void* image = nullptr;
  ASSERT_EQ(0, VlmCreateModule("$taken", nullptr, parts.header, parts.sections, VLM_MEM_USERRAM,
                               MO_CREATE_NO_DEPENDENCY, &image));
  EXPECT_EQ(31292, eventLogCreate("$taken", 4096, 2, &taken));
  EXPECT_EQ(0u, eventLogHandleGet("$taken"));
  // The refused creation neither added a second entry nor removed the one already there.
  EXPECT_EQ(1u, storeEntriesNamed("::$taken"));
}

TEST_F(EvlogModuleTest, ALogbookWhoseModuleWasNotInstalledRecordsThatItCouldNotAttach) {
  EventLogHandle h = 0;
  ASSERT_EQ(0, eventLogCreate("$lone", 4096, 3, &h));
  eventLogAddMoObjectRef();  // no installation ran before
  EXPECT_EQ(nullptr, state(h).moHandle);
  // The failed attach is told in the logbook itself, as its newest record and with severity 2, a
  // warning. The logbook stays usable without a module object.
  Read r = readRecord(h, lastId(h));
  EXPECT_EQ(31247u, r.code);
  EXPECT_EQ(2u, r.severity);
  EXPECT_EQ("module object not found, attach failed", r.text);
}

TEST_F(EvlogModuleTest, DestroyStopsTheFlushTaskAndRemovesTheModuleWithItsNvBlock) {
  startUp();
  EventLogHandle h = 0;
  ASSERT_EQ(0, eventLogCreate("$gone", 4096, 1, &h));
  // The block name and the task name are fetched while the handle is still valid, since they are
  // needed for the checks after the logbook is gone.
  const std::string block = blockName(h);
  ASSERT_TRUE(hasObject("USERROM", block));
  char task[40] = {};
  ASSERT_EQ(0, RtkGetObjectInfo(state(h).flushTask, sizeof task, nullptr, task));
  // The task name is 13 characters long: the 5 of "$gone" and 8 more.
  EXPECT_EQ(13u, std::strlen(task));
  EXPECT_EQ(0u, std::string(task).rfind("$gone", 0)) << task;
  uint16_t priority = 0;
  uint8_t notFound = 0;
  ASSERT_EQ(0, RtkGetTaskPriority(state(h).flushTask, &priority));
  // The flush task's priority number is expected to be one above that of NvFlushHandler.
  EXPECT_EQ(GetObjectPriority("NvFlushHandler", &notFound) + 1, priority);

  ASSERT_EQ(0, eventLogDestroy(h));
  EXPECT_EQ(31244, eventLogDestroy(h));
  // The task's end is polled for, as it may come some time after the destroy call has returned.
  EXPECT_TRUE(eventually([&] { return RtkFindObjectByName(task) == 0; }));
  EXPECT_FALSE(hasObject("USERROM", block));
  EXPECT_EQ(nullptr, moFindByName("$gone"));
  EXPECT_EQ(0u, storeEntriesNamed("::$gone"));
  MoSearchState search{};
  void* image = nullptr;
  EXPECT_EQ(MO_E_SEARCH_NONE, MO_ivzsearch(0, "$gone", EVLOG_MODULE_TYPE,
                                           MO_SEARCH_TYPE | MO_SEARCH_NAME | MO_SEARCH_RESTART, &search, &image));
  // The name is free for a new logbook.
  EXPECT_EQ(0, eventLogCreate("$gone", 4096, 1, &h));
}

}  // namespace
