#include "kernel/base/koonce.h"

extern "C" {

int koonceInit(uint16_t* flag) {
  if (!flag) return -1;
  // Only the low byte: the high byte belongs to whoever embeds the flag.
  *flag = static_cast<uint16_t>(*flag & 0xFF00u);
  return 0;
}

int koonceIsSet(const uint16_t* flag) { return flag ? (*flag & 1u) : 0; }

int koonceSet(uint16_t* flag) {
  if (!flag) return -1;
  int previous = *flag & 1u;
  *flag = static_cast<uint16_t>(*flag | 1u);
  return previous;
}

}  // extern "C"
