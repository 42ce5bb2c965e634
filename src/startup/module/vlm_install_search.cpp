/*
 * Finds the next store module that fits a type, a name or both, going through UserROM, UserRAM and
 * SysROM in turn. The position lives in the caller's MoSearchState, so repeated calls continue
 * behind the last hit; a first call passes MO_SEARCH_RESTART or a state it has filled in. The list
 * lock covers the walk but is released before the image is returned.
 */
#include <string.h>

#include "kernel/sysstate.h"
#include "startup/module/mo_checksum.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"
#include "startup/module/scp.h"
#include "startup/module/vlm_install.h"

namespace {

constexpr uint32_t kClassOrder[] = {VLM_MEM_USERROM, VLM_MEM_USERRAM, VLM_MEM_SYSROM};
constexpr size_t kClassCount = sizeof kClassOrder / sizeof kClassOrder[0];
constexpr uint8_t kBootDiagnosis = 0x20;
// The one module a diagnosis boot takes from UserROM: the OS update.
constexpr const char* kUpdateModule = "::koupdate";

// A missing anchor or an empty one counts as a normal boot.
bool diagnosisBoot() {
  void** anchor = GetRpsAnchorAddress(0);
  return anchor && *anchor && static_cast<const SysStateBlock*>(*anchor)->bootMode == kBootDiagnosis;
}

// With `blocks` every checksum is tested; otherwise only the magic and the header checksum at byte
// 30, which says nothing about the sections.
uint16_t verdict(uint8_t* image, bool blocks) {
  if (blocks) {
    uint8_t ok = 0;
    return MO_chk_checksum(image, 0, &ok) == 0 && ok ? 0 : MO_E_SEARCH_CHECKSUM;
  }
  return moGetWord(image) == MO_MAGIC && MO_hdr_checksum(image) == moGetWord(image + 30) ? 0 : MO_E_SEARCH_CHECKSUM;
}

bool sameName(VlmEntry* entry, const char* name) {
  const char* own = VlmEntryGetName(entry);
  return own && strcmp(own, name) == 0;
}

}  // namespace

uint16_t MO_ivzsearch(uint32_t, const char* name, uint32_t moduleType, uint32_t flags, MoSearchState* state,
                      void** image) {
  if (image) *image = nullptr;
  if (!state || !image) return MO_E_SEARCH_NONE;
  if (flags & MO_SEARCH_RESTART) *state = {VLM_MEM_USERROM, nullptr};
  char fqName[64] = {};
  // MO_SEARCH_NAME with a null name searches as if the flag were not set.
  const bool byName = (flags & MO_SEARCH_NAME) && name;
  if (byName) {
    // Entries are compared by fully qualified name, so a bare name first gets the empty scope. A
    // name with "::" is taken as it stands, up to 63 characters.
    if (strstr(name, "::")) {
      if (strlen(name) >= sizeof fqName) return MO_E_SEARCH_NONE;
      strcpy(fqName, name);
    } else if (!scpBuildFQName("", name, fqName, sizeof fqName)) {
      return MO_E_SEARCH_NONE;
    }
  }
  size_t first = 0;
  while (first < kClassCount && kClassOrder[first] != state->memClass) ++first;
  if (first == kClassCount) return 0;

  const bool diagnosis = diagnosisBoot();
  VlmListLock();
  for (size_t c = first; c < kClassCount; ++c) {
    const uint32_t memClass = kClassOrder[c];
    // The saved entry belongs to the class the search resumes in; later classes start from the
    // front of the list.
    if (c != first) state->current = nullptr;
    if (diagnosis && memClass == VLM_MEM_USERRAM) continue;
    // For SysROM the list also yields entries of type VLM_MEM_PLAIN, so simulated modules turn up
    // in the last class.
    for (VlmEntry* e = VlmListNext(state->current, VLM_NEXT_BY_MEMTYPE, memClass); e;
         e = VlmListNext(e, VLM_NEXT_BY_MEMTYPE, memClass)) {
      state->current = e;
      auto* found = static_cast<uint8_t*>(VlmEntryGetImage(e));
      if (!found) continue;
      uint16_t result = verdict(found, flags & MO_SEARCH_BLOCKS);
      // A wrong name replaces the checksum verdict, so MO_SEARCH_ACCEPT_WRONG cannot let the
      // module through.
      if (byName && !sameName(e, fqName)) result = MO_E_SEARCH_NONE;
      if ((flags & MO_SEARCH_TYPE) && found[2] != moduleType) continue;
      const bool accepted = result == 0 || (result == MO_E_SEARCH_CHECKSUM && (flags & MO_SEARCH_ACCEPT_WRONG));
      if (!accepted) continue;
      if (diagnosis && memClass == VLM_MEM_USERROM && !sameName(e, kUpdateModule)) break;
      state->memClass = memClass;
      *image = found;
      VlmListUnlock();
      // Either 0 or, with MO_SEARCH_ACCEPT_WRONG, MO_E_SEARCH_CHECKSUM; the image is set in both
      // cases.
      return result;
    }
    state->current = nullptr;
  }
  VlmListUnlock();
  return MO_E_SEARCH_NONE;
}
