#pragma once
// Job queues: a kernel task of its own that runs posted jobs one after
// another, in posting order. A job is a work function and a release
// function with one argument; every job that was posted has its release
// function called exactly once (after its work, or alone when it lay behind
// the stop). Posting never waits: a full queue refuses the job and the
// caller keeps its argument.
//
// Job message (16 bytes, as it travels through the queue's FIFO):
//   offset size meaning
//   0      4    work function (may be null)
//   4      4    release function (may be null)
//   8      4    argument
//   12     1    stop flag, 1 only in the stop message
//   13     3    0
// Kernel objects: lock "csKoJob.%p", FIFO "qKoJob.%p", task "tKoJob.%p"
// when no name is given, each with the queue's address.
#include <stdint.h>

typedef struct kojob kojob;
typedef void (*kojobFunction)(void* argument);

#ifdef __cplusplus
extern "C" {
#endif

// The queue with its worker task, or null when any part cannot be made.
kojob* kojobCreate(const char* taskName, uint16_t priority, uint32_t stackSize, uint32_t depth);
// 0, or -1 for a null queue, a queue that is stopping, or a full queue.
int kojobPost(kojob* queue, kojobFunction work, kojobFunction release, void* argument);
// Works the jobs posted before, stops the worker and frees the queue; 0, or
// -1 for a null queue. Never call it from a job of the same queue.
int kojobDelete(kojob* queue);

#ifdef __cplusplus
}
#endif
