/*
 * Turns display sub-codes into text, version and mode messages for the shared ring. Sub-codes 4 to
 * 8 store a boot-mode text, and 2 and 3 append the stored text to their own line, so what they
 * send depends on what came before. The status tells whether the sub-code was known, not whether
 * the ring took the message.
 */
#include <cstdio>
#include <cstring>
#include <mutex>

#include "dd_io/ddnthw/ddnthw_int.h"

namespace {

constexpr size_t kVersionBytes = 6;  // five characters and a zero

// The last boot-mode text, repeated behind the service and run lines.
std::mutex g_bootModeLock;
char g_bootMode[64] = "";

void sendBootMode(const char* text) {
  {
    std::lock_guard<std::mutex> guard(g_bootModeLock);
    std::snprintf(g_bootMode, sizeof g_bootMode, "%s", text);
  }
  DdNtHwTextMessage(text);
}

// After sub-code 4, sub-code 3 sends its head followed by "boot mode: warm restart". The line is
// built under the lock but sent after its release, so the ring's lock is not taken while this one
// is held.
void sendWithBootMode(const char* head) {
  char line[DDNTHW_TEXT_MAX + 1];
  {
    std::lock_guard<std::mutex> guard(g_bootModeLock);
    std::snprintf(line, sizeof line, "%s%s", head, g_bootMode);
  }
  DdNtHwTextMessage(line);
}

void bootBanner() {
  char version[kVersionBytes] = "";
  const DdNtHwSystemOps& ops = ddnthwOps();
  // A missing or failing service leaves the version empty; both messages are still sent.
  if (!ops.sysSwVersion || !ops.sysSwVersion(version, sizeof version)) version[0] = '\0';
  version[kVersionBytes - 1] = '\0';
  char line[DDNTHW_TEXT_MAX + 1];
  std::snprintf(line, sizeof line, "Velmora Kovara %s booting...", version);
  DdNtHwTextMessage(line);
  DdNtHwVersionMessage(version);
}

}  // namespace

DmStatus ddnthwDisplay(uint32_t subCode) {
  switch (subCode) {
    case 1: bootBanner(); break;
    case 2:
      // Diagnosis mode, set by sub-code 8, survives the service line, whereas sub-code 3 switches
      // to run mode from any mode.
      if (ddnthwModeGet() != DDNTHW_MODE_DIAG) ddnthwModeSet(DDNTHW_MODE_SERVICE);
      sendWithBootMode("Service    ");
      break;
    case 3:
      DdNtHwModeRun();
      sendWithBootMode("Run        ");
      break;
    case 4: sendBootMode("boot mode: warm restart"); break;
    case 5: sendBootMode("boot mode: cold restart"); break;
    case 6: sendBootMode("boot mode: reset"); break;
    case 7: sendBootMode("boot mode: error"); break;
    case 8:
      ddnthwModeSet(DDNTHW_MODE_DIAG);
      sendBootMode("boot mode: diagnosis");
      break;
    case 9: DdNtHwTextMessage("shutdown... waiting for poweroff"); break;
    case 10: DdNtHwTextMessage("shutdown..."); break;
    default: return DDNTHW_E_BAD;
  }
  return 0;
}
