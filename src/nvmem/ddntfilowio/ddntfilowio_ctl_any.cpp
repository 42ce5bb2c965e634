/*
 * Answers the controls that the control table does not tie to a handle kind: attributes by
 * relative path, volume figures and the handle value. The path controls resolve their text against
 * the handle's instance and turn host errors into driver codes through a map. Results are copied
 * bytewise, so the caller's buffer needs no alignment.
 */
#include <cstring>

#include "nvmem/ddntfilowio/ddntfilowio_controls.h"

namespace {

// Saturates: 0x100000000 gives 0xFFFFFFFF, where a plain cast would give 0.
uint32_t clamp32(uint64_t value) { return value >= 0x100000000ull ? 0xFFFFFFFFu : uint32_t(value); }

}  // namespace

FI_CONTROL(fiCtlSetAttributes) {
  (void)out, (void)outLength, (void)count;
  if (in == nullptr || inLength < sizeof(FiSetAttributesInput)) return FI_E_PATH;
  FiSetAttributesInput request;
  // Copied to a local because the input may be unaligned.
  std::memcpy(&request, in, sizeof request);
  char rel[kFiPathMax];
  if (fiPathRelative(handle->instance, request.path, rel, sizeof rel) != 0) return FI_E_PATH;
  // One entry keeps the access code 26202; the other seven give 26210.
  static constexpr FiErrorMap kMap = {FI_E_PATH, FI_E_ACCESS, FI_E_PATH, FI_E_PATH,
                                      FI_E_PATH, FI_E_PATH, FI_E_PATH, FI_E_PATH};
  // 0x21 sets read-only, while 0x20 clears it.
  bool readOnly = (request.attributes & FI_ATTR_READONLY) != 0;
  return fiStatus(rel, hostFileSetReadOnly(handle->instance->baseDir, rel, readOnly), kMap);
}

FI_CONTROL(fiCtlGetAttributes) {
  const char* text = fiInputText(in, inLength);
  char rel[kFiPathMax];
  if (text == nullptr || fiPathRelative(handle->instance, text, rel, sizeof rel) != 0) return FI_E_PATH;
  HostFileStat status{};
  static constexpr FiErrorMap kMap = {FI_E_PATH, FI_E_ACCESS, FI_E_PATH, FI_E_PATH,
                                      FI_E_PATH, FI_E_PATH, FI_E_PATH, FI_E_PATH};
  HostFileError got = hostFileStat(handle->instance->baseDir, rel, &status);
  // A symbolic link becomes an error, so its own attributes are not reported.
  if (got == HostFileError::ok && status.isLink) got = HostFileError::loop;
  if (DmStatus result = fiStatus(rel, got, kMap); result != 0) return result;
  // Checked after the path, so a host error is reported before a short buffer.
  if (out == nullptr || outLength < 2) return FI_E_PATH;
  // A read-only directory gives 0x01 | 0x10 = 0x11.
  uint16_t attributes = uint16_t((status.readOnly ? FI_ATTR_READONLY : 0) | (status.isDir ? FI_ATTR_DIRECTORY : 0));
  std::memcpy(out, &attributes, 2);
  if (count != nullptr) *count = 2;
  return 0;
}

FI_CONTROL(fiCtlSpace) {
  (void)in, (void)inLength;
  uint64_t freeBytes = 0;
  uint64_t totalBytes = 0;
  if (hostFileVolume(handle->instance->baseDir, &freeBytes, &totalBytes, nullptr) != HostFileError::ok) {
    return FI_E_VOLUME;
  }
  if (out == nullptr || outLength < sizeof(FiSpaceOutput)) return FI_E_VOLUME;
  FiSpaceOutput space = {clamp32(freeBytes), clamp32(totalBytes)};
  std::memcpy(out, &space, sizeof space);
  if (count != nullptr) *count = sizeof space;
  return 0;
}

FI_CONTROL(fiCtlHandle) {
  (void)in, (void)inLength;
  if (out == nullptr || outLength < sizeof(uintptr_t)) return FI_E_PATH;
  // The handle's own address is the value, 4 bytes long in a 32-bit build and 8 in a 64-bit one.
  uintptr_t value = reinterpret_cast<uintptr_t>(handle);
  std::memcpy(out, &value, sizeof value);
  if (count != nullptr) *count = sizeof value;
  return 0;
}

// Volumes of this host carry no label: the answer is the empty text.
FI_CONTROL(fiCtlVolumeLabel) {
  (void)in, (void)inLength, (void)count;
  // No figures are requested; the call only shows whether the volume can be queried.
  if (hostFileVolume(handle->instance->baseDir, nullptr, nullptr, nullptr) != HostFileError::ok) {
    return FI_E_VOLUME_INFO;
  }
  // A missing buffer is no error here, and count stays untouched.
  if (out != nullptr && outLength > 0) static_cast<char*>(out)[0] = '\0';
  return 0;
}

FI_CONTROL(fiCtlVolumeSerial) {
  (void)in, (void)inLength;
  uint32_t serial = 0;
  if (hostFileVolume(handle->instance->baseDir, nullptr, nullptr, &serial) != HostFileError::ok) {
    return FI_E_VOLUME_INFO;
  }
  // A short buffer answers the same code as a failed volume query.
  if (out == nullptr || outLength < 4) return FI_E_VOLUME_INFO;
  std::memcpy(out, &serial, 4);
  if (count != nullptr) *count = 4;
  return 0;
}
