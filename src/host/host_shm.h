#pragma once
// Named shared memory between processes (the stand-in for a named file
// mapping). Objects are named through hostObjectName, created with mode
// 0600 (only the same user may open them) and mapped read/write whole.
// A new object reads zero. The object lives until hostShmUnlink, also
// after every view is gone, so a stale one may outlive a crashed creator.
// Nothing here blocks except hostShmIsMapped, which reads /proc.
#include <cstddef>
#include <string_view>

struct HostShm;

// Creates a new object of `bytes` bytes and maps it; null when an object of
// that name exists already, `bytes` is 0 or the host refuses.
HostShm* hostShmCreate(std::string_view name, size_t bytes);
// Maps an existing object whole; null when it is missing, empty or cannot
// be mapped.
HostShm* hostShmOpen(std::string_view name);
void* hostShmAddress(const HostShm* shm);
size_t hostShmSize(const HostShm* shm);
// Unmaps the view and releases the record; the object itself stays.
void hostShmClose(HostShm* shm);
// Removes the name; views still mapped stay valid. False when missing.
bool hostShmUnlink(std::string_view name);
// True when any process of this user other than the caller has the object
// mapped (read from /proc/<pid>/maps).
bool hostShmMappedElsewhere(std::string_view name);
