#include "kernel/sysstate.h"

namespace {

constexpr SysStateBlock startState() {
  SysStateBlock block{};
  block.bootProgress = -1;
  return block;
}

// Constant-initialised, so the block holds its start values before any
// constructor of the process runs.
alignas(4) constinit SysStateBlock g_sysState = startState();

alignas(4) uint8_t g_basisVw[SYS_BASIS_VW_SIZE];

constinit void* g_anchor[SYS_ANCHOR_WORDS] = {&g_sysState, nullptr, g_basisVw, nullptr, nullptr};

bool isAligned4(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 3u) == 0; }

}  // namespace

extern "C" {

void** GetRpsAnchorAddress(uint32_t index) { return index < SYS_ANCHOR_WORDS ? &g_anchor[index] : nullptr; }

uint32_t spsgloblGetTickCount(void) { return g_sysState.tick10msCount; }

bool sysGlobalsCheckAlign(void) { return isAligned4(&g_sysState); }
bool basisVwCheckAlign(void) { return isAligned4(g_basisVw); }

}  // extern "C"
