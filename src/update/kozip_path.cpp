// Device paths, archive kinds and the gzip mode of the archive packer.
#include <cstdio>
#include <cstring>

#include "configuration/koreg.h"
#include "dd_io/dm_param.h"
#include "kernel/base/kopath.h"
#include "kernel/base/kopath_dirs.h"
#include "update/kozip.h"
#include "update/kozip_int.h"

namespace {

// Bytes of a device parameter text, as the device entries keep them.
constexpr uint32_t kDeviceParamBytes = 384;

// The length test comes first, because for a text shorter than the ending the compared position
// would lie before the text's start.
bool endsWith(const char* text, const char* end) {
  size_t length = std::strlen(text);
  size_t endLength = std::strlen(end);
  return length >= endLength && std::strcmp(text + length - endLength, end) == 0;
}

}  // namespace

uint16_t koZipResolve(const char* device, const char* relative, char full[kKoZipPathBytes]) {
  if (!device || !*device || !relative || !*relative) return KOZIP_E_NO_NAME;
  char valuePath[kKoZipPathBytes];
  int n = std::snprintf(valuePath, sizeof valuePath, "DEVICES/%s/DeviceParam", device);
  // snprintf answers the length it wanted, so a device name too long for the buffer is refused
  // instead of being looked up under a cut path.
  if (n < 0 || static_cast<size_t>(n) >= sizeof valuePath) return KOZIP_E_NO_DEVICE;
  char param[kDeviceParamBytes];
  uint32_t size = sizeof param;
  KORegValueType type = KOREG_TYPE_NONE;
  if (KORegDirectQueryValue(valuePath, &type, param, &size) != KOREG_OK || type != KOREG_TYPE_STRING)
    return KOZIP_E_NO_DEVICE;
  // Ends the text at the buffer's last byte at the latest, so that a value filling the whole
  // buffer is still terminated when it is parsed.
  param[sizeof param - 1] = '\0';
  char directory[kKoZipPathBytes] = "";
  ParseQuotedStrParameter(param, "DEVICE", directory, sizeof directory);
  if (!directory[0]) return KOZIP_E_NO_DEVICE;
  koPathResolveLogical(directory, sizeof directory);
  if (koPathBuild(full, kKoZipPathBytes, '/', directory, relative, nullptr) < 1) return KOZIP_E_FAILED;
  return KOZIP_OK;
}

bool koZipArchiveKind(const char* path, KoZipArchiveKind* kind) {
  // Tested before ".gz", which also ends "a.tar.gz"; in the other order a gzipped tar would be
  // taken for a single gzip file.
  if (endsWith(path, ".tar.gz")) *kind = KoZipArchiveKind::tarGz;
  else if (endsWith(path, ".tar")) *kind = KoZipArchiveKind::tar;
  else if (endsWith(path, ".gz")) *kind = KoZipArchiveKind::gz;
  else return false;
  return true;
}

void koZipGzipMode(const char* options, char* mode, size_t size) {
  const char* text = options ? options : "/COMPRESSION_LEVEL=6";
  const char* value = ParseFindParameter(text, "COMPRESSION_LEVEL");
  if (value && *value >= '0' && *value <= '9') {
    // The loop stops once level passes 9, so a long run of digits cannot overflow: "123" leaves
    // level at 12, which the range test refuses.
    long level = 0;
    const char* p = value;
    while (*p >= '0' && *p <= '9' && level <= 9) level = level * 10 + (*p++ - '0');
    bool ends = *p == '\0' || *p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v';
    if (ends && level <= 9) {
      std::snprintf(mode, size, "wb%ld", level);
      return;
    }
  }
  // Without a level from 0 to 9 the options text itself becomes the mode, cut to the buffer's
  // size.
  std::snprintf(mode, size, "%s", text);
}

// The result points into path: "a/b\c" gives "c", a path that ends in a separator gives the empty
// text at its end, and one without separators comes back whole.
const char* koZipBaseName(const char* path) {
  const char* base = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') base = p + 1;
  return base;
}
