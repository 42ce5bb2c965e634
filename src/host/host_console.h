#pragma once
// Line input from the standard input with a timeout, so that one loop can
// serve typed commands and other duties. Lines end at "\n" (a "\r" before
// it is dropped); a line longer than kHostConsoleLineMax is cut there and
// the rest of it is skipped. Only one thread may read.
#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr size_t kHostConsoleLineMax = 1024;

enum class HostConsoleRead { Line, Timeout, Closed };

// Waits at most `timeoutMs` for a whole line. Closed once the input has
// ended (a last line without "\n" is still given as a line first).
HostConsoleRead hostConsoleReadLine(uint32_t timeoutMs, std::string* line);
