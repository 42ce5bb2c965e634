/*
 * Wraps a file table so that each changing operation passes through one shared step counter, which
 * decides whether it reaches the real table, is refused or ends the process. Call faFaultWrap
 * before using the wrapped functions, since it fills the table they forward to, then faFaultArm to
 * restart the count and choose the step.
 */
#include "support/fault_fa.h"

#include <unistd.h>

namespace testsupport {
namespace {

FA_FILOWIO inner;
int counted = 0;
// The count starts at 0, so -1 matches no step until a fault is armed.
int faultStep = -1;
FaFault faultKind = FaFault::none;
bool readsFail = false;

// Whether the operation may run; a crash ends the process here.
bool pass() {
  // Refused steps count too: armed with step 2 and fail, calls 0 and 1 run, 2 fails and 3 runs
  // again.
  int step = counted++;
  if (step != faultStep || faultKind == FaFault::none) return true;
  // _exit skips exit handlers and stdio flushing, as a real crash would.
  if (faultKind == FaFault::crash) _exit(9);
  return faultKind != FaFault::fail;
}

FaFile* fileCreate(FaDirListing* l, const char* name) { return pass() ? inner.faFileCreate(l, name) : nullptr; }
bool fileSeek(FaFile* f, uint32_t offset) { return pass() && inner.faFileSeek(f, offset); }
bool fileFlush(FaFile* f) { return pass() && inner.faFileFlush(f); }
bool deleteByName(FaDirListing* l, const char* name) { return pass() && inner.faDirDeleteEntryByName(l, name); }

bool fileWrite(FaFile* f, const void* data, uint32_t length, uint32_t* count) {
  // Must be worked out before pass(), which advances counted.
  bool torn = counted == faultStep && faultKind == FaFault::tornCrash;
  if (!pass() && !torn) return false;
  if (torn) {
    inner.faFileWrite(f, data, length / 2, count);
    _exit(9);
  }
  return inner.faFileWrite(f, data, length, count);
}

bool fileRead(FaFile* f, void* buffer, uint32_t length, uint32_t* count) {
  return !readsFail && inner.faFileRead(f, buffer, length, count);
}

}  // namespace

void faFaultFailReads(bool fail) { readsFail = fail; }

void faFaultArm(int step, FaFault fault) {
  counted = 0;
  faultStep = step;
  faultKind = fault;
}

int faFaultSteps() { return counted; }

FA_FILOWIO faFaultWrap(const FA_FILOWIO* table) {
  inner = *table;
  // Operations not replaced below keep going straight to the real table, uncounted.
  FA_FILOWIO wrapped = *table;
  wrapped.faFileCreate = fileCreate;
  wrapped.faFileSeek = fileSeek;
  wrapped.faFileFlush = fileFlush;
  wrapped.faDirDeleteEntryByName = deleteByName;
  wrapped.faFileWrite = fileWrite;
  wrapped.faFileRead = fileRead;
  return wrapped;
}

}  // namespace testsupport
