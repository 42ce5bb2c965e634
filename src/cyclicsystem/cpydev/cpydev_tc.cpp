// What the copy device asks of its task class.
#include "cyclicsystem/cpydev/cpydev_int.h"
#include "cyclicsystem/tc.h"

DmStatus cpydevStartClass(const char* className) {
  TcRecord* tc = TcGetHandle(className);
  if (tc == nullptr) return 0;
  return TcStartCyclicIfRequired(tc) == 0 ? 0 : CPYDEV_E_OPEN;
}

uint32_t cpydevClassCycleTime(const char* className) {
  TcRecord* tc = TcGetHandle(className);
  return tc != nullptr ? TcInfoGetCycleTime(tc) : 0;
}
