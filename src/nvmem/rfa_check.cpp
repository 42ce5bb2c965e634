/*
 * Decides whether a path may be used, from the area that holds it and, for protected areas, from
 * the calling task. The path is normalised and compared with the directories in the area table.
 * Task hooks keep the set of privileged identities that the check consults, under a lock because
 * hooks and checks can run in different tasks. Until the checks are switched on, paths pass
 * unexamined.
 */
#include <atomic>
#include <cstring>
#include <mutex>
#include <set>

#include "kernel/er_write.h"
#include "kernel/koerrno.h"
#include "kernel/rtk_object.h"
#include "kernel/rtk_task.h"
#include "nvmem/ficlass.h"
#include "nvmem/rfa.h"
#include "nvmem/rfa_path.h"

namespace {

enum class Area { free, watched, prot };

struct AreaRow {
  const char* name;
  char* (*lookup)(const char* name, char* buffer, uint32_t size);
  Area area;
};

// Order matters because the first match wins: a free directory nested inside a protected one stays
// free only while its row comes first.
const AreaRow kAreas[] = {
    {"User", fiClassGetPath, Area::free},     {"PKI", fiFindFilePath, Area::free},
    {"DEVICE", fiFindFilePath, Area::free},   {"Data0", fiClassGetPath, Area::prot},
    {"Data1", fiClassGetPath, Area::prot},    {"Os", fiClassGetPath, Area::watched},
};

std::atomic<bool> g_off{true};
std::once_flag g_hooksOnce;
std::mutex g_lock;
std::set<RtkIdent> g_privileged;

void taskCreated(RtkIdent task, void*) {
  char name[RTK_OBJECT_NAME_MAX + 1] = {};
  uint32_t type = 0;
  if (RtkGetObjectInfo(task, sizeof name, &type, name) != RTK_OK) return;
  if (std::strncmp(name, RFA_PRIVILEGED_PREFIX, std::strlen(RFA_PRIVILEGED_PREFIX)) != 0) return;
  std::lock_guard<std::mutex> hold(g_lock);
  try {
    g_privileged.insert(task);
  } catch (...) {  // memory exhausted: the task stays unprivileged
  }
}

void taskDeleted(RtkIdent task, void*) {
  std::lock_guard<std::mutex> hold(g_lock);
  // Without this, a later task given the same identity would inherit the privilege.
  g_privileged.erase(task);
}

bool callerPrivileged() {
  RtkIdent self = RtkGetCurrentTaskIdent();
  if (self == 0) return false;
  std::lock_guard<std::mutex> hold(g_lock);
  return g_privileged.count(self) != 0;
}

// The area of the first row that holds the path; a row whose directory is
// unknown holds nothing.
Area areaOf(const RfaPath& path) {
  char dir[256];
  RfaPath areaPath;
  for (const AreaRow& row : kAreas) {
    if (row.lookup(row.name, dir, sizeof dir) && rfaNormalise(dir, &areaPath) && rfaPathWithin(path, areaPath)) {
      return row.area;
    }
  }
  return Area::free;
}

const char* refuse() {
  koerrnoSet(KOERRNO_EACCES);
  return nullptr;
}

}  // namespace

extern "C" {

bool restrictedFileAccessOff(void) {
  g_off = true;
  return true;
}

void restrictedFileAccessOn(void) {
  // The hooks go in once and before the switch turns, so tasks created from here on are recorded.
  // Switching off leaves them installed, and recording continues.
  std::call_once(g_hooksOnce, [] {
    RtkAddTaskCreateHook(taskCreated, nullptr);
    RtkAddTaskDeleteHook(taskDeleted, nullptr);
  });
  g_off = false;
}

const char* rfaCheckPath(const char* path, int access) {
  if (g_off) return path;
  RfaPath normal;
  try {
    if (!rfaNormalise(path, &normal)) return refuse();
    switch (areaOf(normal)) {
      case Area::free:
        return path;
      case Area::watched:
        // RFA_READ_WRITE (3) contains the write bit, so it is logged too; RFA_READ (1) is not. The
        // entry is made before the host call and so records an attempt, not a success.
        if (access & RFA_WRITE) {
          // An information entry of the legacy form is the event id 0x4030290D.
          ER_write_string(RFA_WATCHED_WRITE_EVENT & 0x3FFFFFFFu, 0, ER_TYPE_INFO, 0, rfaPathText(normal).c_str());
        }
        return path;
      case Area::prot:
        return callerPrivileged() ? path : refuse();
    }
  } catch (...) {  // memory exhausted: no decision, so no access
  }
  return refuse();
}

}  // extern "C"
