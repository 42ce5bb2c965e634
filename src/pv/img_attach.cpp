// The I/O scheduler makes and owns the image table; the task classes' copy
// devices read it as image consumers. Both sit below this layer, so the
// table hands them its operations here.
#include "cyclicsystem/cpydev/cpydev.h"
#include "cyclicsystem/sios.h"
#include "pv/img.h"

extern "C" void imgAttachScheduler(void) {
  static const SiosImageTableOps ops = {imgInit, imgExit, imgSetNotifyCallback};
  siosSetImageTableOps(&ops);
  static const CpydevConsumerOps consumers = {imgConsumerAlloc, imgConsumerAct, imgConsumerFree};
  DdxxTccSetConsumerOps(&consumers);
}
