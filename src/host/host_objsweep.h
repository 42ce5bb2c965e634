#pragma once
// Removing the named events and shared memory objects a run left behind.
// Named host objects outlive their processes here (see host_event.h and
// host_shm.h), so a component that names its objects under a prefix of
// its own sweeps that prefix when it starts, as the objects of the host
// the runtime was written for vanish with their last process.
//
// Lists the host's object directory (/dev/shm); no locks. Objects still
// in use elsewhere lose their name only: mapped views and open events
// stay valid.
#include <string_view>

// Unlinks every event and shared memory object whose name (as given to
// hostEventCreate / hostShmCreate) begins with `prefix`. `prefix` must be
// short enough to stay unhashed by hostObjectName. Answers how many went.
int hostObjectUnlinkPrefix(std::string_view prefix);
