// Logbook writes per second from 1 and 8 writer threads: legacy writes
// (KoLogWrite) and event-id writes with an argument blob into a logbook in
// plain memory (memory type 65) and into the system logbook kept in the
// NV file storage of a temporary instance directory, which the flush task
// writes to both partitions while the writers go on. Beside them the
// floor: one mutex and a memcpy of the same record into a ring. Then the
// consistency check of a 200 KB ring full of records, as every flush of a
// snapshot taken during writes runs it.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "configuration/koreg.h"
#include "dd_io/dm.h"
#include "diagnostics/eventlog/evblob.h"
#include "eventlog/eventlog.h"
#include "eventlog/evlog_check.h"
#include "eventlog/evlog_state.h"
#include "kernel/fdisk.h"
#include "kernel/konot.h"
#include "kernel/rtk_object.h"
#include "kernel/rtk_time_shared.h"
#include "nvmem/ddntfilowio/ddntfilowio.h"
#include "nvmem/ddnvfile/ddnvfile.h"
#include "nvmem/nvblock/nvblock.h"
#include "nvmem/nvfilestorage/nvfs.h"
#include "startup/module/mo_handle.h"
#include "startup/module/vlm.h"
#include "startup/module/vlm_install.h"

namespace {

constexpr uint32_t kRingSize = 204800;
// The text of a typical legacy entry: a device name and what happened.
const char kText[] = "IF3.ST2: station answers again after 3 retries";

alignas(8) unsigned char g_timeRecord[RTK_TIME_SHARED_MIN_SIZE];

void setString(const char* path, const char* value) {
  KORegDirectSetValue(path, 0, KOREG_TYPE_STRING, value, uint32_t(std::strlen(value) + 1));
}

void declareDevice(const std::string& name, const char* driver, int32_t type, const char* dependence) {
  KORegPathHandle key = nullptr;
  KORegCreatePath(KOREG_ROOT, ("DEVICES/" + name).c_str(), '/', 0, nullptr, &key);
  KORegClosePath(key);
  setString(("DEVICES/" + name + "/DDriverName").c_str(), driver);
  KORegDirectSetLong(("DEVICES/" + name + "/DDriverType").c_str(), type);
  KORegDirectSetLong(("DEVICES/" + name + "/StartMode").c_str(), 2);
  if (dependence) {
    setString(("DEVICES/" + name + "/DeviceParam").c_str(), "");
    setString(("DEVICES/" + name + "/DeviceDependence").c_str(), dependence);
  }
}

struct Logbooks {
  EventLogHandle dram = 0;
  EventLogHandle nv = 0;
  bool ok = false;
};

char g_instance[] = "/tmp/ferrant-evlog-bench-XXXXXX";

void removeInstance() {
  std::error_code ec;
  std::filesystem::remove_all(g_instance, ec);
}

// The runtime's layers once per process, in a fresh instance directory
// that goes with the process.
Logbooks& logbooks() {
  static Logbooks books = [] {
    Logbooks b;
    if (!mkdtemp(g_instance) || chdir(g_instance) != 0) return b;
    std::atexit(removeInstance);
    RtkSetTimeShared(g_timeRecord);
    if (RtkKernelInit() != 0 || fdiskInit(0) != 0 || KORegInit() != 0 || DmInit() != 0 ||
        DdNtFiLowioInstall(-5) != 0 || DdNvFileInstall(-5) != 0)
      return b;
    declareDevice("RPSHD", "DdNtFiLowio", DM_TYPE_LOWIO, nullptr);
    declareDevice("RPSHDS", "DdNtFiLowio", DM_TYPE_LOWIO, nullptr);
    declareDevice("SYSROM", "DdNvFile", DM_TYPE_NV, "RPSHD");
    if (!nvFileStorageCreate() || NvApiInit() != 0 || !VlmListCreate() || !moInit() || konotInit() != 0 ||
        eventLogInit() != 0)
      return b;
    KORegHandle root = 0, key = 0;
    const uint32_t size = kRingSize, id = 0;
    KORegCreateKey(KOREG_ROOT, "KOLOGGER", 0, &root, nullptr);
    KORegCreateKey(root, "KOLOGSYS", 0, &key, nullptr);
    KORegSetValue(key, "LogDataLen", 0, KOREG_TYPE_LONG, &size, 4);
    KORegSetValue(key, "LogID", 0, KOREG_TYPE_LONG, &id, 4);
    if (NvLoadMemory(NV_MEM_SYSROM) != 0 || VlmLoadFromNv(NV_MEM_SYSROM, VLM_PREFIX_ALL) != 0 ||
        eventLogLoad(NV_MEM_SYSROM) != 0)
      return b;
    for (VlmEntry* e = VlmListNext(nullptr, VLM_NEXT_ANY, 0); e; e = VlmListNext(e, VLM_NEXT_ANY, 0))
      if (!VlmEntryGetInstance(e)) MO_installEx(e, nullptr);
    eventLogAddMoObjectRef();
    // No front end takes the echo here.
    evlogSetEcho(0);
    b.nv = eventLogHandleGet("$kologsys");
    b.ok = b.nv != 0 && eventLogCreate("$benchdram", kRingSize, 3, &b.dram) == 0;
    return b;
  }();
  return books;
}

void legacyWrites(benchmark::State& state, bool nv) {
  Logbooks& books = logbooks();
  if (!books.ok) {
    state.SkipWithError("event logger not available");
    return;
  }
  const EventLogHandle h = nv ? books.nv : books.dram;
  uint32_t code = 1000;
  for (auto _ : state)
    if (KoLogWrite(h, 2, code++, &code, sizeof code, kText) != 0) state.SkipWithError("write refused");
  state.SetItemsProcessed(state.iterations());
}

void BM_KoLogWriteDram(benchmark::State& state) { legacyWrites(state, false); }
void BM_KoLogWriteNv(benchmark::State& state) { legacyWrites(state, true); }

void BM_EventLogWriteBlobDram(benchmark::State& state) {
  Logbooks& books = logbooks();
  if (!books.ok) {
    state.SkipWithError("event logger not available");
    return;
  }
  uint8_t buffer[64];
  EvBlob* blob = evblobCreate(buffer, sizeof buffer, EVBLOB_FORMAT);
  evblobAddString(blob, "IF3.ST2");
  evblobAddInt32(blob, 3);
  evblobAddDouble(blob, 12.5);
  for (auto _ : state)
    if (eventLogWriteBlob(books.dram, 0x80420007u, blob) != 0) state.SkipWithError("write refused");
  evblobDestroy(blob);
  state.SetItemsProcessed(state.iterations());
}

// The floor of any logbook write: one lock and the record's bytes copied
// into a ring, without ids, placement or overwrite bookkeeping.
struct PlainRing {
  std::mutex lock;
  std::vector<uint8_t> bytes = std::vector<uint8_t>(kRingSize);
  uint32_t at = 0;
};

void BM_MutexMemcpyBaseline(benchmark::State& state) {
  static PlainRing ring;
  uint8_t record[EVLOG_HEADER_SIZE + sizeof kText + 4 + EVLOG_END_MARK_SIZE] = {};
  for (auto _ : state) {
    std::lock_guard g(ring.lock);
    if (ring.at + sizeof record > ring.bytes.size()) ring.at = 0;
    std::memcpy(ring.bytes.data() + ring.at, record, sizeof record);
    ring.at += sizeof record;
  }
  state.SetItemsProcessed(state.iterations());
}

// A module image of a 200 KB logbook whose ring has wrapped: every byte of
// it belongs to a record.
std::vector<uint8_t> fullImage() {
  Logbooks& books = logbooks();
  EventLogHandle h = 0;
  if (!books.ok || eventLogCreate("$benchfull", kRingSize, 3, &h) != 0) return {};
  EventLogState* s = evlogStateOf(h);
  for (uint32_t code = 0; s->ring.control->Wrapped == 0 || code < 4000; ++code)
    KoLogWrite(h, 2, code, &code, sizeof code, kText);
  const auto* p = static_cast<const uint8_t*>(s->image);
  return std::vector<uint8_t>(p, p + s->imageLength);
}

void BM_CheckConsistency200K(benchmark::State& state) {
  // Made once: the benchmark runs this function several times.
  static const std::vector<uint8_t> full = fullImage();
  if (full.empty()) {
    state.SkipWithError("event logger not available");
    return;
  }
  std::vector<uint8_t> image = full;
  EventLogControl control;
  for (auto _ : state) {
    if (!evlogCheckConsistency(image.data(), &control)) state.SkipWithError("check failed");
    benchmark::DoNotOptimize(control.LastId);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kRingSize);
  state.counters["records"] = double(control.LastId - control.FirstId + 1);
}

}  // namespace

BENCHMARK(BM_MutexMemcpyBaseline)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_KoLogWriteDram)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_EventLogWriteBlobDram)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_KoLogWriteNv)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CheckConsistency200K);
