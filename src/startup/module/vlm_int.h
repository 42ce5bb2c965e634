#pragma once
// The module store's global state and the helpers its files share.
#include <stdint.h>

#include "kernel/base/kolist.h"
#include "kernel/base/kostrpart.h"
#include "kernel/rtk_object.h"
#include "startup/module/vlm.h"

struct VlmStore {
  kolistHead list;
  RtkIdent cs;
  kostrpart* names;
  uint16_t nextIndex;
  bool ready;
};

extern VlmStore g_vlm;

// Holds "$CSVlmList" for a scope.
class VlmListGuard {
 public:
  VlmListGuard() { VlmListLock(); }
  ~VlmListGuard() { VlmListUnlock(); }
  VlmListGuard(const VlmListGuard&) = delete;
  VlmListGuard& operator=(const VlmListGuard&) = delete;
};

// 0 when `size` bytes at `image` hold a whole, undamaged module image
// (layout and every checksum), else the image code.
uint16_t vlmCheckImage(const void* image, uint32_t size);
// Reads the fully qualified name of an entry through VlmReadImage into a
// buffer of VLM_NAME_BYTES; false when the image yields none.
bool vlmReadFQName(VlmEntry* entry, char* buffer);
// Reads a name on first use; the caller holds the list lock.
const char* vlmEnsureName(VlmEntry* entry);
bool vlmIsNvType(uint32_t memType);
bool vlmIsPlainType(uint32_t memType);
// The committed entry of the image in memory; the caller holds the lock.
VlmEntry* vlmFindByImageLocked(const void* image, bool includeUncommitted);
// Appends an entry without checking its image (the caller has).
VlmEntry* vlmInsert(NvBlock* nvBlock, void* image, uint32_t memType, uint32_t size, const char* name, uint32_t seqNo,
                    bool committed);
