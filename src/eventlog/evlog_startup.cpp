// Start-up, boot load with the predefined logbooks of "KOLOGGER", shutdown.
#include <cctype>
#include <cstdio>
#include <cstring>

#include "configuration/koreg.h"
#include "eventlog/eventlog.h"
#include "eventlog/evlog_nv.h"
#include "eventlog/evlog_ports.h"
#include "eventlog/evlog_state.h"
#include "kernel/rtk_lock.h"

namespace {

uint32_t queryLong(KORegHandle key, const char* name, uint32_t fallback) {
  uint32_t value = 0, size = sizeof value;
  KORegValueType type;
  return KORegQueryValue(key, name, &type, &value, &size) == 0 && size == sizeof value ? value : fallback;
}

void createPredefined(const char* subKey, uint32_t size, uint32_t index) {
  char name[EVLOG_NAME_SIZE] = "$";
  for (size_t i = 0; subKey[i] && i + 2 < sizeof name; ++i)
    name[i + 1] = static_cast<char>(std::tolower(static_cast<unsigned char>(subKey[i])));
  if (std::strcmp(name, "$kologusr") == 0) index = 1;
  EventLogHandle h = evlogFindByName(name);
  uint16_t failed = 0;
  if (h) {
    EventLogState* s = evlogStateOf(h);
    if (s->ring.control->DataSize != size) {
      EventLogHandle resized = eventLogResize(h, size);
      if (resized) h = resized;
    }
  } else if ((failed = evlogCreate(name, size, 0, &h)) == 0) {
    evlogWriteOwn(h, 1, 31280, &size, 4, "base log module created");
  } else if (evlogCreate(name, EVLOG_MIN_RING_SIZE, 0, &h) == 0) {
    evlogWriteOwn(h, 2, failed, &size, 4, "create of base log module with configured len failed");
    evlogWriteOwn(h, 2, 31280, nullptr, 0, "created base log module with min. size");
  } else {
    return;
  }
  EventLogState* s = evlogStateOf(h);
  s->ring.control->Attributes |= index == 1 ? 1 : 3;
  if (index < EVLOG_PREDEFINED_COUNT) {
    evlogSetPredefined(index, h);
    s->index = static_cast<int32_t>(index);
  }
  evlogDrainQueue(h, index);
  evlogFlush(h, 0);
}

void createFromRegistry() {
  KORegHandle root = 0;
  if (KORegOpenKey(KOREG_ROOT, "KOLOGGER", &root) != 0) return;
  char subKey[64];
  for (uint32_t i = 0;; ++i) {
    uint32_t length = sizeof subKey;
    if (KORegEnumKey(root, i, subKey, &length) != 0) break;
    KORegHandle key = 0;
    if (KORegOpenKey(root, subKey, &key) != 0) continue;
    uint32_t size = queryLong(key, "LogDataLen", 204800);
    uint32_t index = queryLong(key, "LogID", 0);
    KORegCloseKey(key);
    createPredefined(subKey, size, index);
  }
  KORegCloseKey(root);
}

}  // namespace

extern "C" {

uint16_t eventLogInit(void) {
  if (evlogPoolInit() != 0) return 31241;
  evlogInstallPorts();
  return 0;
}

uint16_t eventLogLoad(uint32_t memType) {
  NvLock();
  void* previous = nullptr;
  char name[NV_NAME_SIZE];
  void* data = nullptr;
  uint32_t type = 0, size = 0;
  uint16_t status = 0;
  while (NvList(previous, name, &data, &type, &size) == 0) {
    previous = data;
    EventLogHandle h = 0;
    if (type != memType || size < 32 || !data || static_cast<uint8_t*>(data)[2] != EVLOG_MODULE_TYPE) continue;
    if (evlogFindByName(name)) continue;
    if (evlogOpenImage(data, size, memType, &h) != 0) status = 31242;
  }
  NvUnlock();
  if (memType != 0) return status;
  createFromRegistry();
  return 0;
}

void eventLogClose(void) {
  for (uint32_t i = 0; i < EVLOG_PREDEFINED_COUNT; ++i) {
    EventLogState* s = evlogStateOf(evlogPredefined(i));
    if (!s) continue;
    RtkEnterCriticalSection(s->cs);
    s->closed = true;
    RtkLeaveCriticalSection(s->cs);
  }
}

}  // extern "C"
