#include <stdio.h>
#include <string.h>

#include "configuration/sysconf/sysconf_int.h"
#include "configuration/sysconf/sysconf_nv.h"
#include "kernel/er_write.h"
#include "kernel/rtk_memory.h"

namespace {

// Logs that the block cannot be made big enough; true while the memory
// type has any memory, so that a later, smaller registry can still be saved.
bool reportTooSmall(const KORegNvStore* store, uint16_t status, uint32_t needed) {
  uint64_t total = 0, freeBytes = 0;
  if (store->memoryInfo) store->memoryInfo(store->context, &total, &freeBytes);
  char text[96];
  snprintf(text, sizeof text, "%ld Bytes required, but only %llu Bytes free", static_cast<long>(needed),
           static_cast<unsigned long long>(freeBytes));
  ER_write_string(KOREG_E_NV_TOO_SMALL, status, ER_TYPE_WARNING, 0, text);
  return total != 0;
}

// A block that holds at least `needed` bytes, all zero. The old block is
// grown in place: freeing it first would leave nothing saved if the
// runtime stopped before the new one was written.
bool makeRoom(const KORegNvStore* store, SysconfBlock* block, uint32_t needed, bool* goOn) {
  if (!block->data || block->size < needed) {
    uint16_t st = 0;
    if (block->data) {
      st = store->resize(store->context, needed, &block->data, &block->size);
      if (!block->data) block->size = 0;
    } else {
      st = store->create(store->context, needed, &block->data);
      block->size = st == 0 && block->data ? needed : 0;
      if (st != 0) block->data = nullptr;
    }
    if (st != 0 || !block->data) {
      *goOn = reportTooSmall(store, st, needed);
      return false;
    }
  }
  memset(block->data, 0, block->size);
  return true;
}

}  // namespace

bool sysconfNvSave(SysconfBlock* block) {
  const KORegNvStore* store = sysconfStore();
  if (!store) return false;
  char* xml = nullptr;
  uint32_t length = 0;
  if (KORegStatus st = sysconfExportRegistryXml(SYSCONF_EXPORT_NV_ONLY, &xml, &length)) {
    ER_write_string(KOREG_E_NV_SAVE, st, ER_TYPE_WARNING, 0, nullptr);
    return true;
  }
  if (!xml) {
    if (block->data) store->remove(store->context, block->data);
    *block = {};
    return true;
  }
  bool goOn = true;
  if (makeRoom(store, block, length, &goOn)) {
    memcpy(block->data, xml, length);
    store->flush(store->context, block->data);
  }
  RtkFreeMemory(xml);
  return goOn;
}
