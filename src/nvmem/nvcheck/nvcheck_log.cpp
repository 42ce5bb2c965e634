// The report of one check and repair.
#include <string.h>

#include "diagnostics/debuglog/debuglog.h"
#include "kernel/base/kostr.h"
#include "kernel/er_write.h"
#include "nvmem/nvcheck/nvcheck.h"
#include "nvmem/nvfilestorage/nvfs_state.h"

#define NVCHECK_MESSAGE_SIZE 256u

// The texts for 1 and 3 end in a colon because logRepair lists the files behind them; the others
// are complete sentences.
static const char* verdictText(int verdict) {
  switch (verdict) {
    case 1: return "One module on the primary partition was inconsistent: ";
    case 2: return "The primary partition contained inconsistent data. ";
    case 3: return "One module on the secondary partition was inconsistent: ";
    case 4: return "The secondary partition contained inconsistent data. ";
    case 5: return "The safe module system is ok. ";
    default: return "The safe module system is damaged beyond repair. ";
  }
}

static const char* kindText(NvBlockDiffKind kind) {
  switch (kind) {
    case NVDIFF_ONLY_SOURCE: return " was restored (created) from the other partition.";
    case NVDIFF_ONLY_TARGET: return " was removed.";
    case NVDIFF_DIFFERENT: return " was restored from the other partition.";
  }
  return "";
}

// Appends as far as room remains; the message is cut, never overrun.
static void append(char* message, const char* piece) {
  // The message starts zeroed and stays terminated, so used is at most 255 and at least one byte
  // is left for the terminator.
  size_t used = strlen(message);
  kostrlcpy(message + used, piece, NVCHECK_MESSAGE_SIZE - used);
}

// Verdict 1 with one differing file X and success gives "One module on the primary partition was
// inconsistent: X was restored from the other partition." as event 26261.
void logRepair(bool success, int verdict, kolistHead* diffs) {
  char message[NVCHECK_MESSAGE_SIZE] = {};
  append(message, verdictText(verdict));
  bool none = false;
  if (diffs != nullptr && (verdict == 1 || verdict == 3)) {
    // Stays false for the other verdicts, even with an empty list, because it also decides below
    // about the logbook entry.
    none = kolistIsEmpty(diffs);
    for (kolistNode* n = kolistNext(kolistHeadAsNode(diffs)); n != nullptr; n = kolistNext(n)) {
      auto* d = reinterpret_cast<NvBlockDiff*>(n);
      append(message, d->name);
      append(message, kindText(d->kind));
    }
    if (none) append(message, "(none)");
  }
  uint32_t event = NVCHECK_EV_NOT_REPAIRED, level = ER_TYPE_ERROR;
  if (diffs == nullptr) {
    append(message, "Restoring the partition is not possible.");
  } else if (success) {
    event = NVCHECK_EV_REPAIRED;
    level = ER_TYPE_INFO;
  } else {
    append(message, "Restoring the partition failed.");
  }
  debugLog(nvFileOperatingStateName(), success ? 1 : 0, __LINE__, __FILE__, "logRepair", "%s", message);
  // An empty list under verdict 1 or 3 goes to the debug log alone, without a logbook entry.
  if (!none) ER_write_string(event, 0, level, 0, message);
}
