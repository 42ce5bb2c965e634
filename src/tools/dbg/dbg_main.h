#pragma once
// The debug companion `ferrantdbg`: traces the runtime whose process id it
// is given, forwards each processor fault and breakpoint of its threads as
// one ExceptionPipeRecord over the instance's exception channel, keeps the
// faulting thread stopped, and resumes it when the runtime answers with an
// ExceptionPipeAnswer. Exit codes: 0 when the runtime has ended (or the
// host stops reporting its threads), 1 on every start-up failure.
//
// Where a fault cannot reach the runtime (the channel is gone or the write
// fails), the thread gets its signal as if untraced: a held thread that no
// one will ever answer would hang the runtime silently.
int dbgMain(int argc, char** argv);
