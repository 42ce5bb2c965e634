/*
 * Finds the entry with a given number in a host directory and counts what it passes. fiFindEntry
 * hands a Search record through hostFileList to visit, which fills the caller's FiFound.
 */
#include <cstring>

#include "nvmem/ddntfilowio/ddntfilowio_int.h"

namespace {

struct Search {
  uint32_t index;
  uint16_t selection;
  uint32_t matched;
  bool found;
  FiFound* result;
};

bool visit(void* user, const char* name, const HostFileStat& status) {
  auto* search = static_cast<Search*>(user);
  bool isDir = status.isDir;
  // Entries of the wrong kind are skipped before counting, so the index numbers matching entries
  // only.
  if (search->selection != FI_SELECT_BOTH && (search->selection == FI_SELECT_DIRS) != isDir) return true;
  if (isDir) {
    ++search->result->directories;
  } else {
    ++search->result->files;
  }
  // Index 0 is the first match. Index 2 stops at the third, with the totals adding up to 3.
  if (search->matched++ != search->index) return true;
  FiDirEntry& entry = search->result->entry;
  std::strncpy(entry.name, name, sizeof entry.name - 1);
  entry.name[sizeof entry.name - 1] = '\0';
  entry.time = fiLocalSeconds(status.modifySec);
  // Directories, and files too large for 32 bits, show size 0.
  entry.size = isDir || status.size >= 0x100000000ull ? 0 : uint32_t(status.size);
  entry.kind = isDir ? FI_ENTRY_DIR : FI_ENTRY_FILE;
  search->found = true;
  return false;
}

}  // namespace

DmStatus fiFindEntry(FiHandle* handle, const char* rel, uint32_t index, uint16_t selection, FiFound* found) {
  if (selection > FI_SELECT_BOTH) return FI_E_SELECTION;
  std::memset(found, 0, sizeof *found);
  Search search = {index, selection, 0, false, found};
  HostFileError listed = hostFileList(handle->instance->baseDir, rel, visit, &search);
  if (listed != HostFileError::ok) return FI_E_DIR_NOT_FOUND;
  return search.found ? 0 : FI_E_NO_ENTRY;
}
