#pragma once
// Creation of the kernel task "ROOT" (entry KoRootTask).
#include <stdint.h>

#define ROOT_TASK_NAME "ROOT"
#define ROOT_TASK_STACK_BYTES 0x8000u

#ifdef __cplusplus
extern "C" {
#endif

// Priority from GetObjectPriority("Root"), not suspended, null argument.
// Answers the status of RtkCreateTask.
uint16_t rootTaskCreate(void);

#ifdef __cplusplus
}
#endif
