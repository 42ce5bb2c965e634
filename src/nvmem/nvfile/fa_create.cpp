/*
 * Builds and frees the table of functions through which callers reach the files of one device, and
 * holds the helpers for names and paths. faCreate ties the table to a context with the device
 * name; the directory and file functions receive that context and open the device by its name when
 * they need it. Names come from one string part, which faNames fetches on first use.
 */
#include <cctype>
#include <cstdio>
#include <cstring>

#include "kernel/base/kmalloc.h"
#include "kernel/base/kores.h"
#include "nvmem/nvfile/fa_int.h"

// The static is set once: if the part cannot be had on the first call, null stays and faCreate
// keeps failing.
kostrpart* faNames() {
  // Shared by every file abstraction and kept for the process's life.
  static kostrpart* names = koresGetStrPart("FA_FILOWIO");
  return names;
}

bool faNameUsable(const char* name, bool allowEmpty) {
  if (name == nullptr || (!allowEmpty && name[0] == '\0')) return false;
  for (const char* p = name; *p != '\0'; ++p) {
    // A quote would end the quoted directory in the open string of faDirOpen. The cast is needed
    // because isspace is undefined for negative char values.
    if (*p == '"' || *p == '/' || std::isspace(static_cast<unsigned char>(*p))) return false;
  }
  return true;
}

bool faRelativePath(const FaDirListing* listing, const char* name, char* out, uint32_t size) {
  int length = listing->name[0] == '\0' ? std::snprintf(out, size, "%s", name)
                                        : std::snprintf(out, size, "%s/%s", listing->name, name);
  // snprintf answers the full length even when it cuts. "dir/file" has 8 characters, so it is
  // refused for a size of 8 and accepted from 9 on.
  return length >= 0 && uint32_t(length) < size;
}

extern "C" FA_FILOWIO* faCreate(const char* deviceName) {
  if (deviceName == nullptr || faNames() == nullptr) return nullptr;
  auto* fa = static_cast<FA_FILOWIO*>(kmalloc(sizeof(FA_FILOWIO)));
  auto* context = static_cast<FaContext*>(kmalloc(sizeof(FaContext)));
  const char* name = kostrpartAlloc(faNames(), deviceName);
  // The three allocations are checked together, so one branch undoes whichever of them succeeded.
  if (fa == nullptr || context == nullptr || name == nullptr) {
    kostrpartFree(faNames(), name);
    kofree(context);
    kofree(fa);
    return nullptr;
  }
  context->deviceName = name;
  *fa = FA_FILOWIO{context,          faDeviceInfo,    faDirOpen,     faDirFirstSubdir,       faDirNextSubdir,
                   faDirSubdirName,  faDirFirstFile,  faDirNextFile, faDirFileName,          faDirDeleteEntry,
                   faDirClose,       faDirDeleteEntryByName,         faFileCreate,           faFileOpen,
                   faFileGetSize,    faFileSetSize,   faFileSeek,    faFileRead,             faFileWrite,
                   faFileFlush,      faFileClose};
  return fa;
}

extern "C" bool faDestroy(FA_FILOWIO* fa) {
  if (fa == nullptr) return false;
  if (fa->context != nullptr) {
    // The name goes first, because its pointer lives in the context freed next.
    kostrpartFree(faNames(), fa->context->deviceName);
    kofree(fa->context);
  }
  kofree(fa);
  return true;
}

bool faDeviceInfo(FaContext* context, uint64_t* first, uint64_t* second) {
  if (context == nullptr || first == nullptr || second == nullptr) return false;
  DmHandle device = 0;
  if (DmDeviceOpen(context->deviceName, nullptr, &device) != 0) return false;
  uint64_t answer1206 = 0;
  uint64_t answer1216 = 0;
  bool ok = true;
  // A device that refuses this first request is no error: both outputs become all ones and the
  // answer is true. If the second request fails, the answer is false and the outputs stay
  // untouched.
  if (DmDeviceIoControl(device, 0x1206, nullptr, 0, &answer1206, sizeof answer1206, nullptr) != 0) {
    // The device does not report its capacity.
    *first = ~0ull;
    *second = ~0ull;
  } else if (DmDeviceIoControl(device, 0x1216, nullptr, 0, &answer1216, sizeof answer1216, nullptr) != 0) {
    ok = false;
  } else {
    *first = answer1216;
    *second = answer1206;
  }
  DmDeviceClose(device);
  return ok;
}
