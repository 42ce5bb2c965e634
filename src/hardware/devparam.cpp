#include <stdio.h>
#include <string.h>

#include <initializer_list>

#include "hardware/devreg.h"

namespace {

bool itemStart(const char* text, const char* at) { return at == text || at[-1] == ' '; }
bool keyEnd(char c) { return c == '=' || c == ' ' || c == '\0'; }

// The key at the start of an item, as a whole key; a match inside a value
// or at the front of a longer key would cut an unrelated item apart.
char* findKey(char* text, const char* key, size_t keyLength) {
  for (char* at = strstr(text, key); at; at = strstr(at + 1, key)) {
    if (itemStart(text, at) && keyEnd(at[keyLength])) return at;
  }
  return nullptr;
}

// The next item's "/", which stands after a blank; a "/" inside a value
// does not start an item.
char* nextItem(char* from) {
  for (char* at = strchr(from, '/'); at; at = strchr(at + 1, '/')) {
    if (at[-1] == ' ') return at;
  }
  return nullptr;
}

bool append(char* text, const char* format, const char* key, const char* value, long number) {
  size_t used = strnlen(text, DEVPARAM_TEXT_BYTES);
  if (used >= DEVPARAM_TEXT_BYTES) return false;
  size_t room = DEVPARAM_TEXT_BYTES - used;
  int n = value ? snprintf(text + used, room, format, key, value) : snprintf(text + used, room, format, key, number);
  if (n < 0 || static_cast<size_t>(n) >= room) {
    // Half an item would be read as a different value.
    text[used] = '\0';
    return false;
  }
  return true;
}

}  // namespace

extern "C" {

char* devParamRemoveItem(char* text, const char* key) {
  if (!text || !key || !*key) return nullptr;
  size_t keyLength = strlen(key);
  char* at = findKey(text, key, keyLength);
  if (!at) return nullptr;
  if (char* next = nextItem(at + keyLength)) {
    memmove(at, next, strlen(next) + 1);
    return at;
  }
  *at = '\0';
  while (at > text && at[-1] == ' ') *--at = '\0';
  return at;
}

bool devParamSetString(char* text, const char* key, const char* value) {
  if (!text || !key) return false;
  devParamRemoveItem(text, key);
  return !value || append(text, " %s=%s", key, value, 0);
}

bool devParamSetNumber(char* text, const char* key, int32_t number, uint32_t format) {
  if (!text || !key) return false;
  devParamRemoveItem(text, key);
  if (format == DEVPARAM_HEX) return append(text, " %s=0x%lx", key, nullptr, static_cast<long>(static_cast<uint32_t>(number)));
  if (format == DEVPARAM_DECIMAL) return append(text, " %s=%ld", key, nullptr, number);
  return true;
}

char* devParamMakeKey(const char* name, char* buffer, uint32_t length) {
  if (!name || !buffer || strlen(name) + 1 >= length) return nullptr;
  snprintf(buffer, length, "/%s", name);
  return buffer;
}

void devParamRemoveFlushItems(char* text) {
  for (const char* key : {"/INIT_ONFAIL", "/CWRT", "/CWRT_INTVL"}) devParamRemoveItem(text, key);
}

}  // extern "C"
