/*
 * Removes leftover shared memory and semaphores whose names start with a given prefix, by listing
 * the object directory and comparing against the escaped prefix.
 */
#include "host/host_objsweep.h"

#include <dirent.h>
#include <semaphore.h>
#include <sys/mman.h>

#include <string>

#include "host/host_objname.h"

namespace {

constexpr char kObjectDir[] = "/dev/shm";
// Named semaphores appear in the object directory under this prefix.
constexpr std::string_view kSemPrefix = "sem.";

}  // namespace

int hostObjectUnlinkPrefix(std::string_view prefix) {
  std::string host = hostObjectName(prefix);
  // A "~" marks a shortened name ending in a hash, which is no prefix of longer names, so nothing
  // is removed.
  if (host.size() < 2 || host.find('~') != std::string::npos) return 0;
  std::string_view stem(host.data() + 1, host.size() - 1);  // without the leading "/"
  DIR* dir = opendir(kObjectDir);
  if (!dir) return 0;
  int removed = 0;
  while (dirent* e = readdir(dir)) {
    std::string_view name(e->d_name);
    if (name.substr(0, kSemPrefix.size()) == kSemPrefix && name.substr(kSemPrefix.size(), stem.size()) == stem) {
      // sem_unlink adds "sem." itself: the entry "sem.ferrant.x" is passed as "/ferrant.x".
      std::string sem = "/" + std::string(name.substr(kSemPrefix.size()));
      if (sem_unlink(sem.c_str()) == 0) ++removed;
    } else if (name.substr(0, stem.size()) == stem) {
      std::string shm = "/" + std::string(name);
      if (shm_unlink(shm.c_str()) == 0) ++removed;
    }
  }
  closedir(dir);
  return removed;
}
