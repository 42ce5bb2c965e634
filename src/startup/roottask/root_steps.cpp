#include "startup/roottask/root_steps.h"

#include "configuration/koreg.h"
#include "dd_io/dm.h"
#include "diagnostics/debuglog/debuglog.h"
#include "exception/debugapi/debug_api.h"
#include "exception/exc.h"
#include "kernel/konot.h"
#include "kernel/sysstate.h"
#include "kernel/target_services.h"
#include "nvmem/ficlass.h"
#include "startup/restart/rstc.h"
#include "startup/restart/rstc_links.h"
#include "startup/roottask/root_boot_stand_in.h"
#include "startup/sim_instance_name.h"

namespace {

SysStateBlock* stateBlock() { return static_cast<SysStateBlock*>(*GetRpsAnchorAddress(0)); }

bool memCheckSetup() {
  SysStateBlock* s = stateBlock();
  s->bootPhase = 1;
  s->bootProgress = -1;
  return true;  // no memory check on this host
}

bool debugLogFirst() {
  debugLogInit();
  return true;
}

bool restartControl() {
  if (!rstcInit()) return false;
  rstcAttachLayers();
  return true;
}

bool registry() { return KORegInit() == 0; }

bool notificationHooks() {
  konotInit();  // its result is ignored: producers work without hooks
  return true;
}

bool deviceManager() { return DmInit() == 0; }

bool exceptionLibrary() {
  // The first part (lock and handler registration) has no owner yet; the
  // exception tasks are started on their own.
  char instanceName[SIM_INSTANCE_NAME_SIZE];
  simReadInstanceName(instanceName);
  return ExcTasksStart(instanceName);
}

bool debugLogSecond() {
  debugLogInit2();
  return true;
}

// Null operations are bound when their subsystems join the runtime.
const RootStep kSteps[] = {
    {139, "MEM_CHECK_SETUP", memCheckSetup},
    {143, "debugLogInit", debugLogFirst},
    {149, "rstcInit", restartControl},
    {155, "debugInitializeApi", debugInitializeApi},
    {162, "KORegInit", registry},
    {169, "cosyInit", nullptr},                 // configuration store
    {0, nullptr, nullptr},                      // gioInit: global I/O events
    {188, "SysconfNvInit", nullptr},            // system configuration NV handler
    {195, "prjInit", nullptr},                  // project version service
    {204, "fiClassInit", fiClassInit},
    {211, "tocInit", nullptr},                  // tables of contents
    {214, "trsfmUnpack", nullptr},              // transfer left by the last run
    {220, "BootUpTiming.InitialiseHardwareDescription", nullptr},  // trace only
    {222, "KoHwdInit", nullptr},                // hardware descriptions
    {237, "KoLoadDefaultSysconfToRegistry", nullptr},  // "@sb" module into the registry
    {244, "SystemGotInit", nullptr},            // runtime symbol table
    {250, "koesInsertSymbols", nullptr},        // built-in name tables
    {258, "konotInit", notificationHooks},
    {265, "eventLogInit", nullptr},             // event logger
    {272, "DmInit", deviceManager},
    {279, "KoNvInit", nullptr},                 // NV memory and its flushes
    {286, "dkmLoadStart", nullptr},             // OPC UA start, access control, debugger services
    {303, "rpsShutdownInit", rpsShutdownInit},
    {310, "ExcLibInit", exceptionLibrary},
    {320, "VlmList_Create", nullptr},           // module list, module handles, cyclic programs
    {327, "NonCyclicVlmodulSim", nullptr},      // simulated system modules
    {343, "BootSoftPlc() end", bootStandIn},
    {355, "debugLogInit2", debugLogSecond},
};

}  // namespace

const RootStep* rootSteps(size_t* count) {
  *count = sizeof kSteps / sizeof kSteps[0];
  return kSteps;
}

bool rootRunSteps(const RootStep* steps, size_t count, size_t* failed) {
  for (size_t i = 0; i < count; ++i) {
    const RootStep& step = steps[i];
    if (step.run && !step.run()) {
      if (failed) *failed = i;
      return false;
    }
    if (step.traceLine) suTrace(ROOT_TRACE_FILE, step.traceLine, step.traceText);
  }
  return true;
}
