#pragma once
// Debug-log lines of the task-class layer (components "tc", "tce", "cyp").
#include "diagnostics/debuglog/debuglog.h"

#define TC_DEBUG(component, level, ...) debugLog(component, level, __LINE__, __FILE__, __func__, __VA_ARGS__)
