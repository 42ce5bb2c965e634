// Queries of the module API: each holds a use reference while it answers.
#include <string.h>

#include "startup/module/mo_handle_int.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_version.h"
#include "startup/module/scp.h"

namespace {

constexpr uint32_t kVersionTextBytes = 7;

// Reads the handle without checking it, so callers validate it or hold a reference first.
const char* nameRef(MoHandle* handle) { return scpStripEmptyScope(VlmEntryGetName(handle->entry)); }

// Cuts to fit and always terminates: "abcdef" with a length of 4 gives "abc". Refusing length 0
// also keeps length - 1 from wrapping.
char* copyCut(const char* text, char* buffer, uint32_t length) {
  if (!text || !buffer || length == 0) return nullptr;
  size_t n = strlen(text);
  if (n > length - 1) n = length - 1;
  memcpy(buffer, text, n);
  buffer[n] = '\0';
  return buffer;
}

}  // namespace

extern "C" {

// The reference ends with the call, so it does not cover what the caller later does with the
// pointer.
VlmEntry* moGetEntry(MoHandle* handle) {
  MoRef ref(handle);
  return ref ? handle->entry : nullptr;
}

// Only validates the handle and takes no reference, unlike moGetEntry.
VlmEntry* moGetEntryUnchecked(MoHandle* handle) { return moValidate(handle, true) ? handle->entry : nullptr; }

void* moGetModulePtr(MoHandle* handle) {
  MoRef ref(handle);
  return ref ? VlmEntryGetImage(handle->entry) : nullptr;
}

void* moGetModulePtrUnchecked(MoHandle* handle) {
  return moValidate(handle, true) ? VlmEntryGetImage(handle->entry) : nullptr;
}

uint32_t moGetSize(MoHandle* handle) {
  MoRef ref(handle);
  return ref ? VlmEntryGetSize(handle->entry) : 0;
}

uint8_t moGetType(MoHandle* handle) {
  MoRef ref(handle);
  // 0xFF stands for a handle that could not be referenced, here and in the version, revision and
  // memory type queries.
  return ref ? VlmEntryGetType(handle->entry) : 0xFF;
}

uint8_t moGetVersion(MoHandle* handle) {
  MoRef ref(handle);
  return ref ? VlmEntryGetVersion(handle->entry) : 0xFF;
}

uint8_t moGetRevision(MoHandle* handle) {
  MoRef ref(handle);
  return ref ? VlmEntryGetRevision(handle->entry) : 0xFF;
}

uint32_t moGetMemType(MoHandle* handle) {
  MoRef ref(handle);
  return ref ? VlmEntryGetMemType(handle->entry) : 0xFF;
}

bool moGetMTime(MoHandle* handle, RtkRtcTime* time) {
  MoRef ref(handle);
  // With a bad handle the entry is not asked, so the time is left as it was.
  return ref && VlmEntryGetMTime(handle->entry, time);
}

char* moGetVersionText(MoHandle* handle, char* buffer, uint32_t length) {
  // The formatter is given no length, so the room for its text has to be checked here.
  if (!buffer || length < kVersionTextBytes) return nullptr;
  MoRef ref(handle);
  // A bad handle still yields a text, formatted from 0xFF for both numbers; null here means only
  // that the buffer was missing or too small.
  const uint8_t version = ref ? VlmEntryGetVersion(handle->entry) : 0xFF;
  const uint8_t revision = ref ? VlmEntryGetRevision(handle->entry) : 0xFF;
  return moFormatVersionText(version, revision, buffer);
}

void* moGetInitInfo(MoHandle* handle, void* addresses[3]) {
  MoRef ref(handle);
  return ref ? VlmEntryGetInitInfo(handle->entry, addresses) : nullptr;
}

const char* moGetNameRef(MoHandle* handle) {
  MoRef ref(handle);
  return ref ? nameRef(handle) : nullptr;
}

const char* moGetNameRefUnchecked(MoHandle* handle) { return moValidate(handle, true) ? nameRef(handle) : nullptr; }

char* moGetName(MoHandle* handle, char* buffer, uint32_t length) {
  MoRef ref(handle);
  return ref ? copyCut(nameRef(handle), buffer, length) : nullptr;
}

char* moGetNameEx(MoHandle* handle, uint32_t kind, char* buffer, uint32_t length) {
  MoRef ref(handle);
  // These checks cover all the kinds below, including the two scope helpers that get the buffer
  // directly.
  if (!ref || !buffer || length == 0) return nullptr;
  const char* name = VlmEntryGetName(handle->entry);
  if (!name) return nullptr;
  switch (kind) {
    case MO_NAME_QUALIFIED:
      // Copies the name as the entry stores it, while the display kind first strips an empty scope
      // and so matches moGetName.
      return copyCut(name, buffer, length);
    case MO_NAME_SCOPE:
      return scpSplitFQName(name, buffer, length);
    case MO_NAME_BARE:
      return scpGetBaseName(name, buffer, length);
    case MO_NAME_DISPLAY:
      return copyCut(nameRef(handle), buffer, length);
    default:
      return nullptr;
  }
}

// A handle that can't be referenced answers true, so true does not prove that a module exists.
bool moIsChangeable(MoHandle* handle) {
  MoRef ref(handle, true);
  return !ref || VlmEntryIsInstallable(handle->entry);
}

bool moTestFlags30(MoHandle* handle) {
  MoRef ref(handle, true);
  // Also true for a handle that can't be referenced.
  return !ref || VlmEntryTestFlags30(handle->entry);
}

// Here the default is the other way round: a handle that can't be referenced has no users.
bool moHasUsers(MoHandle* handle) {
  MoRef ref(handle, true);
  return ref && VlmEntryHasUsers(handle->entry);
}

}  // extern "C"
