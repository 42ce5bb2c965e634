// Class names and numbers: "TC#" and one digit for the cyclic classes 1-8,
// "TCEXC" (9) for the exception class, "<name>-CPYDEV" for copy devices.
#include <cstring>

#include "cyclicsystem/tc.h"

extern "C" {

char* TcNo2Name(uint32_t number, char* buffer, uint32_t size) {
  if (!buffer) return nullptr;
  if (number >= 1 && number <= TC_CYCLIC_MAX && size >= 5) {
    std::memcpy(buffer, "TC#0", 5);
    buffer[3] = static_cast<char>('0' + number);
    return buffer;
  }
  if (number == TC_EXC_NUMBER && size >= sizeof(TC_EXC_NAME)) {
    std::memcpy(buffer, TC_EXC_NAME, sizeof(TC_EXC_NAME));
    return buffer;
  }
  return nullptr;
}

uint32_t TcName2No(const char* name) {
  if (!name) return 0;
  if (std::strcmp(name, TC_EXC_NAME) == 0) return TC_EXC_NUMBER;
  // A name shorter than the three-character prefix has no number.
  if (std::strlen(name) < 3) return 0;
  uint32_t number = 0;
  for (const char* p = name + 3; *p >= '0' && *p <= '9'; ++p) {
    number = number * 10 + static_cast<uint32_t>(*p - '0');
    if (number > 0xFFFFu) break;
  }
  return number;
}

uint32_t TcName2NoEx(const char* name) {
  if (name && (std::strcmp(name, "INEXC") == 0 || std::strcmp(name, "EXEXC") == 0)) return TC_EXC_NUMBER;
  return TcName2No(name);
}

char* TcNo2CopyDevName(uint32_t number, char* buffer, uint32_t size) {
  if (!buffer || number < 1 || number > TC_CYCLIC_MAX || size < 12) return nullptr;
  std::memcpy(buffer, "TC#0-CPYDEV", 12);
  buffer[3] = static_cast<char>('0' + number);
  return buffer;
}

}  // extern "C"
