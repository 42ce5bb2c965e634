#include "host/host_event_new.h"

#include <fcntl.h>
#include <semaphore.h>

#include "host/host_objname.h"

// A HostEvent is the host semaphore itself (host_event.cpp), so the other
// event functions take what this one makes.
HostEvent* hostEventCreateNew(std::string_view name) {
  sem_t* s = sem_open(hostObjectName(name).c_str(), O_CREAT | O_EXCL, 0600, 0u);
  return s == SEM_FAILED ? nullptr : reinterpret_cast<HostEvent*>(s);
}
