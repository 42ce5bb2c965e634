#pragma once
// Creating a named event that must not exist yet: the create of the host
// the runtime was written for reports an existing event, which callers
// use to find that another process got there first.
#include <string_view>

#include "host/host_event.h"

// A new unset event; null when one of that name exists or the host refuses.
HostEvent* hostEventCreateNew(std::string_view name);
