/*
 * Works on zero-terminated text in the caller's buffers; kostrlcpy and kostrlcat reserve the
 * terminator's byte before copying and answer the length they wanted to make.
 */
#include "kernel/base/kostr.h"

#include <cctype>
#include <cstring>

// The inner cast matters: std::tolower is undefined for negative values other than EOF, which a
// signed char can hold.
static unsigned char lower(char c) { return static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c))); }

extern "C" {

size_t kostrnlen(const char* text, size_t maximum) { return text ? strnlen(text, maximum) : 0; }

size_t kostrlcpy(char* destination, const char* source, size_t size) {
  size_t length = source ? std::strlen(source) : 0;
  if (destination && size > 0) {
    // With size 4, a source of 3 characters is copied whole and one of 4 is cut to 3.
    size_t n = length < size ? length : size - 1;
    if (n) std::memcpy(destination, source, n);
    destination[n] = '\0';
  }
  return length;
}

size_t kostrlcat(char* destination, const char* source, size_t size) {
  size_t sourceLength = source ? std::strlen(source) : 0;
  if (!destination) return sourceLength;
  size_t used = strnlen(destination, size);
  // No terminator within size, or a size of 0, leaves nowhere to append; returning here also keeps
  // size - used - 1 from wrapping.
  if (used == size) return size + sourceLength;
  size_t n = sourceLength < size - used ? sourceLength : size - used - 1;
  if (n) std::memcpy(destination + used, source, n);
  destination[used + n] = '\0';
  return used + sourceLength;
}

char* kostrToLower(char* text) {
  for (char* p = text; p && *p; ++p) *p = static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
  return text;
}

char* kostrToUpper(char* text) {
  for (char* p = text; p && *p; ++p) *p = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
  return text;
}

int kostrcasecmp(const char* a, const char* b) {
  if (!a) a = "";
  if (!b) b = "";
  for (; *a && *b; ++a, ++b)
    if (lower(*a) != lower(*b)) return lower(*a) - lower(*b);
  return static_cast<unsigned char>(*a) - static_cast<unsigned char>(*b);
}

bool kostrRefIsEmpty(const char* const* reference) { return !reference || !*reference || !**reference; }

}  // extern "C"
