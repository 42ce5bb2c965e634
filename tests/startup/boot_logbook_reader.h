#pragma once
// Reads the logbooks that runs of ferrant left in an instance directory:
// brings up, in this test process, the layers the boot uses and loads the
// NV storage of the directory as the boot does (partition devices, the
// flash memories, their first two module levels, the logbook load), but
// with no predefined logbooks configured, so that a logbook found here
// came from the directory and was not made now. Each test case is its own
// process; call once, after the runs have ended.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "configuration/koreg.h"
#include "dd_io/dm.h"
#include "eventlog/eventlog.h"
#include "hardware/devreg.h"
#include "host/host_process.h"
#include "kernel/fdisk.h"
#include "kernel/rtk_object.h"
#include "nvmem/ddntfilowio/ddntfilowio.h"
#include "nvmem/ddnvfile/ddnvfile.h"
#include "nvmem/nvblock/nvblock.h"
#include "nvmem/nvfilestorage/nvfs.h"
#include "startup/module/mo_handle.h"
#include "startup/module/vlm.h"
#include "support/time_record.h"

namespace booktest {

struct Record {
  uint32_t id;
  uint32_t code;
  std::string text;
};

// The instance's base directory, as the loader gives it to the runtime.
inline void bringUpStorage(const std::string& dir, testsupport::ScopedTimeRecord& record) {
  ASSERT_TRUE(hostSetCurrentDirectory(dir));
  ASSERT_LT(dir.size(), RTK_TIME_SHARED_BASE_DIR_SIZE);
  std::memcpy(reinterpret_cast<char*>(record.operator->()) + RTK_TIME_SHARED_BASE_DIR_OFFSET, dir.c_str(), dir.size() + 1);
  ASSERT_EQ(0, RtkKernelInit());
  ASSERT_EQ(0, fdiskInit(0));
  ASSERT_EQ(0, KORegInit());
  ASSERT_EQ(0, DmInit());
  ASSERT_EQ(0, DdNtFiLowioInstall(-5));
  ASSERT_EQ(0, DdNvFileInstall(-5));
  KORegPathHandle devices = nullptr;
  ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, "DEVICES", '/', 0, nullptr, &devices));
  KORegClosePath(devices);
  ASSERT_EQ(0, devRegAddDevice("RPSHD", "DdNtFiLowio", DM_TYPE_LOWIO, 2, ""));
  ASSERT_EQ(0, devRegAddDevice("RPSHDS", "DdNtFiLowio", DM_TYPE_LOWIO, 2, ""));
  ASSERT_EQ(0, devRegAddDevice("SYSROM", "DdNvFile", DM_TYPE_NV, 2, ""));
  ASSERT_TRUE(nvFileStorageCreate());
  ASSERT_EQ(0, NvApiInit());
  ASSERT_TRUE(VlmListCreate());
  ASSERT_TRUE(moInit());
  ASSERT_EQ(0, NvLoadMemory(NV_MEM_SYSROM));
  ASSERT_EQ(0, VlmLoadFromNv(NV_MEM_SYSROM, 0));
  ASSERT_EQ(0, VlmLoadFromNv(NV_MEM_SYSROM, 1));
  ASSERT_EQ(0, eventLogInit());
  ASSERT_EQ(0, eventLogLoad(NV_MEM_SYSROM));
}

// The records of a logbook, oldest first; empty when it is not open.
inline std::vector<Record> records(const char* name) {
  std::vector<Record> out;
  EventLogHandle h = eventLogHandleGet(name);
  uint32_t id = 0;
  if (!h || eventLogCurrentRecordIdGet(h, &id) != 0 || id == 0) return out;
  for (;;) {
    Record r{id, 0, {}};
    char text[256] = "";
    uint8_t header[88];
    RtkRtcTime time{};
    uint16_t st = KoLogReadExtContext(h, id, 0, header, &time, nullptr, 0, text, sizeof text);
    eventLogRead(h, id, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &r.code, nullptr, nullptr);
    r.text = text;
    out.insert(out.begin(), r);
    if (st == 31258 || eventLogPreviousRecordIdGet(h, id, &id) != 0) break;
  }
  return out;
}

inline std::vector<Record> withCode(const std::vector<Record>& all, uint32_t code) {
  std::vector<Record> out;
  for (const Record& r : all)
    if (r.code == code) out.push_back(r);
  return out;
}

}  // namespace booktest
