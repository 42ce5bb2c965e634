#pragma once
// The runtime's own version: the built-in parameter texts "/YEAR=",
// "/MONTH=", "/DAY=" and "/SYSSWVERSION=", as modules built by the runtime
// itself (the simulated system modules) carry them in section 0. Constant
// texts, no state.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

uint32_t bootGetVersionYear(void);   // 2006 without a usable text
uint32_t bootGetVersionMonth(void);  // 1 without a usable text
uint32_t bootGetVersionDay(void);    // 1 without a usable text
// The version text ("F4.91") into the buffer, cut to fit; null for a
// missing buffer or length 0.
char* bootGetSysSwVersion(char* buffer, uint32_t length);
// Version and revision bytes of a "V" version text (V4.91 gives 0x49 and
// 0x10), both 0 for any other text. Either output may be null.
void bootGetSysSwVersionCode(uint8_t* version, uint8_t* revision);

// The six-character version text of a module's version and revision bytes
// and its terminator into `text` (7 bytes): each nibble as "0" plus its
// value, so 0x12 and 0x34 give "1.23.4".
char* moFormatVersionText(uint8_t version, uint8_t revision, char* text);

#ifdef __cplusplus
}
#endif
