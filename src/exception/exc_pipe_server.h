#pragma once
// The exception channel of an instance and its server task
// "QuillonProtectedException": the debug companion sends one
// ExceptionPipeRecord per exception of a runtime thread; the server hands
// breakpoints and single steps to the debug API and raises everything
// else as a processor exception.
#include <stdint.h>

#include "exception/exc_pipe_record.h"
#include "host/host_process.h"

// Creates the channel of `instanceName` (mode 0600); false when the host
// refuses it.
bool excChannelCreate(const char* instanceName);
// Starts the server task; only process `companion` may connect, and once
// it has, the channel's name is removed (the connection stays).
bool excPipeServerStart(HostPid companion);
// One record as the server handles it (also used by tests).
void debugExceptionMsgHandle(const ExceptionPipeRecord* record);
