// The task-class layer reaches the init/exit task, the exception task
// class and the idle-time generator through its extension table, since
// they are built on top of it.
#include "cyclicsystem/tcidle.h"
#include "cyclicsystem/tcie.h"

extern "C" void tcInstallExtensions(void) {
  static const TcExtensionOps ops = {ieAttach, ieDetach, tcExcBody, tcExcTrigger, tcIdleGenInit};
  tcSetExtensionOps(&ops);
}
