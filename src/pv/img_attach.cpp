// The I/O scheduler makes and owns the image table.
#include "cyclicsystem/sios.h"
#include "pv/img.h"

extern "C" void imgAttachScheduler(void) {
  static const SiosImageTableOps ops = {imgInit, imgExit, imgSetNotifyCallback};
  siosSetImageTableOps(&ops);
}
