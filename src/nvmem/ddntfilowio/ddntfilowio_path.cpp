/*
 * Holds the helpers shared by the open, transfer and control functions: they check caller paths,
 * translate host errors, convert times and resolve both ends of a copy. Paths from callers pass
 * through fiPathRelative, whose result is meant to be appended to the instance's base directory.
 */
#include <cstring>
#include <string_view>

#include "kernel/base/fserrlist.h"
#include "kernel/kotime_zone.h"
#include "nvmem/ddntfilowio/ddntfilowio_int.h"

DmStatus fiPathRelative(const FiInstance* instance, const char* path, char* out, uint32_t size) {
  if (path == nullptr || out == nullptr || size == 0) return FI_E_PATH;
  // A leading separator would name the host's root, and a drive letter
  // another volume: both leave the device.
  if (path[0] == '/' || path[0] == '\\' || (path[0] != '\0' && path[1] == ':')) return FI_E_PATH;
  uint32_t length = 0;
  const char* p = path;
  while (*p != '\0') {
    while (*p == '/' || *p == '\\') ++p;
    const char* start = p;
    while (*p != '\0' && *p != '/' && *p != '\\') ++p;
    std::string_view component(start, size_t(p - start));
    // Nothing is left after trailing separators, so the loop ends without adding another "/".
    if (component.empty()) break;
    if (component == "..") return FI_E_PATH;
    // For "a//b\" this is 1 after the first component and 1 + 1 + 1 = 3 after the second, giving
    // "a/b".
    uint32_t need = length + (length != 0 ? 1u : 0u) + uint32_t(component.size());
    // Tested before copying, so `out` is never overrun and keeps a byte for the terminator. After
    // a refusal `out` may hold an unterminated beginning and must not be used.
    if (need >= size || instance->baseLength + need >= kFiPathMax) return FI_E_PATH;
    if (length != 0) out[length++] = '/';
    std::memcpy(out + length, component.data(), component.size());
    length = need;
  }
  out[length] = '\0';
  return 0;
}

const char* fiInputText(const void* in, uint32_t inLength) {
  if (in == nullptr || inLength == 0) return nullptr;
  const char* text = static_cast<const char*>(in);
  return std::memchr(text, '\0', inLength) != nullptr ? text : nullptr;
}

DmStatus fiStatus(const char* path, HostFileError error, const FiErrorMap& map) {
  // The switch acts on what the error list returns, not on `error` directly.
  switch (HostFileError(fsErrorListPass(path, 0, int(error)))) {
    case HostFileError::ok: return 0;
    case HostFileError::notFound:
    case HostFileError::notDir: return map.notFound;
    case HostFileError::denied:
    case HostFileError::badFd:
    case HostFileError::loop: return map.denied;
    case HostFileError::exists: return map.exists;
    case HostFileError::invalid:
    case HostFileError::nameTooLong: return map.invalid;
    case HostFileError::tooManyOpen: return map.tooManyOpen;
    case HostFileError::noSpace: return map.noSpace;
    case HostFileError::notEmpty: return map.notEmpty;
    // isDir ends up here, which is why openFile and fiCtlDelete turn it into denied beforehand.
    default: return map.other;
  }
}

uint32_t fiLocalSeconds(int64_t utcSeconds) {
  uint32_t utc = uint32_t(utcSeconds);
  // Unsigned arithmetic also handles zones behind UTC: 7200 with an offset of -3600 gives 3600.
  return utc + uint32_t(localtimeOffsetAt(utc));
}

DmStatus fiCopyEnds(const FiHandle* handle, const char* source, const char* target, uintptr_t targetHandle,
                    uint32_t kind, FiHandle** targetOut, char* sourceOut, char* targetPathOut) {
  *targetOut = fiHandleLookup(targetHandle, kind);
  if (*targetOut == nullptr) return FI_E_PATH;
  // Each path is checked against its own instance, because the two devices may have bases of
  // different length.
  if (fiPathRelative(handle->instance, source, sourceOut, kFiPathMax) != 0 ||
      fiPathRelative((*targetOut)->instance, target, targetPathOut, kFiPathMax) != 0) {
    return FI_E_PATH;
  }
  return 0;
}
