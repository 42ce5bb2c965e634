/*
 * Keeps the boot defaults in file-local variables that start as zero or empty text, so a getter
 * called before its setter still gives a definite answer.
 */
#include "startup/boot_defaults.h"

#include <cstring>

namespace {

uint8_t g_diag = 0;
uint32_t g_moduleNumber = 0;
int32_t g_serial = 0;
char g_targetIdent[BOOT_TARGET_IDENT_MAX + 1] = "";

}  // namespace

void bootSetDiagArgument(uint8_t flag) { g_diag = flag; }

uint8_t bootIsDiagArgument(void) { return g_diag; }

void bootSetModuleNumberDefault(uint32_t number) { g_moduleNumber = number; }

uint32_t bootGetModuleNumberDefault(void) { return g_moduleNumber; }

void bootSetSerialDefault(int32_t number) { g_serial = number == -1 ? 0 : number; }

int32_t bootGetSerialDefault(void) { return g_serial; }

void bootSetTargetIdentDefault(const char* text) {
  // The array is one byte longer than the longest copy, so clearing it first keeps the text
  // terminated even when strncpy fills all the characters it may.
  std::memset(g_targetIdent, 0, sizeof g_targetIdent);
  if (text) std::strncpy(g_targetIdent, text, BOOT_TARGET_IDENT_MAX);
}

const char* bootGetTargetIdentDefault(void) { return g_targetIdent; }
