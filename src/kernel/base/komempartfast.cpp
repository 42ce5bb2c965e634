#include "kernel/base/komempartfast.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

using Header = komempartfastBlockHeader;

constexpr uint32_t kUnit = 8;
constexpr uint32_t kMinBlockUnits = 3;  // header plus room for a tree node
constexpr uint32_t kMinLength = 9 * kUnit;  // record (5), first block (3), end mark (1)
constexpr uint32_t kMaxAlignment = 0x80000000u;
constexpr int kCheckDepth = 58;

// Block arithmetic is modulo 2^32: a melted partition may bridge to memory
// below its own, and the walk then wraps around the address space.
Header* at(Header* h, uint32_t units) {
  return reinterpret_cast<Header*>(reinterpret_cast<uintptr_t>(h) + uintptr_t{units} * kUnit);
}
Header* back(Header* h, uint32_t units) {
  return reinterpret_cast<Header*>(reinterpret_cast<uintptr_t>(h) - uintptr_t{units} * kUnit);
}
Header* next(Header* h) { return at(h, h->size); }
Header* headerOf(void* payload) { return static_cast<Header*>(payload) - 1; }
kortreeNode* nodeOf(Header* h) { return reinterpret_cast<kortreeNode*>(h + 1); }
Header* blockOf(kortreeNode* n) { return reinterpret_cast<Header*>(n) - 1; }
Header* firstBlock(komempartfast* f) { return reinterpret_cast<Header*>(f + 1); }

int compareSize(const void* key, kortreeNode* node, uintptr_t) {
  uint32_t k = *static_cast<const uint32_t*>(key);
  uint32_t s = blockOf(node)->size;
  return k < s ? -1 : (k > s ? 1 : 0);
}

kortreeNode* nodeInBlock(const void*, void* data, uintptr_t) { return nodeOf(static_cast<Header*>(data)); }

// Marks [h, h + size) free and indexes it when it can hold a tree node.
void makeFree(komempartfast* f, Header* h, uint32_t size) {
  h->size = size;
  at(h, size)->freeBefore = size;
  if (size >= kMinBlockUnits) {
    kortreeInsert(&f->tree, &h->size, h);
    f->freeUnits += size - 1;
  }
}

// Takes a free block out of the index; its marks are the caller's to rewrite.
void takeFree(komempartfast* f, Header* h) {
  if (h->size >= kMinBlockUnits) {
    kortreeRemove(&f->tree, nodeOf(h));
    f->freeUnits -= h->size - 1;
  }
}

// The free block after h, or null. A free-before mark that disagrees with
// the follower's size is damage and the follower is left alone.
Header* freeFollower(Header* h) {
  Header* f = next(h);
  if (f->size == 0 || next(f)->freeBefore != f->size) return nullptr;
  return f;
}

// Shrinks an allocated-to-be block of `size` units to `units`, freeing the
// tail, and marks the block allocated.
void keepUnits(komempartfast* f, Header* block, uint32_t size, uint32_t units) {
  if (size > units) {
    makeFree(f, at(block, units), size - units);
    size = units;
  }
  block->size = size;
  next(block)->freeBefore = 0;
}

struct Request {
  uint32_t units;
  uint32_t alignment;  // a power of two, at least one unit
};

bool toRequest(uint32_t size, uint32_t alignment, Request* r) {
  if (alignment > kMaxAlignment || size > UINT32_MAX - 15) return false;
  r->alignment = kUnit;
  while (r->alignment < alignment) r->alignment <<= 1;
  r->units = std::max((size + 15) / kUnit, kMinBlockUnits);
  return true;
}

void* allocUnits(komempartfast* f, const Request& r) {
  // Reserving the worst-case lead up front means any block the search
  // finds can be aligned without a second search.
  uint32_t need = r.units + (r.alignment / kUnit - 1);
  kortreeNode* n = kortreeSearch(&f->tree, KORTREE_EQ_OR_NEXT, &need);
  if (!n) return nullptr;
  Header* found = blockOf(n);
  takeFree(f, found);
  uint32_t size = found->size;
  Header* block = found;
  uintptr_t payload = reinterpret_cast<uintptr_t>(found + 1);
  uint32_t lead = static_cast<uint32_t>(-payload & (r.alignment - 1)) / kUnit;
  if (lead > 0) {
    Header* leadStart = found;
    uint32_t leadSize = lead;
    if (found->freeBefore != 0) {
      leadStart = back(found, found->freeBefore);
      takeFree(f, leadStart);
      leadSize += leadStart->size;
    }
    block = at(found, lead);
    makeFree(f, leadStart, leadSize);
    size -= lead;
  }
  keepUnits(f, block, size, r.units);
  return block + 1;
}

void figures(komempartfast* f, komempartfastInfoRecord* out) {
  uint32_t freeUnits = 0, allocatedUnits = 0, blocks = 0;
  for (Header* h = firstBlock(f); h->size != 0; h = next(h)) {
    if (next(h)->freeBefore != 0)
      freeUnits += h->size - 1;
    else
      allocatedUnits += h->size - 1;
    ++blocks;
  }
  out->freeBytes = freeUnits * kUnit;
  out->allocatedBytes = allocatedUnits * kUnit;
  out->overheadBytes = sizeof(komempartfast) + blocks * kUnit;
}

}  // namespace

extern "C" {

komempartfast* komempartfastInit(void* memory, uint32_t length) {
  if (!memory) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(memory);
  uint32_t skipped = static_cast<uint32_t>(-start & (kUnit - 1));
  if (length < skipped || length - skipped < kMinLength) return nullptr;
  uint32_t units = (length - skipped) / kUnit;
  auto* f = reinterpret_cast<komempartfast*>(start + skipped);
  kortreeInit(&f->tree, compareSize, nodeInBlock, reinterpret_cast<uintptr_t>(f), KORTREE_DUPLICATES);
  f->freeUnits = 0;
  Header* first = firstBlock(f);
  uint32_t firstUnits = units - 6;
  first->freeBefore = 0;
  at(first, firstUnits)->size = 0;
  makeFree(f, first, firstUnits);
  return f;
}

void* komempartfastAlloc(void* fast, uint32_t size, uint32_t alignment) {
  Request r;
  if (!fast || !toRequest(size, alignment, &r)) return nullptr;
  return allocUnits(static_cast<komempartfast*>(fast), r);
}

int komempartfastFree(void* fast, void* pointer) {
  if (!fast || !pointer) return 0;
  auto* f = static_cast<komempartfast*>(fast);
  Header* b = headerOf(pointer);
  Header* follower = next(b);
  if (follower->freeBefore != 0) return 0;  // already free
  Header* after = nullptr;
  if (follower->size != 0 && next(follower)->freeBefore != 0) {
    if (next(follower)->freeBefore != follower->size) return 0;
    after = follower;
  }
  // Both neighbours are validated before anything changes, so a damaged
  // header frees nothing instead of dropping a neighbour from the index.
  Header* before = nullptr;
  if (b->freeBefore != 0) {
    before = back(b, b->freeBefore);
    if (before->size != b->freeBefore) return 0;
  }
  Header* start = b;
  uint32_t size = b->size;
  if (after) {
    takeFree(f, after);
    size += after->size;
  }
  if (before) {
    takeFree(f, before);
    size += before->size;
    start = before;
  }
  makeFree(f, start, size);
  return 0;
}

void* komempartfastRealloc(void* fast, void* pointer, uint32_t size, uint32_t alignment) {
  if (!pointer) return komempartfastAlloc(fast, size, alignment);
  Request r;
  if (!fast || !toRequest(size, alignment, &r)) return nullptr;
  auto* f = static_cast<komempartfast*>(fast);
  Header* b = headerOf(pointer);
  if (Header* follower = freeFollower(b)) {
    takeFree(f, follower);
    b->size += follower->size;
    next(b)->freeBefore = 0;
  }
  if (b->size >= r.units && (reinterpret_cast<uintptr_t>(pointer) & (r.alignment - 1)) == 0) {
    keepUnits(f, b, b->size, r.units);
    return pointer;
  }
  void* moved = allocUnits(f, r);
  if (!moved) return nullptr;
  uint32_t copyUnits = std::min(headerOf(moved)->size, b->size) - 1;
  std::memcpy(moved, pointer, size_t{copyUnits} * kUnit);
  komempartfastFree(f, pointer);
  return moved;
}

komempartfast* komempartfastMelt(komempartfast* first, komempartfast* second) {
  if (!first || !second) return nullptr;
  Header* end = firstBlock(first);
  while (end->size != 0) end = next(end);
  while (kortreeNode* n = kortreeSearch(&second->tree, KORTREE_FIRST, nullptr)) {
    kortreeRemove(&second->tree, n);
    Header* h = blockOf(n);
    kortreeInsert(&first->tree, &h->size, h);
    first->freeUnits += h->size - 1;
  }
  second->freeUnits = 0;
  // The old end mark becomes an allocated block reaching the second's first
  // block; its free-before word keeps describing the first's last block.
  uint32_t bridgeUnits =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(firstBlock(second)) - reinterpret_cast<uintptr_t>(end)) /
      kUnit;
  end->size = bridgeUnits;
  // Six units are just the old end mark and the second's record: memory
  // that adjoins, so the bridge dissolves into its free neighbours.
  if (bridgeUnits == 6) komempartfastFree(first, end + 1);
  return first;
}

komempartfastInfoRecord* komempartfastInfo(komempartfast* fast, komempartfastInfoRecord* out) {
  if (!fast || !out) return nullptr;
  if (kortreeCheck(&fast->tree, kCheckDepth, nullptr) != 0) return nullptr;
  figures(fast, out);
  return out;
}

uint32_t komempartfastSizeFree(komempartfast* fast) { return fast ? fast->freeUnits * kUnit : 0; }

uint32_t komempartfastMaxBlockSizeFree(komempartfast* fast) {
  if (!fast) return 0;
  kortreeNode* n = kortreeSearch(&fast->tree, KORTREE_LAST, nullptr);
  return n ? (blockOf(n)->size - 1) * kUnit : 0;
}

int komempartfastShow(komempartfast* fast) {
  if (!fast) return 0;
  std::printf("== komempartfastShow ===============================================\n");
  const char* message = nullptr;
  if (kortreeCheck(&fast->tree, kCheckDepth, &message) != 0) {
    std::printf("free-block tree damaged: %s\n", message ? message : "");
  } else {
    komempartfastInfoRecord r;
    figures(fast, &r);
    std::printf("Mem partition starting at 0x%p with length %d\n", static_cast<void*>(fast),
                static_cast<int>(r.allocatedBytes + r.freeBytes + r.overheadBytes));
    std::printf("allocated: %d    free: %d   overhead: %d\n", static_cast<int>(r.allocatedBytes),
                static_cast<int>(r.freeBytes), static_cast<int>(r.overheadBytes));
  }
  std::printf("====================================================================\n");
  return 0;
}

}  // extern "C"
