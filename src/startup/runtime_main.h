#pragma once
// Process entry of ferrant: attaches the instance's shared memory, brings
// up the kernel, creates the task "ROOT" and parks the main thread on the
// instance's stop event.

#ifdef __cplusplus
extern "C" {
#endif

// Answers 1 when the start fails before the root task exists (shared
// memory missing, too small or not mappable; root task not creatable).
// After a successful start it does not return: the process ends with
// exit code 0 once the stop event "FERRANTStop" + instance name is set.
int runtimeMain(int argc, char** argv);

#ifdef __cplusplus
}
#endif
