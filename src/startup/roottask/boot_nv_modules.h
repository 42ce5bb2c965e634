#pragma once
// The boot's loads of module images from the NV memories into the module
// store. Failures are answered as the boot answers them (boot_report.h):
// an NV memory of the flash that cannot be loaded ends the run.
#include <stdint.h>

enum { BOOT_LOAD_USERRAM = 1 };

// Level 0 first loads the blocks of the memory type from its device; then
// the module blocks of that level (VlmLoadFromNv) enter the store.
void bootLoadNvModules(uint32_t memType, uint32_t level);
// BOOT_LOAD_USERRAM: all modules of the user RAM, cleared first on a cold
// restart; a device that cannot be loaded brings the runtime up in
// diagnosis. The flash memories are loaded level by level with
// bootLoadNvModules, so other kinds load nothing. Every kind ends with the
// duplicate resolution.
void bootLoadModules(uint32_t kind);
// Of two committed store entries of one name and memory kind, one stays:
// an entry without a sequence number over a numbered one, else the higher
// number (equal numbers keep the earlier entry).
void bootResolveDuplicates(void);
