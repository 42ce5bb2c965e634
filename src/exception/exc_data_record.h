#pragma once
// The binary exception data record of the system logbook (internal).
//
// Layout (little-endian, all offsets fixed):
//   offset size    field
//   0      4       number of frame entries
//   4      4       total length (296 + frame entries)
//   8      36      software version
//   44     4       1 processor exception, 2 raised or memory exception
//   48     4       reserved (0)
//   52     4       pc
//   56     4       eflags
//   60     4       fault address
//   64     8       reserved (0)
//   72     4       task id
//   76     4       priority
//   80     36      task name
//   116    4       stack bottom
//   120    4       stack end
//   124    4       stack size
//   128    40      eax, ebx, ecx, edx, esi, edi, eip, esp, ebp, eflags
//   168    8       reserved (0)
//   176    32      pc dump (pc - 16 .. pc + 15)
//   208    80      stack dump (esp - 40 .. esp + 39)
//   288    8       reserved (0)
//   296    ...     frame entries, back to back (at most 20)
//
// Frame entry:
//   0      4       flags: bit 0 module-of-function block, bit 1 call-stack
//                  block, bit 2 module-of-pc block, bit 3 return address known
//   4      4       parameter count
//   8      4       function address
//   12     64      function name
//   76     4       return address
//   80     4       reserved (0)
//   84     ...     module-of-function block, module-of-pc block (76 bytes
//                  each: 64-character name, u32 code offset, when flagged),
//                  min(parameter count, 10) u32 parameters, call-stack block
#include <stddef.h>
#include <stdint.h>

#include "exception/exc_data.h"

#define EXC_DATA_RECORD_HEADER 296u
#define EXC_DATA_RECORD_FRAMES_MAX 20u
#define EXC_DATA_RECORD_FRAME_BYTES_MAX 7040u
#define EXC_DATA_RECORD_MAX (EXC_DATA_RECORD_HEADER + EXC_DATA_RECORD_FRAME_BYTES_MAX)

// Builds the record into `buffer` (at least EXC_DATA_RECORD_MAX bytes);
// its length, or 0 when the frame entries do not fit.
size_t excBuildDataRecord(const ExcRecord* record, const ExcData* data, uint8_t* buffer);
