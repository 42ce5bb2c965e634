/*
 * Keeps all fake devices in one process-wide map keyed by device name. The driver functions turn
 * an opaque context back into a device or an open handle and work on that map under one mutex. The
 * fixture installs the driver table, creates the devices and only then starts the NV API, whose
 * flush handler works from its own task. Tests seed objects or failures first, make the NV call,
 * then check the objects, recorded writes and counters. Captured log entries have a separate list
 * and mutex.
 */
#pragma once
// The NV block layer over an in-memory NV device driver "FakeNv": one
// device per memory type, each a map of data objects, with the writes,
// transactions and open handles counted and failures injectable. Each test
// is its own process, so the kernel, registry and device manager are fresh.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "configuration/koreg.h"
#include "dd_io/dm.h"
#include "dd_io/dm_param.h"
#include "kernel/er_write.h"
#include "kernel/rtk_object.h"
#include "nvmem/nvblock/nv_ioctl.h"
#include "nvmem/nvblock/nvblock.h"

namespace fakenv {

using Bytes = std::vector<uint8_t>;

struct Write {
  std::string object;
  uint32_t offset;
  Bytes bytes;
};

struct Device {
  std::string name;
  std::map<std::string, Bytes> objects;
  std::vector<std::string> order;  // listing order: creation order
  uint32_t state = 0;
  uint16_t listFailure = 0;  // answered by the listing instead of a name
  // A write to an object named here is refused before its bytes or the write record change, so it
  // never shows up in writes.
  std::set<std::string> failWrites;
  std::vector<Write> writes;
  int openHandles = 0;
  int maxOpenHandles = 0;
  int transactionsStarted = 0;
  int transactionsFinished = 0;
  int endOfLoading = 0;
  int closeRequests = 0;

  // Replacing an object keeps its place in the listing. This takes no lock, because open calls it
  // while holding the non-recursive mutex.
  void put(const std::string& object, const Bytes& bytes) {
    if (!objects.count(object)) order.push_back(object);
    objects[object] = bytes;
  }
  void erase(const std::string& object) {
    objects.erase(object);
    std::erase(order, object);
  }
};

inline std::mutex lock;
// Map nodes do not move on insertion, so a Device address handed out as a context stays valid when
// more devices are added.
inline std::map<std::string, Device> devices;

struct Open {
  Device* device;
  std::string object;  // empty: device level
  uint32_t position = 0;
  size_t listIndex = 0;
};

inline DmStatus init(const char* parameters, DmContext* context) {
  std::lock_guard g(lock);
  Device& d = devices[parameters];
  d.name = parameters;
  *context = reinterpret_cast<DmContext>(&d);
  return 0;
}

// A null argument gives a device-level handle. Otherwise DATA names the object, and an absent one
// is accepted only with mode "C". A refused open frees its handle and is not counted.
inline DmStatus open(DmContext instance, const void* argument, DmContext* context) {
  std::lock_guard g(lock);
  auto* d = reinterpret_cast<Device*>(instance);
  auto* o = new Open{d, {}};
  if (argument) {
    const char* text = static_cast<const char*>(argument);
    char name[64] = {}, mode[8] = {};
    ParseStrParameter(text, "DATA", name, sizeof name);
    ParseStrParameter(text, "MODE", mode, sizeof mode);
    o->object = name;
    if (o->object.empty() || (!d->objects.count(o->object) && strcmp(mode, "C") != 0)) {
      delete o;
      return 26054;
    }
    if (!d->objects.count(o->object)) d->put(o->object, {});
  }
  *context = reinterpret_cast<DmContext>(o);
  // The count is raised before the comparison, so the peak includes this handle: the first open
  // gives 1, not 0.
  d->maxOpenHandles = std::max(d->maxOpenHandles, ++d->openHandles);
  return 0;
}

inline DmStatus close(DmContext context) {
  std::lock_guard g(lock);
  auto* o = reinterpret_cast<Open*>(context);
  --o->device->openHandles;
  delete o;
  return 0;
}

inline DmStatus read(DmContext context, void* buffer, uint32_t length, uint32_t* count) {
  std::lock_guard g(lock);
  auto* o = reinterpret_cast<Open*>(context);
  Bytes& b = o->device->objects[o->object];
  // Reads stop at the end of the object: 5 bytes at position 3 with length 10 give 2, and a
  // position at the end gives 0 with success.
  uint32_t n = o->position >= b.size() ? 0 : std::min<uint32_t>(length, b.size() - o->position);
  memcpy(buffer, b.data() + o->position, n);
  o->position += n;
  *count = n;
  return 0;
}

inline DmStatus write(DmContext context, const void* buffer, uint32_t length, uint32_t* count) {
  std::lock_guard g(lock);
  auto* o = reinterpret_cast<Open*>(context);
  if (o->device->failWrites.count(o->object)) return 26063;
  Bytes& b = o->device->objects[o->object];
  // The object grows but never shrinks here. Two bytes at position 6 of an empty object make it 8
  // long, with the gap zeroed.
  if (b.size() < o->position + length) b.resize(o->position + length);
  memcpy(b.data() + o->position, buffer, length);
  const auto* p = static_cast<const uint8_t*>(buffer);
  // Recorded before the position advances, so the offset is where this write began.
  o->device->writes.push_back({o->object, o->position, Bytes(p, p + length)});
  o->position += length;
  *count = length;
  return 0;
}

inline DmStatus ioctl(DmContext context, uint32_t code, const void* in, uint32_t, void* out, uint32_t outLength,
                      uint32_t*) {
  std::lock_guard g(lock);
  auto* o = reinterpret_cast<Open*>(context);
  Device& d = *o->device;
  auto u32in = [&] { uint32_t v; memcpy(&v, in, 4); return v; };
  switch (code) {
    case DMIOCTL_NV_GETDATALENGTH: {
      uint32_t n = static_cast<uint32_t>(d.objects[o->object].size());
      memcpy(out, &n, 4);
      return 0;
    }
    case DMIOCTL_NV_SETDATALENGTH:
      d.objects[o->object].resize(u32in());
      return 0;
    case DMIOCTL_NV_SETDATAOFFSET:
      o->position = u32in();
      return 0;
    case DMIOCTL_NV_GETFIRSTDATA:
    case DMIOCTL_NV_GETNEXTDATA: {
      // Only the first-data code rewinds; both codes then share the path below. The index belongs
      // to the handle, so two handles list independently.
      if (code == DMIOCTL_NV_GETFIRSTDATA) o->listIndex = 0;
      if (d.listFailure) return d.listFailure;
      if (o->listIndex >= d.order.size()) return NV_DEV_NO_MORE_DATA;
      // Clearing the buffer and copying at most outLength - 1 characters keeps the name terminated
      // even when it is cut.
      memset(out, 0, outLength);
      strncpy(static_cast<char*>(out), d.order[o->listIndex++].c_str(), outLength - 1);
      return 0;
    }
    case DMIOCTL_NV_DELETEDATA:
      if (!d.objects.count(static_cast<const char*>(in))) return 26054;
      d.erase(static_cast<const char*>(in));
      return 0;
    case DMIOCTL_NV_CLEAR:
      d.objects.clear();
      d.order.clear();
      return 0;
    case NV_IOCTL_DEVICE_STATE:
      memcpy(out, &d.state, 4);
      return 0;
    case NV_IOCTL_END_OF_LOADING:
      ++d.endOfLoading;
      return 0;
    case NV_IOCTL_CLOSE:
      ++d.closeRequests;
      return 0;
    // Transactions are only counted. Writes take effect at once and nothing is rolled back.
    case DMIOCTL_NV_TRANSACTION_START:
      ++d.transactionsStarted;
      return 0;
    case DMIOCTL_NV_TRANSACTION_FINISH:
      ++d.transactionsFinished;
      return 0;
    default:
      return NV_DEV_NOT_SUPPORTED;
  }
}

inline constexpr DmDriverFunctions kDriver = {init, nullptr, nullptr, open, close, read, write, ioctl};

}  // namespace fakenv

// Entries come from the flush handler's task too.
inline std::mutex nvLoggedLock;
inline std::vector<std::pair<uint32_t, std::string>> nvLogged;

// A null text is stored as an empty string, because a std::string must not be built from a null
// pointer.
inline void nvCapture(uint32_t error, uint32_t, uint32_t, uint32_t, const char* text) {
  std::lock_guard g(nvLoggedLock);
  nvLogged.push_back({error, text ? text : ""});
}

class NvBlockTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, KORegInit());
    ASSERT_EQ(0, DmInit());
    // Set before the devices exist, so entries logged while they are created are captured too.
    ER_setWriteHook(nvCapture);
    ASSERT_EQ(0, DmInstallDDriver("FakeNv", DM_TYPE_NV, &fakenv::kDriver, nullptr));
    installDrivers();
    for (const char* name : {"SYSROM", "USERROM", "PERMMEM", "REGMEM", "REMMEM", "USERRAM"})
      ASSERT_EQ(0, DmDeviceInitByDriver(name, driverOf(name), name, nullptr));
    ASSERT_EQ(0, NvApiInit());
  }
  // A fixture that puts some devices on another driver installs it here.
  virtual void installDrivers() {}
  virtual const char* driverOf(const char* /*device*/) const { return "FakeNv"; }
  // The flush handler must not write into the fake devices while the
  // process tears them down.
  void TearDown() override {
    // The API ends while the hook is still set, so entries from the shutdown are still captured.
    // Tests may have called this already, so it has to tolerate a second call.
    NvApiExit();
    ER_setWriteHook(nullptr);
  }

  // Returns a live reference without locking, for seeding and for reading counters. The helpers
  // below lock and return copies, which suits polling while the handler runs.
  static fakenv::Device& device(const std::string& name) { return fakenv::devices[name]; }

  // Throws when the object is absent, so a poll has to ask hasObject first.
  static fakenv::Bytes object(const std::string& deviceName, const std::string& name) {
    std::lock_guard g(fakenv::lock);
    return fakenv::devices[deviceName].objects.at(name);
  }
  static bool hasObject(const std::string& deviceName, const std::string& name) {
    std::lock_guard g(fakenv::lock);
    return fakenv::devices[deviceName].objects.count(name) != 0;
  }
  static std::vector<fakenv::Write> writes(const std::string& deviceName) {
    std::lock_guard g(fakenv::lock);
    return fakenv::devices[deviceName].writes;
  }

  static bool logged(uint32_t error, const std::string& text) {
    std::lock_guard g(nvLoggedLock);
    for (auto& e : nvLogged)
      if (e.first == error && e.second == text) return true;
    return false;
  }

  // Polls a condition that another task makes true; the window is generous
  // so that a loaded machine does not fail the test.
  static bool eventually(const std::function<bool()>& condition) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // One last check covers a condition that came true during the final sleep.
    return condition();
  }

  static void* alloc(const char* name, uint32_t memType, uint32_t size) {
    void* data = nullptr;
    // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function
    // returning void.
    EXPECT_EQ(0, NvAlloc(name, memType, size, NV_CREATE, &data));
    return data;
  }
};
