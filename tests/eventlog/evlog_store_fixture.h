#pragma once
// Logbooks as the runtime keeps them: modules of the module store over the
// fake NV devices, with notification hooks up. The boot helpers do what
// the runtime's boot does with them: load the NV memory into the store and
// open the logbook modules, and, standing in for the start-up's module
// installation, install every store entry before the logbooks attach.
#include <cstring>
#include <string>
#include <vector>

#include "../nvmem/nvblock_fixture.h"
#include "configuration/koreg.h"
#include "eventlog/eventlog.h"
#include "eventlog/evlog_state.h"
#include "kernel/konot.h"
#include "startup/module/mo_handle.h"
#include "startup/module/vlm.h"
#include "startup/module/vlm_install.h"

struct EvlogBook {
  const char* key;  // sub-key of "KOLOGGER"
  uint32_t size;
  uint32_t id;
};

class EvlogStoreTest : public NvBlockTest {
 protected:
  void SetUp() override {
    NvBlockTest::SetUp();
    startLogger();
  }

  static void startLogger() {
    ASSERT_TRUE(VlmListCreate());
    ASSERT_TRUE(moInit());
    ASSERT_EQ(0, konotInit());
    ER_setWriteHook(nullptr);
    ASSERT_EQ(0, eventLogInit());
  }

  static void configure(std::initializer_list<EvlogBook> books) {
    KORegHandle root = 0, key = 0;
    ASSERT_EQ(0, KORegCreateKey(KOREG_ROOT, "KOLOGGER", 0, &root, nullptr));
    for (const EvlogBook& b : books) {
      ASSERT_EQ(0, KORegCreateKey(root, b.key, 0, &key, nullptr));
      ASSERT_EQ(0, KORegSetValue(key, "LogDataLen", 0, KOREG_TYPE_LONG, &b.size, 4));
      ASSERT_EQ(0, KORegSetValue(key, "LogID", 0, KOREG_TYPE_LONG, &b.id, 4));
    }
  }

  // NV memory into the store, then the logbooks out of it.
  static uint16_t boot(uint32_t memType) {
    EXPECT_EQ(0, NvLoadMemory(memType));
    EXPECT_EQ(0, VlmLoadFromNv(memType, VLM_PREFIX_ALL));
    return eventLogLoad(memType);
  }

  // The start-up: every module of the store is installed, then the
  // logbooks attach theirs.
  static void startUp() {
    for (VlmEntry* e = VlmListNext(nullptr, VLM_NEXT_ANY, 0); e; e = VlmListNext(e, VLM_NEXT_ANY, 0))
      if (!VlmEntryGetInstance(e)) {
        EXPECT_EQ(0, MO_installEx(e, nullptr));
      }
    eventLogAddMoObjectRef();
  }

  static EventLogState& state(EventLogHandle h) { return *evlogStateOf(h); }

  static VlmEntry* entryOf(EventLogHandle h) { return VlmListFindByImage(state(h).image); }

  // The name of the NV block that holds the logbook's module.
  static std::string blockName(EventLogHandle h) {
    VlmEntry* e = entryOf(h);
    NvBlock* b = e ? VlmEntryGetNvObject(e) : nullptr;
    if (!b) return "";
    char name[NV_NAME_SIZE] = {};
    NvGetName(b, name, sizeof name);
    return name;
  }

  static const char* deviceOf(uint32_t memType) {
    return memType == 0 ? "SYSROM" : memType == 2 ? "USERROM" : "USERRAM";
  }

  // The device's copy of the logbook's module, empty when there is none.
  static fakenv::Bytes stored(EventLogHandle h) {
    std::lock_guard g(fakenv::lock);
    auto& objects = fakenv::devices[deviceOf(state(h).memType)].objects;
    auto it = objects.find(blockName(h));
    return it == objects.end() ? fakenv::Bytes{} : it->second;
  }

  static bool flushedToDevice(EventLogHandle h) {
    fakenv::Bytes copy = stored(h);
    return copy.size() == state(h).imageLength && std::memcmp(copy.data(), state(h).image, copy.size()) == 0;
  }

  // The control block as the device holds it.
  static EventLogControl storedControl(EventLogHandle h) {
    EventLogControl c{};
    fakenv::Bytes copy = stored(h);
    const auto offset = static_cast<size_t>(reinterpret_cast<uint8_t*>(state(h).ring.control) -
                                            static_cast<uint8_t*>(state(h).image));
    if (copy.size() >= offset + sizeof c) std::memcpy(&c, copy.data() + offset, sizeof c);
    return c;
  }

  // Code, severity and text of a record.
  struct Read {
    uint16_t status;
    uint32_t code, severity;
    std::string text;
  };
  static Read readRecord(EventLogHandle h, uint32_t id) {
    Read r{};
    r.status = eventLogRead(h, id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &r.code,
                            &r.severity, nullptr);
    char buffer[256] = {};
    uint32_t length = 0;
    eventLogBinaryDataRead(h, id, sizeof buffer - 1, buffer, &length);
    r.text = buffer;
    return r;
  }
  static uint32_t lastId(EventLogHandle h) {
    uint32_t id = 0;
    EXPECT_EQ(0, eventLogCurrentRecordIdGet(h, &id));
    return id;
  }
};
