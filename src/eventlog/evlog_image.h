#pragma once
// The logbook data module image (module type 83) with its four sections:
//
//   section  length     content
//   0        28         descriptor: byte 0 = 16, byte 6 = 32, bytes 12-19 the
//                       packed name "EvLogSys", bytes 20-27 a copy of them
//   1        44         EventLogControl
//   2        ring size  the ring of records
//   3        variable   information section (XML text)
//
// The module header (big-endian, see mo_image.h) carries type 83, byte 3 = 1,
// no block checksum table (byte 23 bit 0) and the logbook's name, long form.
#include <stdint.h>

#include "diagnostics/eventlog/evlog_format.h"

#define EVLOG_MODULE_TYPE 83u
#define EVLOG_NAME_SIZE 33u

#ifdef __cplusplus
extern "C" {
#endif

// Bytes of the image of a logbook `name` (without "::") with a ring of
// `ringSize` bytes.
uint32_t evlogImageLength(const char* name, uint32_t ringSize);
// Writes the image into `image` (evlogImageLength bytes, zeroed): header,
// descriptor, a fresh control block, an empty ring, the information text.
void evlogImageBuild(void* image, const char* name, uint32_t ringSize, int16_t timeZone);
// Control block and ring of an image, after checking that it is a logbook
// module whose ring length matches its control block. False otherwise.
bool evlogImageSections(void* image, EventLogControl** control, uint8_t** ring);

#ifdef __cplusplus
}
#endif
