/*
 * Backs each block with an anonymous memfd whose descriptor the record owns, so views are shared
 * mappings of the same pages and contents survive unmapping.
 */
#include "host/host_privmap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <new>

struct HostPrivMap {
  int fd;
  size_t bytes;
};

HostPrivMap* hostPrivMapCreate(size_t bytes) {
  if (bytes == 0) return nullptr;
  int fd = memfd_create("ferrant-shm", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    return nullptr;
  }
  auto* map = new (std::nothrow) HostPrivMap{fd, bytes};
  if (!map) close(fd);
  return map;
}

void hostPrivMapClose(HostPrivMap* map) {
  if (!map) return;
  close(map->fd);
  delete map;
}

void* hostPrivMapView(HostPrivMap* map) {
  // MAP_SHARED makes writes reach the memfd; with a private mapping they would vanish with the
  // view.
  void* p = mmap(nullptr, map->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, map->fd, 0);
  return p == MAP_FAILED ? nullptr : p;
}

bool hostPrivMapUnview(HostPrivMap* map, void* view) {
  return view && munmap(view, map->bytes) == 0;
}
