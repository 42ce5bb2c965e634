// The registry's answer to the kernel's question "is a priority configured
// for this task": the value "TASKS/<task>/Priority".
#include <cstdio>
#include <cstring>

#include "configuration/koreg.h"
#include "kernel/rtk_task.h"

namespace {

int configuredPriority(const char* task, uint16_t* priority) {
  // A task name holding the separator would address another key.
  if (!task[0] || std::strchr(task, '/')) return 0;
  char path[RTK_OBJECT_NAME_MAX + 32];
  int n = std::snprintf(path, sizeof path, "TASKS/%s/Priority", task);
  if (n < 0 || static_cast<size_t>(n) >= sizeof path) return 0;
  KORegValueType type = 0;
  int32_t value = 0;
  uint32_t size = sizeof value;
  if (KORegDirectQueryValue(path, &type, &value, &size) != KOREG_OK || type != KOREG_TYPE_LONG) return 0;
  if (value < 1 || value > 255) return 0;
  *priority = static_cast<uint16_t>(value);
  return 1;
}

}  // namespace

void koregInstallPrioritySource() { RtkSetPrioritySource(configuredPriority); }
