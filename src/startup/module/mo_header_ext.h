#pragma once
// The scope XML of the module image header extension:
//
//   <VlModul Version="1.0">\n\t<HeaderExt Scope="scope" />\n</VlModul>
//
// followed by its terminator. The scope becomes part of NV block file
// names, so both directions accept only the packed-name alphabet (letters,
// digits, "_", "$"); an empty scope is allowed.
#include <stdint.h>

#ifdef __cplusplus
#include <string_view>

extern "C" {
#endif

// The zero-terminated XML for `scope` in `buffer`, or null when the scope
// holds another character or its length plus 59 is not below `length`.
char* MO_build_header_ext(const char* scope, char* buffer, uint32_t length);
// The scope of a zero-terminated XML text in `buffer` (shorter than
// `length`), or null when the XML lacks Version="1.0" on "VlModul" or a
// fitting "Scope" of the alphabet on "HeaderExt".
char* MO_parse_header_ext(const char* xml, char* buffer, uint32_t length);

#ifdef __cplusplus
}

// The same over at most `xml.size()` bytes, ending early at a zero byte.
char* moParseHeaderExt(std::string_view xml, char* buffer, uint32_t length);
#endif
