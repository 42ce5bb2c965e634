/*
 * Forwards text requests to an attached text system and supplies substitutes when there is none.
 * Both fetches share one path that differs only in the table index. Before the first attach, or
 * while the table is being replaced, calls are refused; after a detach they are admitted but find
 * empty entries.
 */
#include "opcua/winplatform/textsys.h"

#include <cstdio>

#include "kernel/base/kostr.h"
#include "opcua/winplatform/delegate_family.h"

namespace {

DelegateEntry g_entries[TEXTSYS_ENTRIES];
DelegateFamily g_family{"TextSystem", TEXTSYS_ENTRIES, g_entries, {nullptr}, {}};

int32_t fetch(uint32_t index, TextSysCallback callback, void* context, const char* textNamespace,
              const char* language, const char* key, uint32_t options) {
  DelegateCall call(g_family);
  if (!call.admitted()) return TEXTSYS_E_NOT_AVAILABLE;
  if (auto fn = call.entry<TextSysFetchFn>(index)) return fn(callback, context, textNamespace, language, key, options);
  if (!callback) return TEXTSYS_E_NOT_AVAILABLE;
  // The caller gets a text that says why, in place of the one it asked for.
  char text[TEXTSYS_ERROR_TEXT_SIZE];
  textsysMissingText(text, sizeof text);
  // `text` is a local array, so the callback must copy what it wants to keep. The family's guard
  // is still held here, so a callback that attaches or detaches the text system would wait for
  // itself.
  return callback(context, textNamespace, language, key, text);
}

}  // namespace

void textsysMissingText(char* buffer, uint32_t size) {
  if (!buffer || size == 0) return;
  char text[TEXTSYS_ERROR_TEXT_SIZE];
  // The cast matches %ld and keeps the sign, giving "{Error -1070585595: text system does not
  // exist}".
  std::snprintf(text, sizeof text, TEXTSYS_ERROR_TEXT, static_cast<long>(TEXTSYS_E_MISSING));
  kostrlcpy(buffer, text, size);
}

extern "C" {

int textSysAttachDelegate(const TextSysTable* table) {
  return table && delegateFamilyAttach(&g_family, table->count, table->entries);
}

int textSysDetachDelegate(void) { return delegateFamilyDetach(&g_family); }

int32_t textSysFetchText(TextSysCallback callback, void* context, const char* textNamespace, const char* language,
                         const char* key, uint32_t options) {
  return fetch(TEXTSYS_FETCH_TEXT, callback, context, textNamespace, language, key, options);
}

int32_t textSysFetchTextsOfNamespace(TextSysCallback callback, void* context, const char* textNamespace,
                                     const char* language, const char* key, uint32_t options) {
  return fetch(TEXTSYS_FETCH_TEXTS_OF_NAMESPACE, callback, context, textNamespace, language, key, options);
}

const char* textSysGetDefaultLanguage(void) {
  DelegateCall call(g_family);
  auto fn = call.entry<TextSysGetDefaultLanguageFn>(TEXTSYS_GET_DEFAULT_LANGUAGE);
  // A refused call and an empty entry both fall back to the default language.
  return fn ? fn() : TEXTSYS_DEFAULT_LANGUAGE;
}

int32_t textSysSetDefaultLanguage(const char* language) {
  DelegateCall call(g_family);
  auto fn = call.entry<TextSysSetDefaultLanguageFn>(TEXTSYS_SET_DEFAULT_LANGUAGE);
  return fn ? fn(language) : DELEGATE_E_NOT_AVAILABLE;
}

}  // extern "C"
