// The root task's steps whose owners are bound: the event logger reached
// through its installed entry points, and the module list, module handles
// and cyclic program pool brought up together.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../nvmem/nvblock_fixture.h"
#include "cyclicsystem/cyp.h"
#include "startup/module/mo_handle.h"
#include "startup/module/vlm.h"
#include "startup/roottask/root_event_logger.h"
#include "startup/roottask/root_steps.h"
#include "support/module_builder.h"

namespace {

const RootStep& row(const char* traceText) {
  size_t count = 0;
  const RootStep* steps = rootSteps(&count);
  for (size_t i = 0; i < count; ++i)
    if (steps[i].traceText && std::strcmp(steps[i].traceText, traceText) == 0) return steps[i];
  ADD_FAILURE() << "no step " << traceText;
  static const RootStep none{};
  return none;
}

int g_inits;
int g_closes;
uint16_t g_initStatus;
uint16_t fakeInit() { return ++g_inits, g_initStatus; }
void fakeClose() { ++g_closes; }

TEST(RootEventLogger, StepFollowsTheInstalledLoggersStatus) {
  const RootStep& step = row("eventLogInit");
  ASSERT_NE(step.run, nullptr);
  // Nothing installed: the start must not go on without logbooks.
  rootSetEventLogger(nullptr);
  EXPECT_FALSE(step.run());
  rootEventLoggerClose();

  g_inits = g_closes = 0;
  const RootEventLogger logger{fakeInit, fakeClose, nullptr};
  rootSetEventLogger(&logger);
  g_initStatus = 31241;
  EXPECT_FALSE(step.run());
  g_initStatus = 0;
  EXPECT_TRUE(step.run());
  EXPECT_EQ(g_inits, 2);
  EXPECT_EQ(g_closes, 0);
  rootEventLoggerClose();
  EXPECT_EQ(g_closes, 1);

  // An installed table without a close is still safe at shutdown.
  const RootEventLogger initOnly{fakeInit, nullptr, nullptr};
  rootSetEventLogger(&initOnly);
  rootEventLoggerClose();
  EXPECT_EQ(g_closes, 1);
  rootSetEventLogger(nullptr);
}

class RootModuleStep : public NvBlockTest {};

TEST_F(RootModuleStep, BringsUpTheListTheHandlesAndTheProgramPool) {
  // Each test case runs in a process of its own: nothing is up before.
  EXPECT_EQ(cypCreateProg(nullptr), nullptr);
  const RootStep& step = row("VlmList_Create");
  ASSERT_NE(step.run, nullptr);
  ASSERT_TRUE(step.run());

  testsupport::ModuleDesc desc;
  desc.name = "rootmod";
  desc.sections = {std::vector<uint8_t>(16, 0), std::vector<uint8_t>(32, 5)};
  testsupport::BuiltModule built = testsupport::buildModule(desc);
  void* address = nullptr;
  ASSERT_EQ(0, VlmAllocEntry(17, VLM_MEM_USERROM, static_cast<uint32_t>(built.bytes.size()), "rootmod.br", &address));
  std::memcpy(address, built.bytes.data(), built.bytes.size());
  ASSERT_EQ(0, VlmFlushSyncModuleMemory(address));
  VlmEntry* entry = VlmListFindByImage(address);
  ASSERT_NE(entry, nullptr);
  MoHandle* handle = moCreate(entry);
  ASSERT_NE(handle, nullptr);
  moActivate(handle);
  EXPECT_EQ(moGetEntry(handle), entry);

  cypRecord* program = cypCreateProg(address);
  ASSERT_NE(program, nullptr);
  EXPECT_EQ(program->module, address);
  cypFree(program);
}

TEST_F(RootModuleStep, TheSimulatedSystemModulesFollowTheModuleSystem) {
  ASSERT_TRUE(row("VlmList_Create").run());
  ASSERT_EQ(0u, VlmListCount());
  const RootStep& step = row("NonCyclicVlmodulSim");
  ASSERT_NE(step.run, nullptr);
  ASSERT_TRUE(step.run());
  EXPECT_EQ(34u, VlmListCount());
}

}  // namespace
