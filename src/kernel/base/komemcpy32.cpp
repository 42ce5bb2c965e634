/*
 * Copies and fills memory in small units with a wait call after each, so that a long transfer is
 * broken up by pauses. The wait function is RtkBusyWait unless the caller of an Fn variant passes
 * its own. Leftover bytes at the ends are moved without a wait. Source and destination must not
 * overlap, as the pieces go through memcpy.
 */
#include "kernel/base/komemcpy32.h"

#include <string.h>

#include "kernel/rtk_lock.h"

namespace {

// Fixed-size memcpy compiles to one access of that width; the wait call
// between two of them keeps the compiler from merging them.
template <size_t Width>
void copyWord(unsigned char* d, const unsigned char* s) {
  memcpy(d, s, Width);
}

template <size_t Width>
void copyPaced(unsigned char* d, const unsigned char* s, size_t length, komemWaitFn wait) {
  // Bytes up to the next multiple of Width: with Width 4, a remainder of 3 gives 1, and the outer
  // modulo turns 4 into 0 for an aligned address.
  size_t head = (Width - reinterpret_cast<uintptr_t>(d) % Width) % Width;
  if (head > length) head = length;
  memcpy(d, s, head);
  size_t i = head;
  for (; length - i >= Width; i += Width) {
    copyWord<Width>(d + i, s + i);
    wait(1);
  }
  memcpy(d + i, s + i, length - i);
}

}  // namespace

void* komemcpy32Fn(void* destination, const void* source, size_t length, komemWaitFn wait) {
  if (!wait) wait = RtkBusyWait;
  auto* d = static_cast<unsigned char*>(destination);
  const auto* s = static_cast<const unsigned char*>(source);
  size_t i = 0;
  // Words are counted from the destination as given, without an alignment step. Comparing length -
  // i cannot overflow, because i never exceeds length.
  for (; length - i >= 4; i += 4) {
    copyWord<4>(d + i, s + i);
    wait(1);
  }
  memcpy(d + i, s + i, length - i);
  return destination;
}

void* komemcpy32(void* destination, const void* source, size_t length) {
  return komemcpy32Fn(destination, source, length, RtkBusyWait);
}

void* komemset32Fn(void* destination, int fill, size_t length, komemWaitFn wait) {
  if (!wait) wait = RtkBusyWait;
  auto* d = static_cast<unsigned char*>(destination);
  const unsigned char byte = static_cast<unsigned char>(fill);
  size_t head = (4 - reinterpret_cast<uintptr_t>(d) % 4) % 4;
  if (head > length) head = length;
  memset(d, byte, head);
  // Repeats the byte in all four positions: 0xAB becomes 0xABABABAB.
  const uint32_t word = byte * 0x01010101u;
  size_t i = head;
  for (; length - i >= 4; i += 4) {
    memcpy(d + i, &word, 4);
    wait(1);
  }
  memset(d + i, byte, length - i);
  return destination;
}

void* komemset32(void* destination, int fill, size_t length) {
  return komemset32Fn(destination, fill, length, RtkBusyWait);
}

void* komemcpyAligned(void* destination, const void* source, size_t length, uint32_t width) {
  auto* d = static_cast<unsigned char*>(destination);
  const auto* s = static_cast<const unsigned char*>(source);
  // Any other width is a plain copy without waits.
  if (width != 2 && width != 4) return memcpy(destination, source, length);
  const uintptr_t da = reinterpret_cast<uintptr_t>(d) % width;
  const uintptr_t sa = reinterpret_cast<uintptr_t>(s) % width;
  // With different remainders no offset aligns both pointers, so single bytes are copied, with a
  // wait after every fourth.
  if (da != sa) {
    for (size_t i = 0; i < length; ++i) {
      d[i] = s[i];
      if (i % 4 == 3) RtkBusyWait(1);
    }
  } else if (width == 2) {
    copyPaced<2>(d, s, length, RtkBusyWait);
  } else {
    copyPaced<4>(d, s, length, RtkBusyWait);
  }
  return destination;
}
