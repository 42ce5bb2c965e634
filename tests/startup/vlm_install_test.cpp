/*
 * Follows a module from store entry to installed handle and back. Installing checks the checksum
 * and the name, links the entry to a new handle and raises the change counter; deinstalling undoes
 * the link and raises the counter again. Refused calls must leave the link as it was. The last
 * test searches the store by type and by name, carrying its position between calls in a state the
 * caller owns.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel/rtk_memory.h"
#include "startup/module/vlm_install.h"
#include "support/module_builder.h"
#include "vlm_fixture.h"

namespace {

// Supplies entries in plain memory, which need no NV device, unlike those made by the store helper
// of the base fixture. They are listed but not installed, so each test decides how to install
// them.
class VlmInstall : public VlmTest {
 protected:
  // A committed plain-memory entry of a freshly built module.
  static VlmEntry* plainEntry(const testsupport::ModuleDesc& desc) {
    const auto built = testsupport::buildModule(desc);
    void* memory = nullptr;
    EXPECT_EQ(0, RtkAllocateMemory((uint32_t)built.bytes.size(), 0, &memory));
    memcpy(memory, built.bytes.data(), built.bytes.size());
    return VlmList_Insert(nullptr, memory, VLM_MEM_PLAIN, (uint32_t)built.bytes.size(), nullptr, 0);
  }
  static VlmEntry* plainEntry(const std::string& name) {
    testsupport::ModuleDesc desc;
    desc.name = name;
    desc.sections = {std::vector<uint8_t>(16, 1), std::vector<uint8_t>(40, 2)};
    return plainEntry(desc);
  }
};

// Two entries of one name may sit in the list together; only the installation objects. The change
// counter moves for the successful install and stays put for the refused one, so it can be used to
// detect real changes.
TEST_F(VlmInstall, DuplicateNameAnswers8021AllowMultipleInstallsIt) {
  VlmEntry* first = plainEntry("Dup");
  VlmEntry* second = plainEntry("Dup");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  MoHandle* a = nullptr;
  MoHandle* b = nullptr;
  const uint32_t counter = moGetChangeCounter();
  ASSERT_EQ(MO_installEx(first, &a), 0);
  EXPECT_EQ(moGetChangeCounter(), counter + 1);
  EXPECT_EQ(MO_installEx(second, &b), MO_E_INSTALL_NAME);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(VlmEntryGetInstance(second), nullptr);
  EXPECT_EQ(moGetChangeCounter(), counter + 1);
  ASSERT_EQ(MO_installAllowMultiple(second, &b), 0);
  EXPECT_NE(b, a);
  // With both installed, a lookup by name still answers the first.
  EXPECT_EQ(moFindByName("Dup"), a);
}

// The entry gets into the list but has no name, since "../x" holds characters a scope may not
// have. Allowing multiple installs lifts only the duplicate check, so both calls refuse it.
TEST_F(VlmInstall, ScopeOutsideTheNameAlphabetLeavesNoNameAndIsRefused) {
  testsupport::ModuleDesc desc;
  desc.name = "Esc";
  desc.extensionXml = "<VlModul Version=\"1.0\">\n\t<HeaderExt Scope=\"../x\" />\n</VlModul>";
  desc.sections = {std::vector<uint8_t>(16, 1)};
  VlmEntry* entry = plainEntry(desc);
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(VlmEntryGetName(entry), nullptr);
  MoHandle* handle = nullptr;
  EXPECT_EQ(MO_installEx(entry, &handle), MO_E_INSTALL_NAME);
  EXPECT_EQ(MO_installAllowMultiple(entry, &handle), MO_E_INSTALL_NAME);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(VlmEntryGetInstance(entry), nullptr);
}

TEST_F(VlmInstall, WrongChecksumAnswers8020) {
  VlmEntry* entry = plainEntry("Chk");
  ASSERT_NE(entry, nullptr);
  // The byte is changed after the entry was inserted, so the install has to compute the checksum
  // from the image as it is now. Byte 60 lies beyond the header and the offset table, which end at
  // 44 for two sections.
  static_cast<uint8_t*>(VlmEntryGetImage(entry))[60] ^= 0xFF;
  MoHandle* handle = nullptr;
  EXPECT_EQ(MO_installEx(entry, &handle), MO_E_INSTALL_CHECKSUM);
  EXPECT_EQ(VlmEntryGetInstance(entry), nullptr);
}

// A non-zero object handle marks the module as in use. Both ways of deinstalling then refuse and
// leave the counter, the name lookup and the entry's link untouched.
TEST_F(VlmInstall, BoundObjectHandleRefusesDeinstallation) {
  VlmEntry* entry = plainEntry("Bound");
  MoHandle* handle = nullptr;
  ASSERT_EQ(MO_installEx(entry, &handle), 0);
  ASSERT_TRUE(moSetObjectHandle(handle, 0x1234));
  const uint32_t counter = moGetChangeCounter();
  EXPECT_EQ(MO_deinst(handle), MO_E_DEINST_BOUND);
  EXPECT_EQ(MO_deinstAndDelete(handle), MO_E_DEINST_BOUND);
  EXPECT_EQ(moGetChangeCounter(), counter);
  EXPECT_EQ(moFindByName("::Bound"), handle);
  EXPECT_EQ(VlmEntryGetInstance(entry), handle);

  // Setting the handle to 0 releases the module. This step does not count as a change: the counter
  // rises by just one, for the deinstallation.
  ASSERT_TRUE(moSetObjectHandle(handle, 0));
  EXPECT_EQ(MO_deinst(handle), 0);
  EXPECT_EQ(moGetChangeCounter(), counter + 1);
  EXPECT_EQ(moFindByName("::Bound"), nullptr);
  EXPECT_EQ(VlmEntryGetInstance(entry), nullptr);
  EXPECT_EQ(MO_deinst(handle), MO_E_DEINST_FREE);  // stale now
}

TEST_F(VlmInstall, DeinstAndDeleteKeepsPlainEntriesAndDeletesOthers) {
  VlmEntry* plain = plainEntry("Plain");
  MoHandle* handle = nullptr;
  ASSERT_EQ(MO_installEx(plain, &handle), 0);
  EXPECT_EQ(MO_deinstAndDelete(handle), 0);
  // The plain entry is deinstalled but stays in the list, whereas the UserROM entry below
  // disappears from it.
  EXPECT_EQ(VlmListFindByName("::Plain"), plain);

  VlmEntry* stored = store("Rom1", module("Rom1").bytes);
  ASSERT_NE(stored, nullptr);
  ASSERT_EQ(MO_installEx(stored, &handle), 0);
  EXPECT_EQ(MO_deinstAndDelete(handle), 0);
  EXPECT_EQ(VlmListFindByName("::Rom1"), nullptr);
}

TEST_F(VlmInstall, SearchByTypeFindsAModuleInUserRamOnly) {
  auto built = module("Cfg");
  // The type is header byte 2. Changing it breaks the checksum, so the module has to be sealed
  // again before it is stored.
  built.bytes[2] = 0x81;
  testsupport::sealModule(built.bytes);
  void* address = nullptr;
  ASSERT_EQ(0, VlmAllocEntry(0x81, VLM_MEM_USERRAM, (uint32_t)built.bytes.size(), "Cfg", &address));
  memcpy(address, built.bytes.data(), built.bytes.size());
  ASSERT_EQ(0, VlmFlushSyncModuleMemory(address));
  ASSERT_NE(store("Other", module("Other").bytes), nullptr);  // UserROM, type 17

  MoSearchState state{};
  void* image = nullptr;
  // The search needs no installed handle: neither module here has one. The restart flag begins at
  // the start of the store, and the state records where the match was found.
  EXPECT_EQ(MO_ivzsearch(0, nullptr, 0x81, MO_SEARCH_RESTART | MO_SEARCH_TYPE, &state, &image), 0);
  EXPECT_EQ(image, address);
  EXPECT_EQ(state.memClass, (uint32_t)VLM_MEM_USERRAM);
  // Without the restart flag the search goes on behind the last match, and finds no second module
  // of this type.
  EXPECT_EQ(MO_ivzsearch(0, nullptr, 0x81, MO_SEARCH_TYPE, &state, &image), MO_E_SEARCH_NONE);
  EXPECT_EQ(image, nullptr);

  EXPECT_EQ(MO_ivzsearch(0, "Other", 0, MO_SEARCH_RESTART | MO_SEARCH_NAME, &state, &image), 0);
  EXPECT_NE(image, nullptr);
  EXPECT_EQ(MO_ivzsearch(0, "Nobody", 0, MO_SEARCH_RESTART | MO_SEARCH_NAME, &state, &image), MO_E_SEARCH_NONE);
  // A state the search did not fill itself yields status 0 with a null image, so a caller must
  // test the image as well as the status.
  MoSearchState foreign{7, nullptr};
  EXPECT_EQ(MO_ivzsearch(0, nullptr, 0, 0, &foreign, &image), 0);
  EXPECT_EQ(image, nullptr);
}

}  // namespace
