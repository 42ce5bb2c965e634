#pragma once
// Walk of a stopped thread's stack along its frame-pointer chain, and the
// symbol look-up the walk and the reports use (internal).
#include <stddef.h>
#include <stdint.h>

#include "exception/exc_data.h"

// Fills data->frames from the registers in data; the frame count is
// bounded by EXC_FRAMES_MAX and by a chain that must climb the stack.
void excWalkStack(ExcData* data);
// True and the symbol start when the symbol engine names the address.
bool excTraceFindSymbol(uint32_t address, char* name, size_t size, uint32_t* symbolAddress);
