#pragma once
// Text system entry points for the runtime and loaded modules. The text
// system is a component outside the runtime that attaches the table
// "TextSystem" (6 entries). A fetch hands the text it finds to the caller's
// callback; while a text system is attached but its fetch entry is empty
// the callback receives the error text of a missing text system instead
// (TEXTSYS_ERROR_TEXT with TEXTSYS_E_MISSING as a signed number).
#include <stdint.h>

#include "opcua/winplatform/delegate_entry.h"

#define TEXTSYS_E_NOT_AVAILABLE ((int32_t)0x80302818)
#define TEXTSYS_E_MISSING ((int32_t)0xC0302905)
#define TEXTSYS_ERROR_TEXT "{Error %ld: text system does not exist}"
#define TEXTSYS_ERROR_TEXT_SIZE 128u
#define TEXTSYS_DEFAULT_LANGUAGE "en"

#define TEXTSYS_ENTRIES 6u
enum {
  TEXTSYS_FETCH_TEXTS_OF_NAMESPACE = 1,
  TEXTSYS_FETCH_TEXT = 2,
  TEXTSYS_GET_DEFAULT_LANGUAGE = 4,
  TEXTSYS_SET_DEFAULT_LANGUAGE = 5,
};

// Receives one text; its result becomes the fetch's.
typedef int32_t (*TextSysCallback)(void* context, const char* textNamespace, const char* language, const char* key,
                                   const char* text);
typedef int32_t (*TextSysFetchFn)(TextSysCallback callback, void* context, const char* textNamespace,
                                  const char* language, const char* key, uint32_t options);
typedef const char* (*TextSysGetDefaultLanguageFn)(void);
typedef int32_t (*TextSysSetDefaultLanguageFn)(const char* language);

typedef struct TextSysTable {
  uint32_t count;
  DelegateEntry entries[TEXTSYS_ENTRIES];
} TextSysTable;

#ifdef __cplusplus
extern "C" {
#endif

int textSysAttachDelegate(const TextSysTable* table);
int textSysDetachDelegate(void);

// TEXTSYS_E_NOT_AVAILABLE when nothing answers; with an empty entry of an
// attached table, the callback's result on the error text.
int32_t textSysFetchText(TextSysCallback callback, void* context, const char* textNamespace, const char* language,
                         const char* key, uint32_t options);
int32_t textSysFetchTextsOfNamespace(TextSysCallback callback, void* context, const char* textNamespace,
                                     const char* language, const char* key, uint32_t options);
// "en" by default.
const char* textSysGetDefaultLanguage(void);
// DELEGATE_E_NOT_AVAILABLE by default.
int32_t textSysSetDefaultLanguage(const char* language);

#ifdef __cplusplus
}
// The error text of a missing text system into `buffer`, cut to `size`.
void textsysMissingText(char* buffer, uint32_t size);
#endif
