#pragma once
// Threads that the debug companion holds at an exception (internal to the
// exception library and its debug API).
//
// Only the companion can read, change and continue a thread it traces, so
// the runtime keeps the context of each reported thread until it answers
// for it: register reads and writes of a held thread work on this copy,
// and resuming sends the copy back with the answer. Up to 32 threads are
// held at once; all functions are safe from any task.
#include <stdint.h>

#include "exception/exc_data.h"
#include "exception/exc_pipe_record.h"

// Where answers go (the exception channel); false when they cannot be sent.
using ExcAnswerSink = bool (*)(const ExceptionPipeAnswer* answer);
void excHeldSetSink(ExcAnswerSink sink);

// Remembers the thread of `record` as held with the record's context;
// false when 32 threads are held already.
bool excHeldStore(const ExceptionPipeRecord* record);
bool excHeldIsHeld(uint32_t threadId);
bool excHeldGetContext(uint32_t threadId, ExcContext* context);
bool excHeldSetContext(uint32_t threadId, const ExcContext* context);
// Answers the companion with the held context and forgets the thread.
bool excHeldResume(uint32_t threadId);
// Forgets every held thread (the companion went away).
void excHeldClear(void);

void excRegistersFromContext(const ExcContext* context, ExcRegisters* registers);
// The integer, control and segment parts of `context` from `registers`.
void excRegistersToContext(const ExcRegisters* registers, ExcContext* context);
