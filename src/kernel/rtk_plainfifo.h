#pragma once
// Plain FIFOs (object type 7): rings of fixed-size entries without a lock
// and without waiting, for one producer task and one consumer task (more
// callers must serialise with a lock of their own). One slot always stays
// empty, so a FIFO made for n entries holds n. Costs: one entry copy per
// write or read; the ring of (entries + 1) * entrySize bytes is allocated
// once at creation.
#include <stdint.h>

#include "kernel/rtk_object.h"

#ifdef __cplusplus
extern "C" {
#endif

// 25030: null output, zero entry size or entries, or no memory.
RtkStatus RtkCreatePlainFifo(const char* name, uint32_t entrySize, uint32_t entries, RtkIdent* ident);
RtkStatus RtkDeletePlainFifo(RtkIdent ident);
// 25032 when full or `entry` is null.
RtkStatus RtkWritePlainFifo(RtkIdent ident, const void* entry);
// 25033 when empty or `entry` is null.
RtkStatus RtkReadPlainFifo(RtkIdent ident, void* entry);
RtkStatus RtkGetPlainFifoInfo(RtkIdent ident, uint32_t* freeEntries, uint32_t* usedEntries, uint32_t* entrySize);
// Drops every entry; a consumer-side operation.
RtkStatus RtkClearPlainFifo(RtkIdent ident);

#ifdef __cplusplus
}
#endif
