/*
 * Joins and splits "scope::name" texts. Splitting goes by the first "::"; the copying functions
 * refuse a result that does not fit, while scpStripEmptyScope and scpSkipScope return pointers
 * into the caller's text, valid as long as that text is.
 */
#include "startup/module/scp.h"

#include <string.h>

#include <string_view>

namespace {

constexpr std::string_view kSeparator = "::";

char* copyOut(std::string_view part, char* buffer, uint32_t length) {
  if (!buffer || part.size() >= length) return nullptr;
  // An empty part may carry a null data pointer, which memcpy must not be given.
  if (!part.empty()) memcpy(buffer, part.data(), part.size());
  buffer[part.size()] = '\0';
  return buffer;
}

}  // namespace

char* scpBuildFQName(const char* scope, const char* name, char* buffer, uint32_t length) {
  if (!scope || !name || !buffer) return nullptr;
  const size_t scopeLength = strlen(scope);
  const size_t nameLength = strlen(name);
  // "Motor" and "Drive" make 12 characters and so need a length of 13. The name has no limit of
  // its own here.
  if (scopeLength > SCP_SCOPE_MAX || scopeLength + nameLength + 2 >= length) return nullptr;
  memcpy(buffer, scope, scopeLength);
  memcpy(buffer + scopeLength, "::", 2);
  memcpy(buffer + scopeLength + 2, name, nameLength + 1);
  return buffer;
}

bool scpIsFQName(const char* text) {
  if (!text) return false;
  const std::string_view s(text);
  const size_t at = s.find(kSeparator);
  // "::b" qualifies, "A::" does not.
  return at != std::string_view::npos && at + 2 < s.size();
}

char* scpSplitFQName(const char* text, char* buffer, uint32_t length) {
  if (!text || !*text) return nullptr;
  const std::string_view s(text);
  const size_t at = s.find(kSeparator);
  if (at == std::string_view::npos) return copyOut({}, buffer, length);
  if (at + 2 == s.size()) return nullptr;
  return copyOut(s.substr(0, at), buffer, length);
}

char* scpGetBaseName(const char* text, char* buffer, uint32_t length) {
  if (!text) return nullptr;
  std::string_view s(scpSkipScope(text));
  // For "A::B::C" the first scope is skipped and the cut at the next colon leaves "B"; "A:B" has
  // no "::" and gives "A".
  s = s.substr(0, s.find(':'));
  if (s.empty()) return nullptr;
  return copyOut(s, buffer, length);
}

const char* scpStripEmptyScope(const char* text) {
  if (!text) return nullptr;
  return strncmp(text, "::", 2) == 0 ? text + 2 : text;
}

const char* scpSkipScope(const char* text) {
  if (!text) return nullptr;
  const char* at = strstr(text, "::");
  return at ? at + 2 : text;
}
