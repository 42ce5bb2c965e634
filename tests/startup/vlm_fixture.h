#pragma once
// The module store over the fake NV devices: fresh kernel, NV layer,
// store list and handle pool per test process.
#include "../nvmem/nvblock_fixture.h"
#include "support/module_builder.h"
#include "startup/module/mo_handle.h"
#include "startup/module/vlm.h"

class VlmTest : public NvBlockTest {
 protected:
  void SetUp() override {
    NvBlockTest::SetUp();
    ASSERT_TRUE(VlmListCreate());
    ASSERT_TRUE(moInit());
  }

  static testsupport::BuiltModule module(const std::string& name, uint32_t dataBytes = 64, uint8_t flags = 0) {
    testsupport::ModuleDesc desc;
    desc.name = name;
    std::vector<uint8_t> info(16, 0);
    info[0] = 0x12;  // version
    info[6] = 0x34;  // revision
    std::vector<uint8_t> data(dataBytes);
    for (uint32_t i = 0; i < dataBytes; ++i) data[i] = static_cast<uint8_t>(i * 7 + name.size());
    desc.sections = {info, data};
    testsupport::BuiltModule built = testsupport::buildModule(desc);
    if (flags) {
      built.bytes[26] = flags;
      testsupport::sealModule(built.bytes);
    }
    return built;
  }

  // A committed USERROM entry holding `bytes`, written as a module file
  // of that name would be.
  static VlmEntry* store(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    void* address = nullptr;
    EXPECT_EQ(0, VlmAllocEntry(17, VLM_MEM_USERROM, static_cast<uint32_t>(bytes.size()), fileName.c_str(), &address));
    if (!address) return nullptr;
    memcpy(address, bytes.data(), bytes.size());
    EXPECT_EQ(0, VlmFlushSyncModuleMemory(address));
    return VlmListFindByImage(address);
  }

  static MoHandle* install(VlmEntry* entry) {
    MoHandle* handle = moCreate(entry);
    moActivate(handle);
    return handle;
  }
};
