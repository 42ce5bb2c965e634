/*
 * Carries file operations of the NV file abstraction to the device manager. An open turns a
 * listing and a name into a parameter text, and the handle it yields serves the reads, writes,
 * seeks and control requests that follow. Create and open share one helper; create also adds the
 * name to the listing's file list. A file record points at its listing without owning it, so the
 * listing and its context must outlive the file.
 */
#include <cstdio>
#include <cstring>

#include "kernel/base/kmalloc.h"
#include "nvmem/ddntfilowio/ddntfilowio.h"
#include "nvmem/nvfile/fa_int.h"

namespace {

// Path and parameter text must both fit whole; listing "A", name "b" and mode "RWB" give /MODE=RWB
// /FILE="A/b". A null answer leaves no open handle behind.
FaFile* openFile(FaDirListing* listing, const char* name, const char* mode) {
  char path[384];
  char text[384];
  if (!faRelativePath(listing, name, path, sizeof path)) return nullptr;
  // snprintf answers the length it needed without the terminator, so 383 characters still fit,
  // while 384 would be cut and are refused.
  if (std::snprintf(text, sizeof text, "/MODE=%s /FILE=\"%s\"", mode, path) >= int(sizeof text)) return nullptr;
  auto* file = static_cast<FaFile*>(kmalloc(sizeof(FaFile)));
  const char* shared = kostrpartAlloc(faNames(), name);
  // The device is opened last, once record and name exist, so the failure path has no handle to
  // close.
  if (file == nullptr || shared == nullptr || DmDeviceOpen(listing->context->deviceName, text, &file->device) != 0) {
    kostrpartFree(faNames(), shared);
    kofree(file);
    return nullptr;
  }
  file->name = shared;
  file->listing = listing;
  file->created = 0;
  return file;
}

const char* deviceOf(const FaFile* file) { return file->listing->context->deviceName; }

}  // namespace

FaFile* faFileCreate(FaDirListing* listing, const char* name) {
  if (listing == nullptr || !faNameUsable(name, false)) return nullptr;
  // The list entry is made before the file is opened, so a failure to add it leaves the device
  // untouched; if the open then fails, the entry is taken off the list again.
  FaDirEntry* entry = faDirAddEntry(&listing->files, listing, name);
  FaFile* file = entry != nullptr ? openFile(listing, name, "CERWB") : nullptr;
  if (file == nullptr) {
    if (entry != nullptr) {
      kolistDelete(&entry->node);
      faDirFreeEntry(entry);
    }
    FA_LOG(0, "faFileCreate() %s/%s/%s", listing->context->deviceName, listing->name, name);
    return nullptr;
  }
  file->created = 1;
  FA_LOG(1, "faFileCreate() %s/%s/%s", deviceOf(file), listing->name, name);
  return file;
}

FaFile* faFileOpen(FaDirListing* listing, const char* name) {
  if (listing == nullptr || !faNameUsable(name, false)) return nullptr;
  FaFile* file = openFile(listing, name, "RWB");
  if (file == nullptr) {
    FA_LOG(2, "faFileOpen() %s/%s/%s -> ERROR", listing->context->deviceName, listing->name, name);
    return nullptr;
  }
  FA_LOG(2, "faFileOpen() %s/%s/%s", deviceOf(file), listing->name, name);
  return file;
}

bool faFileGetSize(FaFile* file, uint32_t* size) {
  if (file == nullptr || size == nullptr) return false;
  return DmDeviceIoControl(file->device, FI_IOCTL_FILE_SIZE, nullptr, 0, size, 4, nullptr) == 0;
}

bool faFileSetSize(FaFile* file, uint32_t size) {
  if (file == nullptr) return false;
  // The one request sent is the room check, and its answer is the result.
  bool ok = DmDeviceIoControl(file->device, FI_IOCTL_CHECK_ROOM, &size, 4, nullptr, 0, nullptr) == 0;
  FA_LOG(1, ok ? "faFileSetSize(%s/%s/%s) size=%d" : "faFileSetSize(%s/%s/%s) size=%d -> ERROR", deviceOf(file),
         file->listing->name, file->name, int(size));
  return ok;
}

bool faFileSeek(FaFile* file, uint32_t offset) {
  if (file == nullptr) return false;
  FiSeekInput request = {int32_t(offset), 0};
  uint32_t position = 0;
  bool ok = DmDeviceIoControl(file->device, FI_IOCTL_SEEK, &request, sizeof request, &position, 4, nullptr) == 0;
  if (ok) {
    FA_LOG(1, "faFileSeek(%s/%s/%s) offset=%d", deviceOf(file), file->listing->name, file->name, int(offset));
  } else {
    FA_LOG(0, "faFileSeek(%s/%s/%s) offset=%d -> ERROR", deviceOf(file), file->listing->name, file->name,
           int(offset));
  }
  return ok;
}

bool faFileRead(FaFile* file, void* buffer, uint32_t length, uint32_t* count) {
  if (file == nullptr || count == nullptr) return false;
  *count = 0;
  // Success means the device answered 0, not that length bytes came, so callers must compare count
  // with length.
  bool ok = DmDeviceRead(file->device, buffer, length, count) == 0;
  if (ok) {
    // The dump is capped at 16 bytes: a count of 40 dumps 16, a count of 5 dumps 5.
    debugLogDump(kFaLogComponent, 2, buffer, *count < 16 ? *count : 16, __LINE__, __FILE__, __func__);
    FA_LOG(2, "faFileRead(%s/%s/%s) - %u/%u", deviceOf(file), file->listing->name, file->name, *count, length);
  } else {
    FA_LOG(2, "faFileRead(%s/%s/%s) - %u/%u -> ERROR", deviceOf(file), file->listing->name, file->name, *count,
           length);
  }
  return ok;
}

bool faFileWrite(FaFile* file, const void* data, uint32_t length, uint32_t* count) {
  if (file == nullptr || count == nullptr) return false;
  *count = 0;
  // The count was zeroed first so that the failure line below prints a defined number.
  bool ok = DmDeviceWrite(file->device, data, length, count) == 0;
  if (ok) {
    debugLogDump(kFaLogComponent, 1, data, *count < 16 ? *count : 16, __LINE__, __FILE__, __func__);
    FA_LOG(1, "faFileWrite(%s/%s/%s) - %u/%u", deviceOf(file), file->listing->name, file->name, *count, length);
  } else {
    FA_LOG(0, "faFileWrite(%s/%s/%s) - %u/%u -> ERROR", deviceOf(file), file->listing->name, file->name, *count,
           length);
  }
  return ok;
}

// Only a real sync counts: a device that cannot flush leaves the data
// where a power failure loses it, and the repository must hear of that.
bool faFileFlush(FaFile* file) {
  if (file == nullptr) return false;
  return DmDeviceIoControl(file->device, FI_IOCTL_FLUSH, nullptr, 0, nullptr, 0, nullptr) == 0;
}

bool faFileClose(FaFile* file) {
  if (file == nullptr) return false;
  DmDeviceClose(file->device);
  // Logged before the frees because the line reads the name and the listing; files made by
  // faFileCreate log at level 1, others at 2.
  FA_LOG(file->created != 0 ? 1 : 2, "faFileClose() %s/%s/%s", deviceOf(file), file->listing->name, file->name);
  kostrpartFree(faNames(), file->name);
  kofree(file);
  return true;
}
