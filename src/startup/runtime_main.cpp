#include "startup/runtime_main.h"

#include <openssl/ssl.h>

#include <cstdio>
#include <cstring>

#include "configuration/target_config.h"
#include "host/host_event.h"
#include "host/host_process.h"
#include "host/host_shm.h"
#include "kernel/base/koexc_frame.h"
#include "kernel/fdisk.h"
#include "kernel/rtk_object.h"
#include "kernel/rtk_time_shared.h"
#include "startup/boot_defaults.h"
#include "startup/restart/rstc.h"
#include "startup/root_task.h"
#include "startup/sim_instance_name.h"
#include "startup/sim_instance_objects.h"

namespace {

void setBootDefaults(int argc, char** argv) {
  bootSetDiagArgument(0);
  bootSetModuleNumberDefault(0);
  bootSetSerialDefault(0);
  bootSetTargetIdentDefault("7Q5818.12");
  for (int i = 1; i < argc; ++i) {
    if (argv[i] && std::strncmp(argv[i], "-DIAG", 5) == 0) bootSetDiagArgument(1);
  }
}

// The view stays mapped for the life of the process; the record is never
// released. A mapping too small for the record up to the instance-up word
// would fault the first task that reads the far fields, so it counts as
// not mappable.
bool attachTimeShared(const char* instanceName) {
  HostShm* shm = hostShmOpen(simInstanceObjectName(kSimMappingPrefix, instanceName));
  if (!shm) return false;
  if (hostShmSize(shm) < RTK_TIME_SHARED_MIN_SIZE) {
    hostShmClose(shm);
    return false;
  }
  RtkSetTimeShared(hostShmAddress(shm));
  return true;
}

}  // namespace

int runtimeMain(int argc, char** argv) {
  // Sockets need no start on this host (Winsock does on the original one).
  setBootDefaults(argc, argv);
  char instanceName[SIM_INSTANCE_NAME_SIZE];
  simReadInstanceName(instanceName);
  if (!attachTimeShared(instanceName)) return 1;

  // Results are not tested: each subsystem reports its own state later.
  RtkKernelInit();
  koexcInit();
  fdiskInit(0);
  targetConfigLoad();
  OPENSSL_init_ssl(0, nullptr);

  // The root task is created at a raised priority so that it inherits the
  // head start; a host that does not permit the raise only costs that.
  bool raised = hostProcessRaisePriority();
  if (!raised) std::fprintf(stderr, "ferrant: raised start-up priority not permitted; starting at normal priority\n");
  if (rootTaskCreate() != 0) return 1;
  if (raised) hostProcessDropPriority();

  HostEvent* stop = hostEventCreate(simInstanceObjectName(kSimStopEventPrefix, instanceName));
  if (stop) {
    // A signal left from an earlier run of the instance must not end this one.
    hostEventReset(stop);
    hostEventWait(stop, kHostEventForever);
    hostEventClose(stop);
  } else {
    std::fprintf(stderr, "ferrant: stop event not available; ending\n");
  }
  // Like every other end of the run, through "KoShutdown" with kind 1.
  sysFatalStop();
  return 0;
}
