// Flush callbacks: blocks whose owner names the changed byte ranges (the
// logbooks) are written range by range inside one device transaction.
#include <new>

#include "kernel/base/koonce.h"
#include "kernel/rtk_lock.h"
#include "nvmem/nvblock/nvblock_int.h"
#include "nvmem/nvblock/nvflush_int.h"

struct NvFlushCallbackRecord {
  kolistNode links;
  void* data;
  NvFlushCallbackFn callback;
  void* userData;
  uint16_t request;  // once flag
  NvBlock* block;    // null once the block left RAM
  bool remove;
};

namespace {

constexpr int32_t kSegmentCount = 3;

kolistHead g_callbacks;
RtkIdent g_callbackCs;

NvFlushCallbackRecord* recordOf(kolistNode* n) { return reinterpret_cast<NvFlushCallbackRecord*>(n); }

bool ensureList() {
  if (g_callbackCs) return true;
  kolistHeadInit(&g_callbacks);
  return RtkCreateCriticalSection(nullptr, &g_callbackCs) == 0;
}

void writeSegments(NvFlushCallbackRecord* r, const NvFlushSegment* segments, int32_t n) {
  NvCsGuard cs(g_nv.cs);
  NvBlock* b = r->block;
  if (!b || b->direct || !NvBlockDelete(b)) return;
  for (int32_t i = 0; i < n; ++i) {
    const NvFlushSegment& s = segments[i];
    uint32_t count = 0;
    nvDeviceWrite(b, reinterpret_cast<const void*>(static_cast<uintptr_t>(s.base + s.bufferOffset)), s.objectOffset,
                  s.length, &count);
  }
  NvDeviceDeleteData(b);
}

void serve(NvFlushCallbackRecord* r) {
  if (!r->block) {
    r->remove = true;
    return;
  }
  if (!koonceIsSet(&r->request)) return;
  koonceInit(&r->request);
  NvFlushSegment segments[kSegmentCount] = {};
  int32_t n = r->callback(r->userData, segments);
  if (n < 0) {
    r->remove = true;
    return;
  }
  writeSegments(r, segments, n < kSegmentCount ? n : kSegmentCount);
  if (r->callback(r->userData, nullptr) < 0) r->remove = true;
}

}  // namespace

void nvFlushCallbackPass() {
  if (!g_callbackCs) return;
  RtkEnterCriticalSection(g_callbackCs);
  kolistNode* n = kolistNext(kolistHeadAsNode(&g_callbacks));
  RtkLeaveCriticalSection(g_callbackCs);
  while (n) {
    NvFlushCallbackRecord* r = recordOf(n);
    serve(r);
    RtkEnterCriticalSection(g_callbackCs);
    n = kolistNext(n);
    if (r->remove) {
      kolistDelete(&r->links);
      if (r->block) r->block->callback = nullptr;
      delete r;
    }
    RtkLeaveCriticalSection(g_callbackCs);
  }
}

// The block layer calls this under "NvMemApiCS" before a block's record
// goes; the pass frees the callback record on its next round.
void nvFlushForgetBlock(NvBlock* b) {
  if (!b->callback || !g_callbackCs) return;
  NvCsGuard list(g_callbackCs);
  b->callback->block = nullptr;
  b->callback = nullptr;
}

extern "C" {

bool NvAddFlushCallback(void* owner, void* data, NvFlushCallbackFn callback, void* userData) {
  (void)owner;
  if (!g_nv.ready || !data || !callback) return false;
  NvCsGuard cs(g_nv.cs);
  NvBlock* b = nvFindByData(data);
  if (!b || !ensureList()) return false;
  auto* r = new (std::nothrow) NvFlushCallbackRecord{};
  if (!r) return false;
  kolistNodeInit(&r->links);
  r->data = data;
  r->callback = callback;
  r->userData = userData;
  koonceInit(&r->request);
  r->block = b;
  NvCsGuard list(g_callbackCs);
  kolistInsertPrev(kolistEnd(&g_callbacks), &r->links);
  b->callback = r;
  return true;
}

void NvIterateBlocks(void* data) {
  if (!g_callbackCs) return;
  {
    NvCsGuard list(g_callbackCs);
    for (kolistNode* n = kolistNext(kolistHeadAsNode(&g_callbacks)); n; n = kolistNext(n)) {
      // A record whose block is gone waits for the pass to drop it; a new
      // block may already have the same address.
      if (recordOf(n)->data == data && recordOf(n)->block) {
        koonceSet(&recordOf(n)->request);
        break;
      }
    }
  }
  nvFlushWake(NVFL_EVENT_FLUSH);
}

}  // extern "C"
