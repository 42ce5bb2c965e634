#include "kernel/base/koconf.h"

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

struct Parser {
  FILE* file;
  koconfKeyCallback keyCallback;
  koconfSectionCallback sectionCallback;  // null: a section line is an error
  uint32_t flags;
  void* user;
};

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string_view trimLeft(std::string_view text) {
  while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
  return text;
}

std::string_view trimRight(std::string_view text) {
  while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
  return text;
}

std::string_view trim(std::string_view text) { return trimRight(trimLeft(text)); }

bool isSection(std::string_view line) { return line.size() >= 2 && line.front() == '[' && line.back() == ']'; }

std::string_view stripQuotes(std::string_view text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') return text.substr(1, text.size() - 2);
  return text;
}

enum class Read { kLine, kEnd, kError };

// Appends one physical line, cut at its comment, to the `length` bytes
// already in `buffer`. The last byte stays reserved for the terminator, so
// a line that reaches it is too long unless its line break follows at once.
Read readPhysicalLine(FILE* file, char* buffer, size_t* length) {
  size_t start = *length;
  size_t room = KOCONF_LINE_BYTES - start;
  if (room < 2) return Read::kError;
  if (!std::fgets(buffer + start, static_cast<int>(room), file)) return std::ferror(file) ? Read::kError : Read::kEnd;
  size_t read = std::strlen(buffer + start);
  *length = start + read;
  bool ended = read > 0 && buffer[*length - 1] == '\n';
  if (!ended && *length == KOCONF_LINE_BYTES - 1) {
    int next = std::fgetc(file);
    if (next == EOF ? std::ferror(file) != 0 : next != '\n') return Read::kError;
  }
  if (char* hash = static_cast<char*>(std::memchr(buffer + start, '#', *length - start))) {
    *length = static_cast<size_t>(hash - buffer);
    buffer[*length] = '\0';
  }
  return Read::kLine;
}

// Gathers physical lines until they form one complete logical line: a
// section line, or a pair whose value is not an unclosed quotation. Blank
// lines carry no text of their own and merge into what follows.
Read readLogicalLine(FILE* file, char* buffer) {
  size_t length = 0;
  buffer[0] = '\0';
  for (bool any = false;; any = true) {
    Read r = readPhysicalLine(file, buffer, &length);
    if (r == Read::kError) return r;
    if (r == Read::kEnd) return any ? Read::kLine : Read::kEnd;
    std::string_view line = trim({buffer, length});
    if (isSection(line)) return Read::kLine;
    size_t equals = line.find('=');
    if (equals == std::string_view::npos) {
      if (!line.empty()) return Read::kError;
    } else {
      std::string_view value = trimLeft(line.substr(equals + 1));
      if (value.empty() || value.front() != '"' || value.find('"', 1) != std::string_view::npos) return Read::kLine;
    }
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r')) --length;
    buffer[length] = '\0';
  }
}

// Terminates the view in place; the byte after it belongs to the line
// buffer (the next separator, a closing quote or the terminator).
const char* terminate(char* buffer, std::string_view text) {
  char* start = buffer + (text.data() - buffer);
  start[text.size()] = '\0';
  return start;
}

int handleLine(const Parser& p, char* buffer) {
  std::string_view line = trim(buffer);
  if (isSection(line)) {
    if (!p.sectionCallback) return -1;
    return p.sectionCallback(p.user, terminate(buffer, line)) != 0 ? -1 : 0;
  }
  size_t equals = line.find('=');
  if (equals == std::string_view::npos) return 0;
  std::string_view key = trimRight(line.substr(0, equals));
  std::string_view value = trim(line.substr(equals + 1));
  if (p.flags & KOCONF_STRIP_QUOTES) {
    key = stripQuotes(key);
    value = stripQuotes(value);
  }
  // The value first: terminating the key may overwrite the "=" before it.
  const char* valueText = terminate(buffer, value);
  const char* keyText = terminate(buffer, key);
  return p.keyCallback(p.user, keyText, valueText) != 0 ? -1 : 0;
}

int parse(const Parser& p) {
  char buffer[KOCONF_LINE_BYTES] = {};
  for (;;) {
    Read r = readLogicalLine(p.file, buffer);
    if (r == Read::kEnd) return 0;
    if (r == Read::kError || handleLine(p, buffer) != 0) return -1;
  }
}

int parsePath(const char* path, koconfKeyCallback keyCallback, koconfSectionCallback sectionCallback, uint32_t flags,
              void* user) {
  FILE* file = std::fopen(path, "r");
  if (!file) return -1;
  int result = parse({file, keyCallback, sectionCallback, flags, user});
  std::fclose(file);
  return result;
}

}  // namespace

extern "C" {

int koconfParseFile(const char* path, koconfKeyCallback keyCallback, void* user) {
  if (!path || !keyCallback) return -1;
  return parsePath(path, keyCallback, nullptr, KOCONF_STRIP_QUOTES, user);
}

int koconfParseStream(FILE* file, koconfKeyCallback keyCallback, void* user) {
  if (!file || !keyCallback) return -1;
  return parse({file, keyCallback, nullptr, KOCONF_STRIP_QUOTES, user});
}

int koconfParseFileSections(const char* path, koconfKeyCallback keyCallback, koconfSectionCallback sectionCallback,
                            uint32_t flags, void* user) {
  if (!path || !keyCallback || !sectionCallback || (flags & ~KOCONF_STRIP_QUOTES) != 0) return -1;
  return parsePath(path, keyCallback, sectionCallback, flags, user);
}

}  // extern "C"
