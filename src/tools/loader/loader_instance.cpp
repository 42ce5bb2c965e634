/*
 * Prepares an instance directory and manages the named host objects through which loader and
 * runtime meet. Creating an instance reads its name, refuses if its mapping is in use, replaces
 * leftover objects and fills the record with start values. Opening attaches to existing objects
 * and changes nothing in the record. Both leave their handles in a LoaderInstance, which
 * loaderInstanceRelease closes; its remove flag also deletes the names and is meant for the side
 * that created them.
 */
#include "tools/loader/loader_instance.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/host_event.h"
#include "host/host_localtime.h"
#include "host/host_shm.h"
#include "startup/sim_instance_objects.h"
#include "tools/loader/loader_defaults.h"
#include "tools/loader/loader_record.h"
#include "tools/loader/loader_ring.h"

namespace {

std::string objectName(std::string_view prefix, const LoaderInstance* instance) {
  return simInstanceObjectName(prefix, instance->name);
}

void removeObjects(const LoaderInstance* instance) {
  hostShmUnlink(objectName(kSimMappingPrefix, instance));
  hostEventUnlink(objectName(kSimStopEventPrefix, instance));
  hostEventUnlink(objectName(kSimEndEventPrefix, instance));
}

bool writeWhole(const std::string& path, std::string_view bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write; its result counts
  // because buffered bytes may fail only then.
  return std::fclose(f) == 0 && written;
}

}  // namespace

bool loaderWriteInstanceDirectory(const std::string& dir, const std::string& name) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return false;
  // Written without a line end, since the reader would take one as part of the name.
  if (!writeWhole(dir + "/" SIM_INSTANCE_NAME_FILE, name)) return false;
  // An existing configuration is the user's: only a missing one is laid down.
  std::filesystem::path fscfg = std::filesystem::path(dir) / kLoaderFsCfgPath;
  if (std::filesystem::exists(fscfg, ec)) return true;
  std::filesystem::create_directories(fscfg.parent_path(), ec);
  return !ec && writeWhole(fscfg.string(), kLoaderDefaultFsCfg);
}

LoaderInstanceStatus loaderInstanceCreate(const std::string& dir, const LoaderTimeSettings& settings,
                                          LoaderInstance* out) {
  // Zeroed first, so that a release after a partial failure finds null for whatever was not
  // created. The name must be read next, as all object names are built from it.
  std::memset(out, 0, sizeof *out);
  if (!simReadInstanceNameAt(dir.c_str(), out->name)) return LoaderInstanceStatus::NoNameFile;
  std::string mapping = objectName(kSimMappingPrefix, out);
  // A mapping still mapped by anyone belongs to a live instance (its
  // loader or its ferrant), wherever that runs: removing it would cut that
  // instance off from its controls.
  if (hostShmMappedElsewhere(mapping)) return LoaderInstanceStatus::Running;
  // Unlinks what an ended run left behind, so this must stay after the running test.
  removeObjects(out);
  out->shm = hostShmCreate(mapping, kLoaderMappingBytes);
  out->stopEvent = hostEventCreate(objectName(kSimStopEventPrefix, out));
  out->endEvent = hostEventCreate(objectName(kSimEndEventPrefix, out));
  if (!out->shm || !out->stopEvent || !out->endEvent) {
    loaderInstanceRelease(out, true);
    return LoaderInstanceStatus::HostRefused;
  }
  out->record = static_cast<RtkTimeShared*>(hostShmAddress(out->shm));
  loaderStoreU32(&out->record->tickUsec, settings.tickUsec);
  loaderSetStepCounter(out->record, settings.stepCounter);
  loaderSetSpeedFactor(out->record, settings.speedFactor);
  // A new instance's simulated clock starts at the host's wall clock, so the
  // controller shows today's date; from here only the runtime moves it.
  uint64_t fileTime = static_cast<uint64_t>(hostWallClockSec()) * 10000000ull + RTK_FILETIME_UNIX_EPOCH;
  // The record holds the clock as two 32-bit halves: 0x01DB000012345678 is stored as low
  // 0x12345678 and high 0x01DB0000.
  loaderStoreU32(&out->record->clockLow, static_cast<uint32_t>(fileTime));
  loaderStoreU32(&out->record->clockHigh, static_cast<uint32_t>(fileTime >> 32));
  loaderRingSetup(out->record, RTK_TIME_SHARED_RING_MAX_SLOTS);
  // Device bases given relative in the runtime's configuration resolve
  // against the instance directory.
  std::error_code ec;
  std::string base = std::filesystem::absolute(dir, ec).lexically_normal().string();
  // The >= keeps room for the zero byte copied below: a path of exactly the field's size is
  // refused, not cut short.
  if (ec || base.size() >= RTK_TIME_SHARED_BASE_DIR_SIZE) {
    loaderInstanceRelease(out, true);
    return LoaderInstanceStatus::HostRefused;
  }
  std::memcpy(reinterpret_cast<char*>(out->record) + RTK_TIME_SHARED_BASE_DIR_OFFSET, base.c_str(), base.size() + 1);
  return LoaderInstanceStatus::Ok;
}

LoaderInstanceStatus loaderInstanceOpen(const std::string& dir, LoaderInstance* out) {
  std::memset(out, 0, sizeof *out);
  if (!simReadInstanceNameAt(dir.c_str(), out->name)) return LoaderInstanceStatus::NoNameFile;
  out->shm = hostShmOpen(objectName(kSimMappingPrefix, out));
  // The size is tested before the record pointer is set, so no field beyond a small mapping is
  // touched. The release does not remove the names, as this side did not create them.
  if (!out->shm || hostShmSize(out->shm) < RTK_TIME_SHARED_MIN_SIZE) {
    loaderInstanceRelease(out, false);
    return LoaderInstanceStatus::NotRunning;
  }
  out->record = static_cast<RtkTimeShared*>(hostShmAddress(out->shm));
  // A missing stop event is no failure: status and stepping still work, and loaderControl refuses
  // stop and restart.
  out->stopEvent = hostEventOpen(objectName(kSimStopEventPrefix, out));
  return LoaderInstanceStatus::Ok;
}

void loaderInstanceRelease(LoaderInstance* instance, bool remove) {
  hostShmClose(instance->shm);
  hostEventClose(instance->stopEvent);
  hostEventClose(instance->endEvent);
  if (remove) removeObjects(instance);
  // record points into the mapping and is cleared with it. The name stays, since removeObjects
  // needs it above.
  instance->shm = nullptr;
  instance->record = nullptr;
  instance->stopEvent = nullptr;
  instance->endEvent = nullptr;
}
