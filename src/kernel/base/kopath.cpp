/*
 * Builds and edits path text in caller-supplied buffers without using the heap. The two builders
 * pass their variadic pieces to join, which writes through a Joiner; a null pointer must end the
 * list. Text already in a buffer of known size needs its terminator within that size, or the call
 * is refused before anything is written.
 */
#include "kernel/base/kopath.h"

#include <cstdarg>
#include <cstring>
#include <string_view>

namespace {

constexpr size_t kRebuildMax = 255;

// Text being joined: keeps counting past the end of the buffer so that
// the caller learns the length the whole would have had.
struct Joiner {
  char* buffer;
  uint32_t size;
  size_t length;
  // Once false it stays false, so a short later piece is never written behind a dropped one.
  bool fits;
  char last;

  void add(std::string_view s) {
    if (s.empty()) return;
    // Strictly less leaves a byte for the terminator: with size 8 and length 4, three more
    // characters fit and four do not.
    if (fits && length + s.size() < size) {
      std::memcpy(buffer + length, s.data(), s.size());
      buffer[length + s.size()] = '\0';
    } else {
      fits = false;
    }
    length += s.size();
    last = s.back();
  }
};

int join(char* buffer, uint32_t size, size_t start, char delimiter, const char* piece, va_list pieces) {
  // Seeding the last character from the existing text keeps an append to "a/" from adding a second
  // delimiter.
  Joiner j{buffer, size, start, true, start ? buffer[start - 1] : '\0'};
  bool between = start > 0;
  for (; piece; piece = va_arg(pieces, const char*)) {
    // An empty first piece still counts as one, so "" and "usr" give "/usr"; an empty piece in the
    // middle adds no second delimiter.
    if (between && j.last != delimiter) j.add(std::string_view(&delimiter, 1));
    j.add(piece);
    between = true;
  }
  // After -1 the buffer holds what did fit, terminated: "ab" and "cd" in 4 bytes leave "ab/".
  return j.fits ? static_cast<int>(j.length) : -1;
}

bool isSeparator(char c) { return c == '/' || c == '\\'; }

}  // namespace

extern "C" {

int koPathBuild(char* buffer, uint32_t size, char delimiter, const char* piece, ...) {
  if (!buffer || size == 0) return -1;
  buffer[0] = '\0';
  va_list pieces;
  va_start(pieces, piece);
  int length = join(buffer, size, 0, delimiter, piece, pieces);
  va_end(pieces);
  return length;
}

int koPathBuildAppend(char* buffer, uint32_t size, char delimiter, const char* piece, ...) {
  if (!buffer || size == 0) return -1;
  size_t start = strnlen(buffer, size);
  if (start == size) return -1;
  va_list pieces;
  va_start(pieces, piece);
  int length = join(buffer, size, start, delimiter, piece, pieces);
  va_end(pieces);
  return length;
}

char* koPathAppendDelimiter(char* buffer, uint32_t size, char delimiter) {
  if (!buffer || size == 0) return nullptr;
  size_t length = strnlen(buffer, size);
  if (length == size) return nullptr;
  if (length == 0 || buffer[length - 1] == delimiter) return buffer;
  // The delimiter and the terminator both need room, so 3 characters require a size of at least 5.
  if (length + 1 >= size) return nullptr;
  buffer[length] = delimiter;
  buffer[length + 1] = '\0';
  return buffer;
}

char* koPathRebuild(char* buffer, uint32_t size, char delimiter) {
  if (!buffer || size == 0) return nullptr;
  size_t length = strnlen(buffer, size);
  if (length == size || length > kRebuildMax) return nullptr;
  // Reading from a copy lets the parts be written back into the buffer without overlapping copies.
  char source[kRebuildMax + 1];
  std::memcpy(source, buffer, length + 1);
  // Only drops characters, so the result always fits where the text did.
  size_t out = 0;
  for (size_t i = 0; i < length;) {
    while (i < length && isSeparator(source[i])) ++i;
    size_t begin = i;
    while (i < length && !isSeparator(source[i])) ++i;
    if (i == begin) break;
    // Written only between parts, so separators at either end vanish: "//a\b/" becomes "a/b" with
    // delimiter '/'.
    if (out) buffer[out++] = delimiter;
    std::memcpy(buffer + out, source + begin, i - begin);
    out += i - begin;
  }
  buffer[out] = '\0';
  return buffer;
}

char* koPathCutLast(char* buffer, char delimiter) {
  if (!buffer) return nullptr;
  char* cut = std::strrchr(buffer, delimiter);
  // A trailing delimiter is dropped first so that the cut removes a real part: "a/b/" becomes
  // "a/b", then "a".
  if (cut && cut[1] == '\0') {
    *cut = '\0';
    cut = std::strrchr(buffer, delimiter);
  }
  if (cut)
    *cut = '\0';
  else
    buffer[0] = '\0';
  return buffer;
}

int koPathNormalize(const char* source, char* target, uint32_t size) {
  // The output never grows, so a source that fits within size also fits the target.
  if (!source || !target || size == 0 || strnlen(source, size) == size) return -1;
  size_t out = 0;
  for (const char* p = source; *p; ++p) {
    char c = *p == '\\' ? '/' : *p;
    // The test looks at the output, not the source, so slashes parted only by a quote also
    // collapse: a/"/b becomes a/b.
    if (c == '"' || (c == '/' && out > 0 && target[out - 1] == '/')) continue;
    target[out++] = c;
  }
  while (out > 0 && target[out - 1] == '/') --out;
  target[out] = '\0';
  return 0;
}

}  // extern "C"
