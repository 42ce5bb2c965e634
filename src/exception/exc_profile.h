#pragma once
// The profiler events of the exception machinery (internal).
#include "exception/exc_record.h"

// A raised or forwarded record's event: processor exceptions and raised or
// memory exceptions each have their family; reset records log none.
void excProfileRaise(const ExcRecord* record);
// A step of the fatal handling: begin (data collection starts) or done
// (the report is written).
void excProfileStopStep(uint32_t step);
