// Plain FIFOs: the producer owns writeIndex, the consumer readIndex; each
// publishes its index with release order after copying, and reads the
// other's with acquire order, so an entry is complete before it is seen.
#include "kernel/rtk_plainfifo.h"

#include <atomic>
#include <cstring>
#include <new>

#include "kernel/rtk_fifo.h"

namespace {

// Keeps a ring buffer inside a kernel object. Creation allocates the ring and publishes the
// record; write, read, info and clear then look the record up by identifier on each call. The fill
// level is not stored but computed from the two indices by used(). Equal indices mean empty, so a
// ring with every slot filled would look empty; that is why one slot is kept free. Writing moves
// only writeIndex, while reading and clearing move only readIndex.
struct RtkPlainFifoRecord {
  RtkObjectHeader header;
  uint32_t writeIndex;
  uint32_t readIndex;
  uint32_t entrySize;
  uint32_t slots;
  uint8_t* buffer;
};

static_assert(sizeof(RtkPlainFifoRecord) <= 68, "plain FIFO record must fit its type's record size");

RtkPlainFifoRecord* lookup(RtkIdent ident, RtkStatus* status) {
  return static_cast<RtkPlainFifoRecord*>(RtkLookupObject(ident, RTK_OBJ_PLAINFIFO, status));
}

uint32_t load(uint32_t& index) { return std::atomic_ref<uint32_t>(index).load(std::memory_order_acquire); }
void store(uint32_t& index, uint32_t value) { std::atomic_ref<uint32_t>(index).store(value, std::memory_order_release); }

// Adding slots first keeps the difference from going below zero after the writer has wrapped: with
// 4 slots, writeIndex 1 and readIndex 3 give (1 + 4 - 3) % 4 = 2.
uint32_t used(RtkPlainFifoRecord* p, uint32_t writeIndex, uint32_t readIndex) {
  return (writeIndex + p->slots - readIndex) % p->slots;
}

}  // namespace

extern "C" {

RtkStatus RtkCreatePlainFifo(const char* name, uint32_t entrySize, uint32_t entries, RtkIdent* ident) {
  if (!ident || entrySize == 0 || entries == 0) return RTK_E_FIFO_CREATE;
  uint64_t bytes = (uint64_t{entries} + 1) * entrySize;
  // This cap also keeps slots below 2^31, so the sum in used() and the byte offsets in read and
  // write fit 32 bits.
  if (bytes > UINT32_MAX / 2) return RTK_E_FIFO_CREATE;
  void* record = nullptr;
  RtkStatus status = RtkBeginCreate(RTK_OBJ_PLAINFIFO, name, ident, &record);
  if (status != RTK_OK) return status;
  auto* p = static_cast<RtkPlainFifoRecord*>(record);
  p->buffer = new (std::nothrow) uint8_t[bytes]();
  if (!p->buffer) {
    // RtkBeginCreate has already stored the identifier for the caller, so a failure must return
    // the record and clear that output too.
    RtkFreeObject(*ident);
    *ident = 0;
    return RTK_E_FIFO_CREATE;
  }
  p->entrySize = entrySize;
  p->slots = entries + 1;
  RtkPublishObject(*ident);
  return RTK_OK;
}

RtkStatus RtkDeletePlainFifo(RtkIdent ident) {
  RtkStatus status;
  RtkPlainFifoRecord* p = lookup(ident, &status);
  if (!p) return status;
  RtkUnpublishObject(ident);
  delete[] p->buffer;
  RtkFreeObject(ident);
  return RTK_OK;
}

RtkStatus RtkWritePlainFifo(RtkIdent ident, const void* entry) {
  RtkStatus status;
  RtkPlainFifoRecord* p = lookup(ident, &status);
  if (!p) return status;
  if (!entry) return RTK_E_FIFO_WRITE;
  // Only the producer changes this index, so it needs no acquire load here.
  uint32_t w = p->writeIndex;
  if (used(p, w, load(p->readIndex)) == p->slots - 1) return RTK_E_FIFO_WRITE;
  std::memcpy(p->buffer + w * p->entrySize, entry, p->entrySize);
  store(p->writeIndex, (w + 1) % p->slots);
  return RTK_OK;
}

RtkStatus RtkReadPlainFifo(RtkIdent ident, void* entry) {
  RtkStatus status;
  RtkPlainFifoRecord* p = lookup(ident, &status);
  if (!p) return status;
  if (!entry) return RTK_E_FIFO_READ;
  uint32_t r = p->readIndex;
  if (used(p, load(p->writeIndex), r) == 0) return RTK_E_FIFO_READ;
  std::memcpy(entry, p->buffer + r * p->entrySize, p->entrySize);
  store(p->readIndex, (r + 1) % p->slots);
  return RTK_OK;
}

RtkStatus RtkGetPlainFifoInfo(RtkIdent ident, uint32_t* freeEntries, uint32_t* usedEntries, uint32_t* entrySize) {
  RtkStatus status;
  RtkPlainFifoRecord* p = lookup(ident, &status);
  if (!p) return status;
  uint32_t n = used(p, load(p->writeIndex), load(p->readIndex));
  if (freeEntries) *freeEntries = p->slots - 1 - n;
  if (usedEntries) *usedEntries = n;
  if (entrySize) *entrySize = p->entrySize;
  return RTK_OK;
}

RtkStatus RtkClearPlainFifo(RtkIdent ident) {
  RtkStatus status;
  RtkPlainFifoRecord* p = lookup(ident, &status);
  if (!p) return status;
  // Moves the consumer to the producer's position. Entries published after this load stay
  // readable, and the skipped bytes are not erased.
  store(p->readIndex, load(p->writeIndex));
  return RTK_OK;
}

}  // extern "C"
