#pragma once
// Names of host objects shared between processes (shared memory, events).
// The runtime names them like kernel objects of the host it was written
// for: a fixed prefix and the instance name, which may hold any non-zero
// byte ("/", spaces, CR/LF). POSIX wants one short path component, so the
// name is escaped: bytes outside [A-Za-z0-9._-] become "%XX" (upper-case
// hex) behind the fixed "/ferrant." prefix. A form that would exceed
// kHostObjectNameMax keeps a prefix of the escaped text and ends in "~"
// and 16 hex digits of a 64-bit FNV-1a hash of the whole name; "~" never
// appears in an escaped name, so long and short forms cannot meet.
// Pure computation: no allocation beyond the answer, no locks.
#include <cstddef>
#include <string>
#include <string_view>

// Fits a semaphore name (the host adds "sem." to the 255-byte file name).
inline constexpr size_t kHostObjectNameMax = 240;

std::string hostObjectName(std::string_view name);
