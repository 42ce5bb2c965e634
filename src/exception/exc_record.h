#pragma once
// The exception record: the unit of the exception FIFO and of the
// dispatch. One record describes one exception, whoever raised it.
//
// ExcRecord layout (32-bit host, 285 bytes, packed so that 32 records fit
// the FIFO's 9216 bytes with room to spare):
//   offset size meaning
//   0      4    type: EXC_TYPE_*
//   4      4    number: vector (processor), raiser's number (raised, reset), 0 (memory)
//   8      4    threadId: host thread id of the faulting or named task
//   12     4    priority: of the faulting task (processor); -1 otherwise
//   16     4    reserved, 0
//   20     4    code: status to report (25300 + vector for a processor exception)
//   24     4    info: the raiser's information word
//   28     256  text: the raiser's message, zero-terminated, empty when none
//   284    1    addressFault: 1 for a memory access fault
#include <stddef.h>
#include <stdint.h>

enum {
  EXC_TYPE_PROCESSOR = 0,
  EXC_TYPE_RAISED = 1,
  EXC_TYPE_MEMORY = 2,
  EXC_TYPE_RESET = 3,
  EXC_TYPE_COUNT = 4,
};

// Status codes of processor exceptions are this plus the vector.
#define EXC_CODE_BASE 25300u
#define EXC_TEXT_SIZE 256u
// The reset record that prepares the restart after a fatal exception.
#define EXC_RESET_REASON_KIND64 135u
#define EXC_RESTART_KIND64 64u

typedef struct __attribute__((packed)) ExcRecord {
  uint32_t type;
  uint32_t number;
  uint32_t threadId;
  int32_t priority;
  uint32_t reserved;
  uint32_t code;
  uint32_t info;
  char text[EXC_TEXT_SIZE];
  uint8_t addressFault;
} ExcRecord;

#ifdef __cplusplus
static_assert(sizeof(ExcRecord) == 285, "exception record layout");
static_assert(offsetof(ExcRecord, code) == 20, "exception record layout");
static_assert(offsetof(ExcRecord, text) == 28, "exception record layout");
static_assert(offsetof(ExcRecord, addressFault) == 284, "exception record layout");
#endif
