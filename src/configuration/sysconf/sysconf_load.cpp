/*
 * Brings the saved registry back by parsing the block's RAM copy in place, with NV flags kept; a
 * missing store or block counts as success.
 */
#include "configuration/sysconf/sysconf_int.h"
#include "configuration/sysconf/sysconf_nv.h"

extern "C" KORegStatus sysconfNvLoadRegistry(const char** failureText) {
  if (failureText) *failureText = nullptr;
  const KORegNvStore* store = sysconfStore();
  if (!store) return KOREG_OK;
  uint8_t* data = nullptr;
  uint32_t size = 0;
  uint16_t st = store->find(store->context, &data, &size);
  if (st == KOREG_NVSTORE_MISSING) return KOREG_OK;
  if (st != 0) {
    if (failureText) *failureText = "can't load persistent registry data (internal error)";
    return st;
  }
  KORegStatus imported = sysconfImportRegistryXml(reinterpret_cast<const char*>(data), size, 0);
  // The import reads straight from the block, so the reference is dropped only afterwards.
  store->release(store->context, data);
  if (imported != KOREG_OK && failureText) *failureText = "persistent registry data destroyed";
  return imported;
}
