/*
 * Creates, opens and searches for POSIX shared memory objects. Create and open each obtain a
 * descriptor and pass it to one mapping helper, which closes it, so a record holds just the
 * address and size needed to unmap. Whether others use an object is answered by searching the maps
 * files of the other processes for its path.
 */
#include "host/host_shm.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "host/host_objname.h"

struct HostShm {
  void* address;
  size_t size;
};

namespace {

// Takes over fd and closes it on success and failure alike; the mapping stays valid without it.
HostShm* mapWhole(int fd, size_t size) {
  void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  close(fd);
  if (p == MAP_FAILED) return nullptr;
  HostShm* shm = new (std::nothrow) HostShm{p, size};
  if (!shm) munmap(p, size);
  return shm;
}

// True when a line of /proc/<pid>/maps names `path` as its mapped file
// (possibly marked " (deleted)" after an unlink).
bool mapsName(const char* mapsPath, const std::string& path) {
  FILE* f = std::fopen(mapsPath, "re");
  if (!f) return false;
  char line[4096];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, f)) {
    char* at = std::strstr(line, path.c_str());
    if (!at) continue;
    const char* rest = at + path.size();
    // The path must stand as a whole field: a search for /dev/shm/a rejects /dev/shm/ab, because b
    // follows the match.
    found = at > line && at[-1] == ' ' && (*rest == '\n' || *rest == '\0' || std::strncmp(rest, " (deleted)", 10) == 0);
  }
  std::fclose(f);
  return found;
}

}  // namespace

HostShm* hostShmCreate(std::string_view name, size_t bytes) {
  if (bytes == 0) return nullptr;
  std::string n = hostObjectName(name);
  int fd = shm_open(n.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return nullptr;
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    // Without this the name would stay taken and O_EXCL would make later creates fail.
    shm_unlink(n.c_str());
    return nullptr;
  }
  HostShm* shm = mapWhole(fd, bytes);
  if (!shm) shm_unlink(n.c_str());
  return shm;
}

HostShm* hostShmOpen(std::string_view name) {
  std::string n = hostObjectName(name);
  int fd = shm_open(n.c_str(), O_RDWR | O_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  struct stat st;
  // An object is empty between its creator's shm_open and ftruncate, and a mapping of length 0
  // fails.
  if (fstat(fd, &st) != 0 || st.st_size <= 0) {
    close(fd);
    return nullptr;
  }
  return mapWhole(fd, static_cast<size_t>(st.st_size));
}

void* hostShmAddress(const HostShm* shm) { return shm->address; }

size_t hostShmSize(const HostShm* shm) { return shm->size; }

void hostShmClose(HostShm* shm) {
  if (!shm) return;
  munmap(shm->address, shm->size);
  delete shm;
}

bool hostShmUnlink(std::string_view name) { return shm_unlink(hostObjectName(name).c_str()) == 0; }

bool hostShmMappedElsewhere(std::string_view name) {
  // Joined without a separator, so the object name must bring its own slash.
  std::string path = "/dev/shm" + hostObjectName(name);
  DIR* d = opendir("/proc");
  if (!d) return false;
  pid_t self = getpid();
  bool found = false;
  while (!found) {
    dirent* e = readdir(d);
    if (!e) break;
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    if (*end != '\0' || pid <= 0 || pid == self) continue;
    char mapsPath[64];
    std::snprintf(mapsPath, sizeof mapsPath, "/proc/%ld/maps", pid);
    found = mapsName(mapsPath, path);
  }
  closedir(d);
  return found;
}
