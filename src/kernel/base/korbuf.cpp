/*
 * Implements a locked byte ring in which writes and reads either move the whole length or change
 * nothing. Two indexes run modulo the size, and fillState settles what equal indexes mean. Public
 * operations take the lock through Locked and only then use the counting helpers.
 */
#include "kernel/base/korbuf.h"

#include <stdlib.h>
#include <string.h>

#include "kernel/rtk_lock.h"

namespace {

void notifyNothing(void*) {}

// Both need the lock held.
uint32_t freeBytes(const korbuf* rb) {
  // Equal indexes mean full only after a write; a new or emptied buffer is all free.
  if (rb->readIndex == rb->writeIndex) return rb->fillState == KORBUF_FILL_FULL ? 0 : rb->size;
  // (read - write) modulo size, without a sum that could pass 2^32.
  return rb->readIndex > rb->writeIndex ? rb->readIndex - rb->writeIndex
                                        : rb->size - (rb->writeIndex - rb->readIndex);
}

uint32_t readableBytes(const korbuf* rb) {
  return rb->fillState == KORBUF_FILL_EMPTIED ? 0 : rb->size - freeBytes(rb);
}

// Holds the buffer's lock for one scope; `held` is false when it could
// not be taken.
struct Locked {
  explicit Locked(korbuf* rb) : rb(rb), held(RtkEnterCriticalSection(rb->lock) == RTK_OK) {}
  ~Locked() {
    if (held) RtkLeaveCriticalSection(rb->lock);
  }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  korbuf* rb;
  bool held;
};

}  // namespace

int korbufCreate(uint32_t size, korbuf** out) {
  if (size == 0 || !out) return -1;
  // Zeroed memory starts both indexes at 0 with KORBUF_FILL_NONE, which counts as empty.
  auto* rb = static_cast<korbuf*>(calloc(1, sizeof(korbuf)));
  if (!rb) return -1;
  rb->data = static_cast<uint8_t*>(calloc(1, size));
  if (!rb->data || RtkCreateCriticalSection(nullptr, &rb->lock) != RTK_OK) {
    free(rb->data);
    free(rb);
    return -1;
  }
  rb->size = size;
  rb->notify = notifyNothing;
  *out = rb;
  return 0;
}

void korbufDestroy(korbuf* rb) {
  if (!rb) return;
  {
    // The inner scope ends before the deletion, because the destructor still uses rb->lock.
    Locked lock(rb);
    rb->notify = notifyNothing;
    rb->notifyArgument = nullptr;
  }
  RtkDeleteCriticalSection(rb->lock);
  free(rb->data);
  free(rb);
}

int korbufSetNotify(korbuf* rb, korbufNotify notify, void* argument) {
  if (!rb) return -1;
  Locked lock(rb);
  if (!lock.held) return -1;
  // Never stored as null, so korbufWrite can call it unchecked.
  rb->notify = notify ? notify : notifyNothing;
  rb->notifyArgument = argument;
  return 0;
}

int korbufCanWrite(korbuf* rb, uint32_t length) {
  if (!rb) return -1;
  Locked lock(rb);
  if (!lock.held) return -1;
  uint32_t room = freeBytes(rb);
  // Length 0 asks whether any byte is free, though korbufWrite itself refuses length 0.
  return room != 0 && room >= length && length <= rb->size ? 0 : -1;
}

int korbufWrite(korbuf* rb, const void* data, uint32_t length) {
  if (!rb || !data || length == 0 || length > rb->size) return -1;
  Locked lock(rb);
  if (!lock.held || freeBytes(rb) < length) return -1;
  const auto* in = static_cast<const uint8_t*>(data);
  // Splits the copy at the buffer's end: size 8, index 6 and length 5 put 2 bytes at the end and 3
  // at the front, leaving the index at 3.
  uint32_t first = rb->size - rb->writeIndex;
  if (first > length) first = length;
  memcpy(rb->data + rb->writeIndex, in, first);
  memcpy(rb->data, in + first, length - first);
  rb->writeIndex = (rb->writeIndex + length) % rb->size;
  // At least one byte was written, so indexes that meet here mean full; after a read they mean
  // empty.
  rb->fillState = rb->writeIndex == rb->readIndex ? KORBUF_FILL_FULL : KORBUF_FILL_NONE;
  rb->notify(rb->notifyArgument);
  return 0;
}

int korbufRead(korbuf* rb, void* buffer, uint32_t length) {
  if (!rb || !buffer || length == 0 || length > rb->size) return -1;
  Locked lock(rb);
  // Too few bytes fail the call before anything is copied or the index moves.
  if (!lock.held || readableBytes(rb) < length) return -1;
  auto* out = static_cast<uint8_t*>(buffer);
  uint32_t first = rb->size - rb->readIndex;
  if (first > length) first = length;
  memcpy(out, rb->data + rb->readIndex, first);
  memcpy(out + first, rb->data, length - first);
  rb->readIndex = (rb->readIndex + length) % rb->size;
  rb->fillState = rb->readIndex == rb->writeIndex ? KORBUF_FILL_EMPTIED : KORBUF_FILL_NONE;
  return 0;
}
