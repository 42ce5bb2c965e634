/*
 * Finds module files in a host directory and brings them into memory. VlmLoadDir walks the entries
 * and hands single modules and archives to the store, while the two search functions stop at the
 * first name with their prefix. Ownership decides the clean-up: a buffer given to moFiTakeImage is
 * no longer this code's to free, whatever the result, but one that never gets there must be
 * released here.
 */
#include "startup/module/mofi_dir.h"

#include <string.h>

#include "kernel/base/kodir.h"
#include "kernel/base/kopath.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"
#include "startup/module/mofi_dir_int.h"
#include "startup/module/mofi_names.h"
#include "startup/module/vlm.h"

namespace {

// Only failed ends the directory walk; skipped lets it go on to the next entry.
enum class Load { taken, skipped, failed };

char lower(char c) { return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c; }

// A name shorter than the prefix fails at its terminator, which differs from the prefix character
// there, so nothing is read past its end.
bool startsWithNoCase(const char* name, const char* prefix) {
  for (; *prefix; ++name, ++prefix)
    if (lower(*name) != lower(*prefix)) return false;
  return true;
}

bool isDotEntry(const char* name) { return strcmp(name, ".") == 0 || strcmp(name, "..") == 0; }

// A file whose size is not the total length of its header is not taken,
// as a damaged or foreign file; one that is, must load.
Load loadModuleFile(const char* path) {
  uint32_t size = 0;
  void* image = VlmReadFile(path, &size);
  if (!image) return Load::failed;
  // The size test has to come first, because the length field is read from bytes 14 to 17 of the
  // buffer.
  if (size < MO_HEADER_SIZE || moGetLong(static_cast<const uint8_t*>(image) + 14) != size) {
    VlmFreeFileImage(image);
    return Load::skipped;
  }
  return moFiTakeImage(image, size) ? Load::taken : Load::failed;
}

// Calls `found` with the path of the first directory entry whose name
// starts with `prefix`; false when there is none or the path does not fit.
template <typename Found>
bool withFirstPrefixed(const char* directory, const char* prefix, Found found) {
  kodirListing* listing = kodirOpendir(directory);
  if (!listing) return false;
  bool result = false;
  while (kodirEntry* entry = kodirReaddir(listing)) {
    const char* name = kodirGetFilename(entry);
    if (!name || !startsWithNoCase(name, prefix)) continue;
    char path[MOFI_PATH_MAX];
    // The first match is final: if its path does not fit or `found` refuses it, later entries with
    // the same prefix are not tried.
    result = koPathBuild(path, sizeof path, '/', directory, name, nullptr) >= 0 && found(path);
    break;
  }
  kodirClosedir(listing);
  return result;
}

}  // namespace

bool VlmLoadDir(const char* directory) {
  kodirListing* listing = kodirOpendir(directory);
  if (!listing) return false;
  bool ok = true;
  while (ok) {
    kodirEntry* entry = kodirReaddir(listing);
    if (!entry) break;
    const char* name = kodirGetFilename(entry);
    if (!name || isDotEntry(name)) continue;
    const bool module = moFiHasEnding(name, MOFI_EXTENSION);
    const bool archive = moFiHasEnding(name, MOFI_TAR_GZ_EXTENSION);
    if (!module && !archive) continue;
    char path[MOFI_PATH_MAX];
    if (koPathBuild(path, sizeof path, '/', directory, name, nullptr) < 0) {
      ok = false;
      break;
    }
    // A skipped file leaves ok true, so a foreign file with a module ending does not stop the
    // load.
    ok = module ? loadModuleFile(path) != Load::failed : moFiLoadArchive(path);
  }
  kodirClosedir(listing);
  return ok;
}

bool VlmFindSysconfFile(const char* directory, void** image) {
  if (!directory || !image) return false;
  *image = nullptr;
  return withFirstPrefixed(directory, "@cf", [image](const char* path) {
    uint32_t size = 0;
    void* buffer = VlmReadFile(path, &size);
    // No release on failure, since moFiTakeImage has then freed the buffer already.
    if (!buffer || !moFiTakeImage(buffer, size)) return false;
    *image = buffer;
    return true;
  });
}

bool VlmReadSbFile(const char* directory, void** image) {
  if (!directory || !image) return false;
  *image = nullptr;
  return withFirstPrefixed(directory, "@sb", [image](const char* path) {
    uint32_t size = 0;
    void* buffer = VlmReadFile(path, &size);
    if (!buffer) return false;
    // This image does not pass through moFiTakeImage, so it is checked here, and a refused buffer
    // is freed here too.
    if (MO_chk_image(buffer, size) != 0) {
      VlmFreeFileImage(buffer);
      return false;
    }
    *image = buffer;
    return true;
  });
}
