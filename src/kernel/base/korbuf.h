#pragma once
// Byte ring buffer with its own lock, handing text from many writers to
// one reader (the debug log). Writes and reads are all or nothing and each
// is atomic against the others under the buffer's kernel critical
// section; korbufCanWrite followed by korbufWrite may still fail when
// another writer came in between.
//
// Costs: the record and a `size`-byte buffer from the C heap at creation;
// no allocation afterwards. The writer notification runs under the lock.
//
// korbuf (32 bytes on i386):
//   offset size meaning
//   0      4    data (heap buffer of `size` bytes)
//   4      4    size
//   8      4    lock (critical section ident)
//   12     4    read index
//   16     4    write index
//   20     4    fill state: 0 neither, 1 emptied by a read, 2 filled by a write
//   24     4    writer notification
//   28     4    its argument
#include <stddef.h>
#include <stdint.h>

#include "kernel/rtk_object.h"

typedef void (*korbufNotify)(void* argument);

typedef struct korbuf {
  uint8_t* data;
  uint32_t size;
  RtkIdent lock;
  uint32_t readIndex;
  uint32_t writeIndex;
  uint32_t fillState;
  korbufNotify notify;
  void* notifyArgument;
} korbuf;

enum { KORBUF_FILL_NONE = 0, KORBUF_FILL_EMPTIED = 1, KORBUF_FILL_FULL = 2 };

#ifdef __cplusplus
static_assert(offsetof(korbuf, lock) == 8);
static_assert(sizeof(void*) != 4 || (offsetof(korbuf, fillState) == 20 && sizeof(korbuf) == 32), "i386 layout");
extern "C" {
#endif

// All operations answer 0 or -1; a lock that cannot be taken gives -1.
int korbufCreate(uint32_t size, korbuf** out);
// Null is ignored.
void korbufDestroy(korbuf* rb);
// Sets the function called (under the lock) after each write; null
// restores the one that does nothing.
int korbufSetNotify(korbuf* rb, korbufNotify notify, void* argument);
// 0 when `length` bytes could be written now (and some space is free).
int korbufCanWrite(korbuf* rb, uint32_t length);
int korbufWrite(korbuf* rb, const void* data, uint32_t length);
// Exactly `length` bytes, or -1 and nothing read.
int korbufRead(korbuf* rb, void* buffer, uint32_t length);

#ifdef __cplusplus
}
#endif
