#include <string.h>

#include "kernel/base/kovlstr.h"
#include "startup/module/mo_header_ext.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"

namespace {

// The scope into `buffer`: empty without an extension or when the first
// string leaves no room for the XML; false when the XML yields none.
bool readScope(const MoImageLayout& layout, char* buffer, uint32_t length) {
  if (length == 0) return false;
  buffer[0] = '\0';
  const std::string_view ext = moImgHeaderExt(layout);
  if (ext.empty()) return true;
  const size_t first = ext.find('\0');
  if (first == std::string_view::npos || ((first + 1 + 3) & ~size_t{3}) >= ext.size()) return true;
  return moParseHeaderExt(ext.substr(first + 1), buffer, length) != nullptr;
}

// The bare name: the long name (bounded by the block table and its 255
// characters) or the unpacked packed name.
bool readName(const MoImageLayout& layout, char* buffer, uint32_t length) {
  const uint8_t* p = layout.base;
  if (p[4] != MO_LONG_NAME_MARK) return conv_vlstr2asc_n(p + 4, buffer, length) == 0;
  const uint32_t at = 4 + (moGetLong(p + 8) & 0xFFFFFFu);
  if (at >= layout.tableStart) return false;
  const std::string_view rest(reinterpret_cast<const char*>(p) + at, layout.tableStart - at);
  const size_t end = rest.find('\0');
  if (end == std::string_view::npos || end > MO_LONG_NAME_MAX) return false;
  const size_t n = end < length - 1 ? end : length - 1;
  memcpy(buffer, rest.data(), n);
  buffer[n] = '\0';
  return true;
}

}  // namespace

char* MO_get_name(const void* image, uint32_t kind, char* buffer, uint32_t length) {
  MoImageLayout layout;
  if (!buffer || length == 0 || moImgLayout(image, &layout) != 0) return nullptr;
  if (kind == MO_NAME_BARE) return readName(layout, buffer, length) ? buffer : nullptr;
  if (kind > MO_NAME_DISPLAY || !readScope(layout, buffer, length)) return nullptr;
  if (kind == MO_NAME_SCOPE) return buffer;
  if (kind == MO_NAME_DISPLAY && buffer[0] == '\0') return readName(layout, buffer, length) ? buffer : nullptr;
  const size_t used = strlen(buffer);
  if (length - used < 4) return nullptr;
  memcpy(buffer + used, "::", 3);
  char* name = buffer + used + 2;
  const uint32_t room = length - (uint32_t)(used + 2);
  char full[MO_LONG_NAME_MAX + 1];
  if (!readName(layout, full, sizeof full) || strlen(full) >= room) return nullptr;
  memcpy(name, full, strlen(full) + 1);
  return buffer;
}
