// Header queries of module files, each read straight from the file and
// bounded by what the file really holds.
#include <string.h>

#include <string_view>

#include "kernel/base/kodsv.h"
#include "kernel/base/kovlstr.h"
#include "startup/module/mo_header_ext.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"
#include "startup/module/mo_version.h"
#include "startup/module/mofi_int.h"
#include "startup/module/scp.h"

namespace {

// First string (the long name: 255 characters and its terminator) and the
// scope XML (a 256-byte buffer's worth) are all an extension may hold.
constexpr uint32_t kExtensionMax = 256 + 256;
// Byte 0 and byte 6 hold the two version numbers, bytes 7 to 11 the packed modification time.
constexpr uint32_t kSection0Dates = 12;

// Refuses a null handle and a short read, but does not look at the magic; queries that need a real
// module go through readModuleHeader.
bool readHeader(MoFiHandle* handle, uint8_t* header) {
  return handle && moFiTransferRead(handle, 0, MO_HEADER_SIZE, header) == MO_HEADER_SIZE;
}

bool readModuleHeader(MoFiHandle* handle, uint8_t* header) {
  return readHeader(handle, header) && moGetWord(header) == MO_MAGIC;
}

// Does not test the handle: callers get here after a header read has already refused null.
bool readWord(MoFiHandle* handle, uint32_t offset, uint32_t* value) {
  uint8_t bytes[4];
  if (moFiTransferRead(handle, offset, 4, bytes) != 4) return false;
  *value = moGetLong(bytes);
  return true;
}

// Section 0 bytes 0-11 of a module that has them; false for type 'R'.
bool readSection0Dates(MoFiHandle* handle, uint8_t* bytes) {
  uint8_t header[MO_HEADER_SIZE];
  if (!readModuleHeader(handle, header) || header[2] == MO_TYPE_NO_INFO) return false;
  uint32_t length = 0;
  const int32_t at = moFiOffset(handle, 0, 0, &length);
  return at >= 0 && length >= kSection0Dates &&
         moFiTransferRead(handle, (uint32_t)at, kSection0Dates, bytes) == (int32_t)kSection0Dates;
}

// Refuses a text that does not fit with its terminator instead of cutting it; a caller that wants
// a cut shortens the text first.
char* copyOut(std::string_view text, char* buffer, uint32_t length) {
  if (text.size() >= length) return nullptr;
  memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return buffer;
}

}  // namespace

// A section ends where the next one starts, so the table at byte 32 holds one word more than there
// are sections. For section 2 the words at 40 and 44 are read; with 0x100 and 0x180 the length is
// 0x80.
int32_t moFiOffset(MoFiHandle* handle, uint32_t section, uint32_t offset, uint32_t* length) {
  if (length) *length = 0;
  uint8_t header[MO_HEADER_SIZE];
  if (!readModuleHeader(handle, header) || section >= header[13]) return -1;
  uint32_t start = 0, end = 0;
  if (!readWord(handle, 32 + 4 * section, &start) || !readWord(handle, 36 + 4 * section, &end)) return -1;
  const uint32_t sectionLength = end >= start ? end - start : 0;
  if (length) *length = sectionLength;
  // An offset equal to the section length is accepted, one more is not. `length` is already set
  // here, so a caller learns the section size even when its offset is refused. The sum is formed
  // in 64 bits because the result must fit a signed 32-bit value.
  if (end < start || offset > sectionLength || (uint64_t)start + offset > INT32_MAX) return -1;
  return (int32_t)(start + offset);
}

// 255 stands for a null handle, a failed read or a wrong magic.
uint32_t moFiGetType(MoFiHandle* handle) {
  uint8_t header[MO_HEADER_SIZE];
  return readModuleHeader(handle, header) ? header[2] : 255;
}

uint32_t moFiGetSize(MoFiHandle* handle) {
  uint8_t header[MO_HEADER_SIZE];
  return readHeader(handle, header) ? moGetLong(header + 14) : 0;
}

char* moFiGetMoVersion(MoFiHandle* handle, char* buffer, uint32_t length) {
  if (!buffer || length < 7) return nullptr;
  uint8_t bytes[kSection0Dates];
  // Without readable dates the text is that of version 0, 0; null is kept for an unusable buffer.
  if (!readSection0Dates(handle, bytes)) return moFormatVersionText(0, 0, buffer);
  return moFormatVersionText(bytes[0], bytes[6], buffer);
}

// On false `time` is left untouched.
bool moFiGetMTime(MoFiHandle* handle, RtkRtcTime* time) {
  uint8_t bytes[kSection0Dates];
  if (!time || !readSection0Dates(handle, bytes)) return false;
  DSV_pack2rtk(bytes + 7, time);
  return true;
}

char* moFiGetScope(MoFiHandle* handle, char* buffer, uint32_t length) {
  uint8_t header[MO_HEADER_SIZE];
  if (!buffer || length == 0 || !readModuleHeader(handle, header)) return nullptr;
  // The extension lies between the end of the section table and section 0. With 3 sections the
  // table takes bytes 32 to 47, so it starts at 48; section 0 at 80 leaves 32 bytes.
  const uint32_t extStart = 36 + 4 * (uint32_t)header[13];
  uint32_t section0 = 0;
  // No extension is a valid module without a scope and gives an empty string, while null means a
  // failure. moFiGetFqName relies on the difference.
  if (header[13] == 0 || !readWord(handle, 32, &section0) || section0 <= extStart) return copyOut({}, buffer, length);
  uint32_t extLength = section0 - extStart;
  if (extLength > kExtensionMax) extLength = kExtensionMax;
  char ext[kExtensionMax];
  if (moFiTransferRead(handle, extStart, extLength, ext) != (int32_t)extLength) return nullptr;
  const std::string_view view(ext, extLength);
  const size_t first = view.find('\0');
  // A first string that leaves no room for the XML means no scope.
  if (first == std::string_view::npos || first + 1 >= view.size()) return copyOut({}, buffer, length);
  return moParseHeaderExt(view.substr(first + 1), buffer, length);
}

char* moFiGetBaseName(MoFiHandle* handle, char* buffer, uint32_t length) {
  uint8_t header[MO_HEADER_SIZE];
  if (!buffer || length == 0 || !readModuleHeader(handle, header)) return nullptr;
  // Without the mark the name sits in the header itself; with it, the low 24 bits of the word at
  // byte 8, plus 4, give the file offset of the long name.
  if (header[4] != MO_LONG_NAME_MARK) return conv_vlstr2asc_n(header + 4, buffer, length) == 0 ? buffer : nullptr;
  char name[MO_LONG_NAME_MAX + 1];
  const int32_t got = moFiTransferRead(handle, 4 + (moGetLong(header + 8) & 0xFFFFFFu), sizeof name, name);
  // A short read is fine, since the name may lie near the end of the file; the terminator must
  // still be among the bytes read.
  if (got <= 0) return nullptr;
  const std::string_view view(name, (size_t)got);
  const size_t end = view.find('\0');
  if (end == std::string_view::npos || end == 0) return nullptr;
  // A long name is cut to the buffer, not refused: the 11 bytes moFiGetFqName passes keep 10
  // characters.
  return copyOut(view.substr(0, end < length - 1 ? end : length - 1), buffer, length);
}

char* moFiGetFqName(MoFiHandle* handle, char* buffer, uint32_t length) {
  char scope[SCP_SCOPE_MAX + 1];
  char name[SCP_NAME_MAX + 1];
  if (!moFiGetScope(handle, scope, sizeof scope) || !moFiGetBaseName(handle, name, sizeof name)) return nullptr;
  return scpBuildFQName(scope, name, buffer, length);
}

char* moFiGetName(MoFiHandle* handle, uint32_t kind, char* buffer, uint32_t length) {
  switch (kind) {
    case MO_NAME_QUALIFIED: return moFiGetFqName(handle, buffer, length);
    case MO_NAME_SCOPE: return moFiGetScope(handle, buffer, length);
    case MO_NAME_BARE: return moFiGetBaseName(handle, buffer, length);
    case MO_NAME_DISPLAY: {
      if (!moFiGetFqName(handle, buffer, length)) return nullptr;
      // The buffer must have room for the "::" although it is dropped: a 10-character name without
      // scope needs 13 bytes. The ranges overlap, hence memmove, and the extra byte moves the
      // terminator.
      if (strncmp(buffer, "::", 2) == 0) memmove(buffer, buffer + 2, strlen(buffer + 2) + 1);
      return buffer;
    }
    default: return nullptr;
  }
}

// False needs a header that was read and has bit 0x40 set; an unreadable one counts as
// installable.
bool moFiIsInstallable(MoFiHandle* handle) {
  uint8_t header[MO_HEADER_SIZE];
  return !(readHeader(handle, header) && (header[26] & 0x40));
}

// An unreadable header answers true, the same as a set flag.
bool moFiTestFlags30(MoFiHandle* handle) {
  uint8_t header[MO_HEADER_SIZE];
  return !readHeader(handle, header) || (header[26] & 0x30);
}
