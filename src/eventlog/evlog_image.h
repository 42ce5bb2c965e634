#pragma once
// The logbook data module (module type 83) as the module store builds it
// from a header template and four sections:
//
//   section  length     content
//   0        28         descriptor: byte 0 = 16, byte 6 = 32, bytes 12-19 the
//                       packed name "EvLogSys", bytes 20-27 a copy of them
//   1        44         EventLogControl
//   2        ring size  the ring of records
//   3        variable   information section: XML text with its NUL
//
// Header template: type 83, byte 3 = 1, 4 sections, byte 23 bit 0. The
// module carries no block checksum table: every write changes the ring,
// and only the header checksum has to stay right for the store to take
// the module back after a restart.
//
// Information section: root "InfoSection" with the groups "Environment"
// (Kovara, CpuFamily, CpuType, Endianness, Architecture) and "Logdata"
// (Version "V1.02.0", StorageSize = the ring size), each entry an empty
// element with the attributes Type and Value.
#include <stdint.h>

#include <string>

#include "diagnostics/eventlog/evlog_format.h"
#include "startup/module/mofi.h"

#define EVLOG_MODULE_TYPE 83u
#define EVLOG_NAME_SIZE 33u

struct EvlogModuleParts {
  uint8_t header[32];
  uint8_t descriptor[28];
  std::string info;  // with its terminating NUL
  MoSectionPart sections[4];
};

// The header template and sections of a logbook module with a ring of
// `ringSize` bytes; the control block and the ring are zero. False when
// the information text cannot be built.
bool evlogModuleParts(uint32_t ringSize, EvlogModuleParts* parts);

// Control block and ring of a module image, after checking that it is a
// logbook module whose ring length matches its control block. False
// otherwise.
bool evlogImageSections(void* image, EventLogControl** control, uint8_t** ring);
