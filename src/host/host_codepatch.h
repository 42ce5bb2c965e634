#pragma once
// Patching the running program's own code: software breakpoints are one
// byte written into a code page, which the host maps read-only. The page
// is made writable for the write and given its read and execute rights
// back afterwards. Callers serialise patches of the same page.
#include <cstdint>

// Reads one byte; false when the address cannot be read.
bool hostCodeReadByte(uintptr_t address, uint8_t* value);
// Writes one byte into an executable mapping and flushes it from the
// instruction cache; false for an address outside code or when the page's
// protection cannot be changed.
bool hostCodeWriteByte(uintptr_t address, uint8_t value);
// The host error number of the last failed call of this thread.
int hostCodeLastError();
