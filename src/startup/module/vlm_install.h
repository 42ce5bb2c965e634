#pragma once
// The module store's side of installing and removing a module: checking
// an entry and giving it a module handle, taking the handle away again,
// deleting store entries, and the search through the store by memory
// class that finds special modules. The loader work, notifications and
// the module table of a full installation wrap these calls.
//
// Every installation function writes a line of the debug-log component
// "Install". A module change counter, incremented after every successful
// installation step and every deinstallation that reached the handle
// removal, lets the online services see that the module list changed.
#include <stdint.h>

#include "startup/module/mo_handle.h"
#include "startup/module/vlm.h"

enum {
  MO_E_INSTALL_CHECKSUM = 8020,  // the image's checksums are wrong
  MO_E_INSTALL_NAME = 8021,      // no name, or a module of that name is installed
  MO_E_INSTALL_HANDLE = 8022,    // no module handle could be created
  MO_E_DEINST_BOUND = 8100,      // an object handle is still bound
  MO_E_DEINST_FREE = 8101,       // handle not freed, or entry not deleted
  MO_E_SEARCH_CHECKSUM = 2,      // MO_ivzsearch: found, checksum wrong
  MO_E_SEARCH_NONE = 7002,       // MO_ivzsearch: no further module
};

// MO_ivzsearch flags.
enum {
  MO_SEARCH_TYPE = 0x01,
  MO_SEARCH_NAME = 0x02,
  MO_SEARCH_BLOCKS = 0x08,
  MO_SEARCH_RESTART = 0x10,
  MO_SEARCH_ACCEPT_WRONG = 0x80,
};

// The caller's search position: memory class (2, 3 and 0, searched in
// that order) and the entry found last in it (null: from its start).
typedef struct MoSearchState {
  uint32_t memClass;
  VlmEntry* current;
} MoSearchState;

#ifdef __cplusplus
extern "C" {
#endif

uint16_t MO_installEx(VlmEntry* entry, MoHandle** handle);
// Also for a second module of an installed name; an entry without a name
// is refused (8021) here as well.
uint16_t MO_installAllowMultiple(VlmEntry* entry, MoHandle** handle);
// A handle for the entry that is not active yet.
uint16_t MO_installPrepare(VlmEntry* entry, MoHandle** handle);
uint16_t MO_installActivate(MoHandle* handle);
uint16_t MO_deinst(MoHandle* handle);
uint16_t MO_deinstAndDelete(MoHandle* handle);
// Deletes a store entry, leaving its module handle alone: never one of
// memory type 241, one of type 0 only when it has a twin. 0, or 1 when the
// entry is not in the store or could not be deleted.
uint16_t MO_deinstKeep(VlmEntry* entry);

uint16_t MO_ivzsearch(uint32_t reserved, const char* name, uint32_t moduleType, uint32_t flags, MoSearchState* state,
                      void** image);

uint32_t moGetChangeCounter(void);

#ifdef __cplusplus
}
#endif
