#pragma once
// The restart-control memory: 64 bytes, bytes 0-30 data, bytes 32-62 their
// bitwise complements; bytes 31 and 63 are never written by crmWrite but
// take part in the check (0 and 0xFF after a clear).
//   byte meaning
//   0    restart kind (with the preset flag 0x10) of the next start
//   1    1: this start took its kind from the after-power-fail preset
//   2    1: the restart was requested through a flagged request form
//   3    run marker: set by every start's evaluation, cleared by every
//        orderly request; 1 at a start means the last run did not end in order
//   4    halt marker: 1 when the last run ended by a halt
//   30   restart kind after a power failure
// Every access holds the critical section "rstcMemCS".
#include <stdbool.h>
#include <stdint.h>

enum {
  CRM_KIND = 0,
  CRM_POWERFAIL = 1,
  CRM_FLAGGED = 2,
  CRM_RUN = 3,
  CRM_HALT = 4,
  CRM_POWERFAIL_KIND = 30,
};
#define CRM_DATA_BYTES 31u
#define CRM_COMPLEMENT_OFFSET 32u

// Opens the memory once; later calls answer the first answer. A block
// made new is all zero.
bool crmOpen(void);
// Clears bytes 0-31 to 0 and 32-63 to 0xFF unless every data word matches
// its complement; answers whether it matched. False without memory.
bool crmValidate(void);
// Refused (false) past byte 30 or without memory. The memory is opened on
// first use, so that a request early in the start is kept too.
bool crmRead(uint32_t position, void* buffer, uint32_t length);
bool crmWrite(uint32_t position, const void* data, uint32_t length);
uint8_t crmReadByte(uint32_t position);
bool crmWriteByte(uint32_t position, uint8_t value);
// Notification kind 7: writes after init-up need not wait for the medium.
void crmOnInitUp(void);
