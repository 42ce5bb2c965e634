#pragma once
// The layout of a newly created module, shared by the module store's
// builder (VlmCreateModule) and the module file builder (moFiCreate):
//
//   32      header: the caller's template with magic, total length L,
//           section count, dependency index (byte 25), byte 26 bit 0x40
//           and the packed name
//   4(N+1)  offset table
//   ext     0 (empty first string), scope XML, 0, zero padding to 4
//   ...     the template's sections in order, each at a multiple of 4
//   36      dependency section (unless MO_CREATE_NO_DEPENDENCY): the empty
//           32-byte head (words 0x2B76, 0, 18, 1, 4, zeros), bytes 5 0 0 2
//   4*nb    block checksum table, nb = ceil(d / 508), d = all of the above
//
// The caller's template is copied, never changed. Checksums are the
// caller's last step (MO_chk_checksum with repair).
#include <stdint.h>

#include "startup/module/mofi.h"

enum {
  MO_CREATE_SET_DATES = 0x01,
  MO_CREATE_FILE_NAME = 0x02,
  MO_CREATE_NO_BLOCK_TABLE = 0x04,
  MO_CREATE_NO_DEPENDENCY = 0x08,
};

enum {
  MO_E_CREATE_TOO_LARGE = 3013,
  MO_E_CREATE_NAME = 3018,
};

struct MoCreatePlan {
  uint8_t header[32];
  uint8_t templateCount;  // sections listed by the caller
  uint8_t sectionCount;   // with the dependency section
  bool dependency;
  char xml[256];
  uint32_t xmlLength;
  uint32_t total;
};

// Checks the name ("scope::name" or "name": 1 to 10 packed-name
// characters, the scope at most 20 of the packed-name alphabet) and sizes
// the module: 0, MO_E_CREATE_NAME, MO_E_CREATE_TOO_LARGE, or the packing
// status.
uint16_t moCreatePlan(const char* name, const void* headerTemplate, const MoSectionPart* sections, uint32_t flags,
                      MoCreatePlan* plan);
// Lays the module out in `image`, which holds plan.total zero bytes.
void moCreateFill(const MoCreatePlan& plan, const MoSectionPart* sections, uint8_t* image);
// With MO_CREATE_SET_DATES: the real-time clock, packed, into section 0
// bytes 1-5 and 7-11, when section 0 is long enough to hold them.
void moCreateSetDates(uint8_t* image);
