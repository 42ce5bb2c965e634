/*
 * Keeps a small block of restart data in memory and saves the whole block at each write, storing
 * every written byte together with its complement. Readers and writers go through crmOpen, which
 * makes the lock and loads the block once, and then hold that lock while they touch the bytes.
 * crmValidate compares the two halves and resets both on a mismatch. A startup notification sets a
 * flag after which saves no longer wait for the medium.
 */
#include "startup/restart/crm.h"

#include <atomic>
#include <cstring>

#include "kernel/konot.h"
#include "kernel/rtk_lock.h"
#include "kernel/rtk_task.h"
#include "startup/restart/crm_store.h"

namespace {

struct Crm {
  RtkIdent lock = 0;
  bool available = false;
  uint8_t bytes[CRM_BLOCK_SIZE] = {};
};

Crm g_crm;
std::atomic<bool> g_initUp{false};
std::atomic<bool> g_openStarted{false};
std::atomic<bool> g_openDone{false};

class Hold {
 public:
  // Needs a successful crmOpen first, since the lock does not exist before.
  Hold() { RtkEnterCriticalSection(g_crm.lock); }
  ~Hold() { RtkLeaveCriticalSection(g_crm.lock); }
  Hold(const Hold&) = delete;
  Hold& operator=(const Hold&) = delete;
};

void onInitUp(konotInfo*, void*) { crmOnInitUp(); }

bool inRange(uint32_t position, uint32_t length) {
  // Written as a subtraction so that a huge length cannot overflow: position 30 allows length 1
  // and refuses length 2.
  return position < CRM_DATA_BYTES && length <= CRM_DATA_BYTES - position;
}

}  // namespace

bool crmOpen(void) {
  // The first caller opens; a caller racing it waits for the answer rather
  // than seeing a half-made lock.
  if (!g_openStarted.exchange(true)) {
    if (RtkCreateCriticalSection("rstcMemCS", &g_crm.lock) == 0) {
      konotHookAdd(KONOT_STARTUP_INITUP, onInitUp, nullptr);
      g_crm.available = crmStoreLoad(g_crm.bytes);
    }
    // Set after a failure as well, or waiting callers would sleep without end.
    g_openDone = true;
  }
  while (!g_openDone) RtkSleepTaskUsec(1000);
  return g_crm.available;
}

bool crmValidate(void) {
  if (!crmOpen()) return false;
  Hold hold;
  bool valid = true;
  for (uint32_t i = 0; i < CRM_COMPLEMENT_OFFSET; i += 4) {
    uint32_t data = 0, complement = 0;
    std::memcpy(&data, g_crm.bytes + i, 4);
    std::memcpy(&complement, g_crm.bytes + CRM_COMPLEMENT_OFFSET + i, 4);
    // A new all-zero block fails here, as 0 is not ~0, so validating it answers false and writes
    // the cleared pattern that passes next time.
    if (data != ~complement) valid = false;
  }
  if (!valid) {
    std::memset(g_crm.bytes, 0, CRM_COMPLEMENT_OFFSET);
    std::memset(g_crm.bytes + CRM_COMPLEMENT_OFFSET, 0xFF, CRM_COMPLEMENT_OFFSET);
    crmStoreSave(g_crm.bytes, !g_initUp);
  }
  return valid;
}

bool crmRead(uint32_t position, void* buffer, uint32_t length) {
  if (!buffer || !inRange(position, length) || !crmOpen()) return false;
  Hold hold;
  std::memcpy(buffer, g_crm.bytes + position, length);
  return true;
}

bool crmWrite(uint32_t position, const void* data, uint32_t length) {
  if (!data || !inRange(position, length) || !crmOpen()) return false;
  Hold hold;
  const auto* in = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < length; ++i) {
    g_crm.bytes[position + i] = in[i];
    g_crm.bytes[CRM_COMPLEMENT_OFFSET + position + i] = static_cast<uint8_t>(~in[i]);
  }
  // The kind must be on the medium before the start goes further: the
  // process may end any moment from here.
  bool sync = position == CRM_KIND && !g_initUp;
  return crmStoreSave(g_crm.bytes, sync);
}

// Answers 0 when the read is refused, which a caller cannot tell from a stored 0.
uint8_t crmReadByte(uint32_t position) {
  uint8_t value = 0;
  crmRead(position, &value, 1);
  return value;
}

bool crmWriteByte(uint32_t position, uint8_t value) { return crmWrite(position, &value, 1); }

void crmOnInitUp(void) { g_initUp = true; }
