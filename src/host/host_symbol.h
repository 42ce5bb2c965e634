#pragma once
// Symbols of the running program: the name and start of the function that
// holds a code address, as far as the dynamic symbol tables tell (only
// exported symbols are known; a program linked without its symbols
// exported names little). Safe from any thread, no allocation.
#include <cstddef>
#include <cstdint>

// True and the symbol's start and name (cut to `size`) when one is known.
bool hostSymbolFind(uintptr_t address, char* name, size_t size, uintptr_t* start);
