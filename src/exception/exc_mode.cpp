/*
 * Answers mode questions from the state block that anchor word 0 points to; without a block, both
 * answers are false.
 */
#include "exception/exc.h"
#include "kernel/sysstate.h"

namespace {

const SysStateBlock* stateBlock() {
  void** word = GetRpsAnchorAddress(0);
  return word ? static_cast<const SysStateBlock*>(*word) : nullptr;
}

}  // namespace

extern "C" bool excIsDiagnosisMode(void) {
  const SysStateBlock* block = stateBlock();
  return block && block->bootMode == ' ';
}

extern "C" bool excIsServiceMode(void) {
  const SysStateBlock* block = stateBlock();
  return block && block->serviceMode != 0;
}
