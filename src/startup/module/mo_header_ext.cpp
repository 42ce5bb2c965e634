/*
 * Writes and reads the short XML text that carries a module's scope. Building joins fixed text
 * around the scope, which needs no escaping because its characters are checked first. Parsing
 * feeds the text through a callback to a streaming XML reader and copies the scope out once it
 * passes the same check. Both work in the caller's buffer and answer null on failure.
 */
#include "startup/module/mo_header_ext.h"

#include <string.h>

#include "kernel/base/koxml_reader.h"

namespace {

constexpr uint32_t kReaderBuffer = 256;

bool inAlphabet(std::string_view text) {
  for (char c : text) {
    // Explicit ranges keep the result independent of the locale.
    const bool ok = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '$';
    if (!ok) return false;
  }
  return true;
}

struct Feed {
  std::string_view text;
  size_t at;
};

// The position stays on a zero byte, so further calls keep answering 0.
int32_t feedRead(void* arg, void* dst, int32_t count) {
  auto* feed = static_cast<Feed*>(arg);
  int32_t n = 0;
  auto* out = static_cast<char*>(dst);
  while (n < count && feed->at < feed->text.size() && feed->text[feed->at] != '\0') out[n++] = feed->text[feed->at++];
  return n;
}

// Scans the attributes of the element just opened for `name`; true with
// the value's first piece in `value` when it came whole.
bool findAttr(koxmlReader* reader, const char* name, const char** value) {
  const char* attr;
  while (koxmlAttrNext(reader, &attr) > 0) {
    if (strcmp(attr, name) != 0) continue;
    if (koxmlAttrText(reader, value) < 0) return false;
    return !koxmlMoreElContentAvailable(reader);
  }
  return false;
}

}  // namespace

char* MO_build_header_ext(const char* scope, char* buffer, uint32_t length) {
  if (!scope || !buffer) return nullptr;
  const std::string_view s(scope);
  // The fixed text has 43 + 15 = 58 characters and the terminator makes 59. The scope "abc" takes
  // 62 bytes, and the test asks for a length of at least 63.
  if (!inAlphabet(s) || s.size() + 59 >= length) return nullptr;
  char* out = buffer;
  for (std::string_view part : {std::string_view("<VlModul Version=\"1.0\">\n\t<HeaderExt Scope=\""), s,
                                std::string_view("\" />\n</VlModul>")}) {
    memcpy(out, part.data(), part.size());
    out += part.size();
  }
  *out = '\0';
  return buffer;
}

char* moParseHeaderExt(std::string_view xml, char* buffer, uint32_t length) {
  if (!buffer || length == 0) return nullptr;
  Feed feed{xml, 0};
  alignas(4) char storage[kReaderBuffer];
  koxmlReader* reader = koxmlInit(feedRead, &feed, storage, sizeof storage);
  if (!reader) return nullptr;
  bool version = false, scope = false;
  const char* name;
  // Stops once both are found. The buffer may already hold a scope when the version is missing and
  // the answer is null.
  while (!(version && scope) && koxmlElOpenNext(reader, &name) > 0) {
    const char* value;
    if (strcmp(name, "VlModul") == 0) {
      version = findAttr(reader, "Version", &value) && strcmp(value, "1.0") == 0;
    } else if (strcmp(name, "HeaderExt") == 0 && findAttr(reader, "Scope", &value)) {
      const size_t n = strlen(value);
      // A length of 8 takes at most 7 characters, leaving room for the terminator.
      if (n < length && inAlphabet(value)) {
        memcpy(buffer, value, n + 1);
        scope = true;
      }
    }
  }
  koxmlDestroy(reader);
  return version && scope ? buffer : nullptr;
}

char* MO_parse_header_ext(const char* xml, char* buffer, uint32_t length) {
  // The null test must come first, since a string_view cannot be made from a null pointer.
  return xml ? moParseHeaderExt(xml, buffer, length) : nullptr;
}
