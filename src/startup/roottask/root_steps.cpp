#include "startup/roottask/root_steps.h"

#include "configuration/koreg.h"
#include "configuration/sysconf/sysconf_nv.h"
#include "cyclicsystem/cyp.h"
#include "dd_io/dm.h"
#include "diagnostics/debuglog/debuglog.h"
#include "exception/debugapi/debug_api.h"
#include "exception/exc.h"
#include "kernel/konot.h"
#include "kernel/sysstate.h"
#include "kernel/target_services.h"
#include "nvmem/ficlass.h"
#include "nvmem/koreg_nvstore.h"
#include "nvmem/nvblock/nvblock.h"
#include "startup/module/mo_handle.h"
#include "startup/module/vlm.h"
#include "startup/module/vlm_create.h"
#include "startup/restart/rstc.h"
#include "startup/restart/rstc_links.h"
#include "startup/roottask/root_boot_stand_in.h"
#include "startup/roottask/root_event_logger.h"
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

// The saver must have its store before it can run; it touches the store
// only once the boot is done, long after the NV memory is up.
bool sysconfNvHandler() {
  koregNvStoreInstall();
  return SysconfNvInit() == 0;
}

bool notificationHooks() {
  konotInit();  // its result is ignored: producers work without hooks
  return true;
}

bool deviceManager() { return DmInit() == 0; }

// The block layer starts "NvFlushHandler" itself; the synchronous, NMI and
// asynchronous flush modules and the flush notification are not part of
// the runtime yet and join this step, all always called, when they are.
bool nvMemory() { return NvApiInit() == 0; }

// Each part is tried only once the one before is up: handles refer to list
// entries, and cyclic programs are made from installed modules.
bool moduleSystem() { return VlmListCreate() && moInit() && cypInit() != 0; }

bool simulatedModules() { return VlmCreateSimModules() == 0; }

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
    {188, "SysconfNvInit", sysconfNvHandler},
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
    {265, "eventLogInit", rootEventLoggerInit},
    {272, "DmInit", deviceManager},
    {279, "KoNvInit", nvMemory},
    {286, "dkmLoadStart", nullptr},             // OPC UA start, access control, debugger services
    {303, "rpsShutdownInit", rpsShutdownInit},
    {310, "ExcLibInit", exceptionLibrary},
    {320, "VlmList_Create", moduleSystem},
    {327, "NonCyclicVlmodulSim", simulatedModules},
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
