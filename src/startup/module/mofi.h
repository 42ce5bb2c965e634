#pragma once
// Module file handles: module images kept as host files (layout in
// mo_image.h), created, read and checked with the same checksum engine as
// images in memory. Each handle serialises its own positioned transfers
// (seek and transfer) with an unnamed critical section; different handles
// on one file are not coordinated. Failures answer null, -1, 0 or 255 as
// each function says, never a fault.
#include <stdbool.h>
#include <stdint.h>

#include "kernel/rtk_time.h"

typedef struct MoFiHandle MoFiHandle;

// Checksum modes: what is checked when an existing file is opened, and
// when the checksums are renewed at close.
enum {
  MOFI_MODE_HEADER = 0,   // header checked; renewed when written
  MOFI_MODE_NEVER = 1,    // nothing checked; never renewed
  MOFI_MODE_ALWAYS = 2,   // nothing checked; always renewed
  MOFI_MODE_FULL = 3,     // header and blocks checked; renewed when written
};

// moFiCreate flags.
enum {
  MOFI_CREATE_SET_DATES = 0x01,
  MOFI_CREATE_NO_DEPENDENCY = 0x08,
};

// One section of moFiCreate or VlmCreateModule: a null address with a
// length gives a zero-filled section.
typedef struct MoSectionPart {
  const void* address;
  uint32_t length;
} MoSectionPart;

#ifdef __cplusplus
extern "C" {
#endif

// Size 0 opens an existing file for reading and writing and checks it as
// the mode demands. Size above 0 creates a new file, which must not exist
// yet, needs that many free bytes on the device and starts with a
// provisional header (magic and total length only); a failed creation
// removes the file again. Null on any failure.
MoFiHandle* moFiOpen(const char* path, uint32_t size, uint32_t mode);
// A complete module file from a 32-byte header template and one part per
// template section (byte 13). The name is "scope::name" or a bare name of
// at most 10 characters; the scope takes at most 20 characters of the
// packed-name alphabet. The template is never changed. Null on failure
// (the file is then removed).
MoFiHandle* moFiCreate(const char* path, const char* name, const void* headerTemplate, const MoSectionPart* sections,
                       uint32_t mode, uint32_t flags);
// Renews the checksums as the mode demands and closes the file.
void moFiClose(MoFiHandle* handle);

int32_t moFiRead(MoFiHandle* handle, void* buffer, uint32_t offset, uint32_t length);
int32_t moFiWrite(MoFiHandle* handle, const void* buffer, uint32_t offset, uint32_t length);

// Absolute offset of `offset` inside a section, -1 when the header, the
// section number or the point is not right; `length` (may be null) gets
// the section's length as far as the offset table could be read.
int32_t moFiOffset(MoFiHandle* handle, uint32_t section, uint32_t offset, uint32_t* length);
uint32_t moFiGetType(MoFiHandle* handle);  // 255 when unreadable
uint32_t moFiGetSize(MoFiHandle* handle);  // 0 when unreadable
// "v.vr.r" into at least 7 bytes; null for a missing or shorter buffer.
char* moFiGetMoVersion(MoFiHandle* handle, char* buffer, uint32_t length);
bool moFiGetMTime(MoFiHandle* handle, RtkRtcTime* time);
// Name kinds as MO_get_name (mo_image.h).
char* moFiGetName(MoFiHandle* handle, uint32_t kind, char* buffer, uint32_t length);
char* moFiGetFqName(MoFiHandle* handle, char* buffer, uint32_t length);
char* moFiGetScope(MoFiHandle* handle, char* buffer, uint32_t length);
char* moFiGetBaseName(MoFiHandle* handle, char* buffer, uint32_t length);
bool moFiIsInstallable(MoFiHandle* handle);
bool moFiTestFlags30(MoFiHandle* handle);
// 1 when right (or repaired), 0 otherwise.
uint8_t moFiCheckChksum(MoFiHandle* handle, uint8_t repair, uint8_t headerOnly);

#ifdef __cplusplus
}
#endif
