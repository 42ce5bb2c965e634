#pragma once
// Scoped module names: "scope::name", the scope at most SCP_SCOPE_MAX and
// the name at most SCP_NAME_MAX characters; a module without a scope is
// named "::name". A text counts as fully qualified when it holds "::"
// followed by at least one character. Stateless; every function bounds
// itself by the caller's buffer length.
#include <stdbool.h>
#include <stdint.h>

#define SCP_SCOPE_MAX 20
#define SCP_NAME_MAX 10
// scope, "::", name and the terminator.
#define SCP_FQ_NAME_BYTES (SCP_SCOPE_MAX + 2 + SCP_NAME_MAX + 1)

#ifdef __cplusplus
extern "C" {
#endif

// scope + "::" + name into the buffer; null for a missing argument, a
// scope of more than SCP_SCOPE_MAX characters or a result that does not
// fit below `length`.
char* scpBuildFQName(const char* scope, const char* name, char* buffer, uint32_t length);
bool scpIsFQName(const char* text);
// The scope (before the first "::") into the buffer, empty for a text
// without "::"; null for a missing or empty text, a text that ends with
// its first "::", or a scope that does not fit below `length`.
char* scpSplitFQName(const char* text, char* buffer, uint32_t length);
// The name after the first "::" (the whole text without one) up to the
// next ":"; null when it is empty or does not fit below `length`.
char* scpGetBaseName(const char* text, char* buffer, uint32_t length);
// The text past a leading "::"; other texts unchanged; null for null.
const char* scpStripEmptyScope(const char* text);
// The text past the first "::", the whole text without one; null for null.
const char* scpSkipScope(const char* text);

#ifdef __cplusplus
}
#endif
