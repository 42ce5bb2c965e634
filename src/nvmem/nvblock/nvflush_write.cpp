// Writing RAM copies back: at once (NvFlushSync), marked for the flush
// handler (NvFlushAsync), and the passes over the block list.
#include <cstdio>
#include <cstring>

#include "nvmem/nvblock/nvblock_int.h"
#include "nvmem/nvblock/nvflush_int.h"

namespace {

constexpr uint32_t kScratchMinimum = 102400;
constexpr uint8_t kImageMagic[2] = {0x2B, 0x97};
constexpr size_t kModuleNameMax = 32;

// The pending pass's copy of a block, so that the bytes written are one
// picture even while a task class keeps writing the RAM copy.
void* g_scratch;
uint32_t g_scratchSize;

uint16_t writeWhole(NvBlock* b, const void* bytes) {
  uint32_t count = 0;
  uint16_t status = nvDeviceWrite(b, bytes, 0, b->size, &count);
  if (status == 0 && count != b->size) return NV_E_FLUSH_WRITE;
  return status;
}

bool growScratch(uint32_t size) {
  if (g_scratchSize >= size) return true;
  NvMemFree(g_scratch);
  g_scratchSize = size > kScratchMinimum ? size : kScratchMinimum;
  g_scratch = NvMemAlloc(g_scratchSize);
  if (!g_scratch) {
    g_scratchSize = 0;
    return false;
  }
  memset(g_scratch, 0, g_scratchSize);
  return true;
}

void takePicture(const NvBlock* b) {
  if (g_nv.hooks.lockImages) g_nv.hooks.lockImages();
  memcpy(g_scratch, b->data, b->size);
  if (g_nv.hooks.unlockImages) g_nv.hooks.unlockImages();
}

bool badModuleImage(const NvBlock* b) {
  if (b->size < sizeof kImageMagic || memcmp(g_scratch, kImageMagic, sizeof kImageMagic) != 0) return false;
  if (!g_nv.hooks.imageChecksumOk || g_nv.hooks.imageChecksumOk(g_scratch)) return false;
  char name[kModuleNameMax + 1];
  snprintf(name, sizeof name, "%.32s", b->name);
  nvLogEntry(NV_E_MODULE_CHECKSUM, name);
  return true;
}

bool passTakes(const NvBlock* b, uint32_t kind) {
  if (b->direct || b->callback || !b->data) return false;
  switch (kind) {
    case NV_FLUSH_ALL:
      return true;
    case NV_FLUSH_PENDING:
      return b->pending.load() != 0;
    case NV_FLUSH_SHUTDOWN:
      return b->memType != NV_MEM_SYSROM && b->memType != NV_MEM_USERROM && b->memType != NV_MEM_TRSFMEM;
    default:
      return false;
  }
}

}  // namespace

extern "C" {

uint16_t NvFlushSync(void* data) {
  if (!data) return 0;
  if (!g_nv.ready) return NV_E_UNKNOWN_DATA;
  NvCsGuard cs(g_nv.cs);
  NvBlock* b = nvFindByData(data);
  if (!b) return NV_E_UNKNOWN_DATA;
  if (b->direct) return 0;
  return writeWhole(b, b->data) == 0 ? 0 : NV_E_FLUSH_WRITE;
}

uint16_t NvFlushAsync(void* data) {
  if (!data) return 0;
  if (!g_nv.ready) return NV_E_UNKNOWN_DATA;
  // No lock: marking must never wait behind a pass that is writing.
  NvBlock* b = nvFindByData(data);
  if (!b) return NV_E_UNKNOWN_DATA;
  if (b->direct) return 0;
  b->pending.store(1);
  nvFlushWake(NVFL_EVENT_FLUSH);
  return 0;
}

uint16_t NvFlushAllPending(uint32_t kind) {
  if (!g_nv.ready) return 0;
  NvCsGuard cs(g_nv.cs);
  for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_nv.blocks)); n; n = kolistNext(n)) {
    NvBlock* b = nvBlockOfNode(n);
    if (!passTakes(b, kind)) continue;
    const void* bytes = b->data;
    if (kind == NV_FLUSH_PENDING) {
      b->pending.store(0);
      if (!growScratch(b->size)) {
        b->pending.store(1);
        return NV_E_SCRATCH;
      }
      takePicture(b);
      if (badModuleImage(b)) continue;
      bytes = g_scratch;
    }
    uint16_t status = writeWhole(b, bytes);
    if (status != 0 && status != DM_E_NO_ENTRY) {
      // Still marked, so that the next pass writes it again.
      if (kind == NV_FLUSH_PENDING) b->pending.store(1);
      nvLogEntry(NV_E_FLUSH_WRITE, b->name);
      return NV_E_FLUSH_WRITE;
    }
  }
  return 0;
}

}  // extern "C"
