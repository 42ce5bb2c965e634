#pragma once
// Process-private memory mappings: a block of memory that exists apart from
// its views, so that it can be mapped, unmapped and mapped again with its
// contents kept (the stand-in for a paging-file mapping). Nothing is named
// or visible to other processes. A new block reads zero. A view stays
// valid after its block is closed until it is unmapped.
#include <cstddef>

struct HostPrivMap;

// A new zeroed block of `bytes` bytes, or null (also for 0 bytes).
HostPrivMap* hostPrivMapCreate(size_t bytes);
void hostPrivMapClose(HostPrivMap* map);
// A read/write view of the whole block, or null.
void* hostPrivMapView(HostPrivMap* map);
// False when `view` is not a view of this block's size that can be unmapped.
bool hostPrivMapUnview(HostPrivMap* map, void* view);
