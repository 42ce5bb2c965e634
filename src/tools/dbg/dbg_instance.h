#pragma once
// The companion's start-up inputs: the instance name from the working
// directory and the runtime's process id from the command line.
#include <string>

#include "host/host_process.h"

inline constexpr char kDbgInstanceFile[] = "InstanceName.txt";
inline constexpr size_t kDbgInstanceNameMax = 255;

enum class DbgInstanceStatus { Ok, OpenFailed, ReadFailed };

// First line of "InstanceName.txt" in the working directory, at most 255
// characters, its line end kept when it has one (the name is used
// unchanged). An empty file is a read failure.
DbgInstanceStatus dbgReadInstanceName(std::string* name);

// An unsigned number with automatic base (decimal, "0x" hexadecimal,
// leading 0 octal) that names a possible process: 0 for anything else
// (no digits, trailing text, sign, out of range).
HostPid dbgParseProcessId(const char* text);
