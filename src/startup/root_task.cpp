/*
 * Looks up the priority of "Root" and creates the task on KoRootTask, handing back only the
 * creation status.
 */
#include "startup/root_task.h"

#include "kernel/rtk_task.h"
#include "startup/ko_root_task.h"

uint16_t rootTaskCreate(void) {
  uint8_t notFound = 0;
  uint16_t priority = GetObjectPriority("Root", &notFound);
  RtkIdent ident = 0;
  return RtkCreateTask(ROOT_TASK_NAME, priority, ROOT_TASK_STACK_BYTES, 0, 0, KoRootTask, nullptr, &ident);
}
