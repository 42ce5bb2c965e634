#pragma once
// Boot-layer defaults: stored once by the process entry before any task
// exists, read by the boot of the application afterwards (which prefers
// what the hardware tree says where it says anything). Plain process-wide
// values; the write-once-before-tasks order makes locking unnecessary.
#include <stdint.h>

#define BOOT_TARGET_IDENT_MAX 32

#ifdef __cplusplus
extern "C" {
#endif

void bootSetDiagArgument(uint8_t flag);
// Non-zero when ferrant was started with an argument beginning "-DIAG".
uint8_t bootIsDiagArgument(void);
void bootSetModuleNumberDefault(uint32_t number);
uint32_t bootGetModuleNumberDefault(void);
// -1 (no serial number) is stored as 0.
void bootSetSerialDefault(int32_t number);
int32_t bootGetSerialDefault(void);
// Cut to BOOT_TARGET_IDENT_MAX characters; null stores the empty text.
void bootSetTargetIdentDefault(const char* text);
const char* bootGetTargetIdentDefault(void);

#ifdef __cplusplus
}
#endif
