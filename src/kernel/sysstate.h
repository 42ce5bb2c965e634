#pragma once
// The system state anchor: a table of five well-known words reached by
// index. Word 0 holds the address of the system state block, word 2 that
// of the 256-byte basic-variables block; words 1, 3 and 4 hold 0. Code
// modules and the online protocol's memory access reach the blocks by
// anchor index and byte offset, so the block layout below is an interface.
// Both blocks are static, zero at start (except bootProgress) and placed
// on 4-byte boundaries.
//
// SysStateBlock (512 bytes, little-endian; bytes not listed are reserved, 0):
//   offset size meaning
//   0      4    swVersion: characters 1, 2, 4 and 5 of the software version
//               text, from the low byte up
//   4      4    tick10msCount: 10-millisecond ticks of simulated time since start
//   13     1    cpuFamily: CPU family number
//   14     2    cpuModno: CPU module number
//   20     1    bootMode: restart kind of this start (0x01, 0x02, 0x04, 0x20, 0x40)
//   21     1    serviceMode: 1 in service mode
//   68     1    runReached: 1 once the start-up run has reached run
//   69     1    ethIf103: 1 when the target names its Ethernet interface "IF103"
//   70     2    bootPhase: 1 root task, 2-4 boot, 128 start-up run, 0 complete
//   158    2    value read by the online protocol (kept in place only)
//   230    1    restartCount: copy of the restart counter
//   322    4    bootProgress (signed): -1 before the boot, 10, 20, 30, 40
// Multi-byte fields are written by one task each; readers take them as
// they find them (the 32-bit fields at 0 and 4 are naturally aligned).
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

typedef struct __attribute__((packed)) SysStateBlock {
  uint32_t swVersion;
  uint32_t tick10msCount;
  uint8_t reserved8[5];
  uint8_t cpuFamily;
  uint16_t cpuModno;
  uint8_t reserved16[4];
  uint8_t bootMode;
  uint8_t serviceMode;
  uint8_t reserved22[46];
  uint8_t runReached;
  uint8_t ethIf103;
  uint16_t bootPhase;
  uint8_t reserved72[86];
  uint16_t onlineValue158;
  uint8_t reserved160[70];
  uint8_t restartCount;
  uint8_t reserved231[91];
  int32_t bootProgress;
  uint8_t reserved326[186];
} SysStateBlock;

#define SYS_BASIS_VW_SIZE 256u
#define SYS_ANCHOR_WORDS 5u

#ifdef __cplusplus
static_assert(sizeof(SysStateBlock) == 512, "system state block size");
static_assert(offsetof(SysStateBlock, swVersion) == 0, "system state block layout");
static_assert(offsetof(SysStateBlock, tick10msCount) == 4, "system state block layout");
static_assert(offsetof(SysStateBlock, cpuFamily) == 13, "system state block layout");
static_assert(offsetof(SysStateBlock, cpuModno) == 14, "system state block layout");
static_assert(offsetof(SysStateBlock, bootMode) == 20, "system state block layout");
static_assert(offsetof(SysStateBlock, serviceMode) == 21, "system state block layout");
static_assert(offsetof(SysStateBlock, runReached) == 68, "system state block layout");
static_assert(offsetof(SysStateBlock, ethIf103) == 69, "system state block layout");
static_assert(offsetof(SysStateBlock, bootPhase) == 70, "system state block layout");
static_assert(offsetof(SysStateBlock, onlineValue158) == 158, "system state block layout");
static_assert(offsetof(SysStateBlock, restartCount) == 230, "system state block layout");
static_assert(offsetof(SysStateBlock, bootProgress) == 322, "system state block layout");
extern "C" {
#endif

// The address of anchor word `index`; null for an index past the table.
void** GetRpsAnchorAddress(uint32_t index);
// The 10-millisecond tick count (offset 4 of the system state block).
uint32_t spsgloblGetTickCount(void);
// True when the system state block and the basic-variables block sit on
// 4-byte boundaries.
bool sysGlobalsCheckAlign(void);
bool basisVwCheckAlign(void);

#ifdef __cplusplus
}
#endif
