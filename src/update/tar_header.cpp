// Checksum and number fields of tar headers.
#include "update/tar_header.h"

// Computes the checksum that the writer stores and the reader compares, and decodes the octal
// fields of a header.
uint32_t tarHeaderChecksum(const unsigned char* block) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i < kTarBlock; ++i) {
    bool inField = i >= offsetof(TarHeader, checksum) && i < offsetof(TarHeader, type);
    sum += inField ? static_cast<unsigned char>(' ') : block[i];
  }
  return sum;
}

bool tarParseOctal(const char* field, size_t width, uint64_t* value) {
  size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  uint64_t result = 0;
  for (; i < width && field[i] >= '0' && field[i] <= '7'; ++i) {
    // The shift below drops the top three bits, so a result of 2^61 or more is refused before
    // digits are lost.
    if (result >> 61) return false;
    result = result << 3 | static_cast<uint64_t>(field[i] - '0');
  }
  for (; i < width && field[i] != '\0'; ++i)
    if (field[i] != ' ') return false;
  *value = result;
  return true;
}
