// The program pool: creation, validation, enabling and iteration.
#include <cstring>

#include "cyclicsystem/cyp_state.h"
#include "diagnostics/profiler/profiler.h"
#include "kernel/base/kores.h"

// Owns the pool that holds the program records and turns record pointers back into pool handles.
// cypInit must run first; until then creation and lookups give null and no record counts as valid.
// A record is created as allocated, becomes active through cypEnable and ends in cypRelease, and
// the other operations validate it through cypValidHandle before touching it.
doaPool* g_cypPool;

namespace {

constexpr uint32_t kFirstBlock = 32;

}  // namespace

doaHandle cypValidHandle(const cypRecord* record) {
  if (!g_cypPool || !record) return 0;
  doaHandle h = doaGetHandleByData(g_cypPool, record);
  // The handle must lead back to exactly this address, so a pointer into the middle of an element
  // is refused.
  if (!h || doaGetObjectDataUnchecked(g_cypPool, h) != record) return 0;
  uint32_t state = doaGetObjectState(g_cypPool, h);
  return (state == DOA_ALLOCATED || state == DOA_ACTIVE) ? h : 0;
}

bool cypValid(const cypRecord* record) { return cypValidHandle(record) != 0; }

bool cypActive(const cypRecord* record) {
  doaHandle h = cypValidHandle(record);
  return h && doaIsActive(g_cypPool, h);
}

// Does not touch the class chain: a linked record must be unlinked first, or the chain would keep
// pointing at a freed element.
void cypRelease(cypRecord* record) {
  doaHandle h = cypValidHandle(record);
  if (!h) return;
  if (record->name) kostrpartFree(koresGetStrPart("COMM"), record->name);
  record->name = nullptr;
  record->state = CYP_STATE_FREE;
  doaFreeObject(g_cypPool, h);
}

extern "C" {

int cypInit(void) {
  if (!g_cypPool) g_cypPool = doaCreate(sizeof(cypRecord), kFirstBlock);
  return g_cypPool != nullptr;
}

cypRecord* cypCreateProg(void* module) {
  if (!g_cypPool) return nullptr;
  doaHandle h = doaNewObject(g_cypPool);
  if (!h) return nullptr;
  auto* r = static_cast<cypRecord*>(doaGetObjectDataUnchecked(g_cypPool, h));
  // Clears what an earlier user of the element may have left; cypRelease would otherwise free a
  // stale name.
  std::memset(r, 0, sizeof *r);
  r->module = module;
  return r;
}

void cypEnable(cypRecord* record) {
  doaHandle h = cypValidHandle(record);
  if (!h) return;
  doaActivateObject(g_cypPool, h);
  // Overwrites the state, so a caller that wants CYP_STATE_RUNNING sets it after enabling.
  record->state = CYP_STATE_INSTALLED;
  KoProfilerRegisterProgram(record);
}

void cypDisable(cypRecord* record) {
  doaHandle h = cypValidHandle(record);
  if (!h) return;
  doaDeactivateObject(g_cypPool, h);
  KoProfilerUnregisterProgram(record);
}

int cypFree(cypRecord* record) {
  if (!cypValid(record)) return 0;
  cypRelease(record);
  return 1;
}

cypRecord* cypGetFirst(void) {
  if (!g_cypPool) return nullptr;
  doaHandle h = doaGetNextHandle(g_cypPool, 0);
  return h ? static_cast<cypRecord*>(doaGetObjectData(g_cypPool, h)) : nullptr;
}

// The search continues from the given record's handle, so fetch the next record before freeing
// this one; a freed record ends the iteration.
cypRecord* cypGetNext(cypRecord* record) {
  doaHandle start = cypValidHandle(record);
  if (!start) return nullptr;
  doaHandle h = doaGetNextHandle(g_cypPool, start);
  return h ? static_cast<cypRecord*>(doaGetObjectData(g_cypPool, h)) : nullptr;
}

// Only dynamic programs have names until module programs are bound to
// their modules; a name without a scope is looked up as "::" and the name.
cypRecord* cypFindByName(const char* name) {
  if (!name) return nullptr;
  char qualified[33];
  if (!std::strstr(name, "::")) {
    // Two colons, 30 characters and the terminator fill the 33 bytes exactly.
    if (std::strlen(name) > 30) return nullptr;
    qualified[0] = qualified[1] = ':';
    std::strcpy(qualified + 2, name);
    name = qualified;
  }
  for (cypRecord* r = cypGetFirst(); r; r = cypGetNext(r))
    if (r->name && std::strcmp(r->name, name) == 0) return r;
  return nullptr;
}

char* cypGetName(cypRecord* record, char* buffer, uint32_t size) {
  if (!cypValid(record) || !record->name || !buffer || size == 0) return nullptr;
  std::strncpy(buffer, record->name, size - 1);
  // strncpy leaves a longer name unterminated; with size 4, "::abc" becomes "::a".
  buffer[size - 1] = '\0';
  return buffer;
}

}  // extern "C"
