#include "kernel/vlisc.h"
#include "kernel/vlisc_host.h"

namespace {

uint32_t compareExchange(uint32_t newValue, uint32_t expected, volatile uint32_t* address) {
  __atomic_compare_exchange_n(address, &expected, newValue, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return expected;  // the value found, whether or not it was replaced
}

}  // namespace

extern "C" void vliscRegisterInterlocked(void) { vliscSetCompareExchange(compareExchange); }
