// Task priorities by task name: the built-in table of the runtime's tasks,
// searched in its stored order with an exact, case-sensitive compare.
#include <atomic>
#include <cstring>

#include "kernel/er_write.h"
#include "kernel/rtk_task.h"

namespace {

// Resolves a task name to a priority in two stages: an installed source is asked first, and the
// built-in table answers when the source is absent, declines or gives a value outside 1 to 255.
// Both public getters share lookupPriority and differ only in whether a miss is logged. The source
// pointer is the only state that changes, and it is exchanged atomically.
struct PriorityRow {
  const char* name;
  uint16_t priority;
};

constexpr uint16_t kUnknownTaskPriority = 2;
constexpr uint32_t kUnknownTaskWarning = 8093;

constexpr PriorityRow kPriorityTable[] = {
    {"IOScheduler", 253},    {"TickGen", 252},          {"TcIdleGen", 251},        {"KoLineCoverage", 232},
    {"KoTrcDbg", 232},       {"FBSF_EventHandler", 225}, {"CanEventHandler", 224}, {"SysMan", 220},
    {"TC_Low", 190},         {"gdbserver", 186},        {"tNetTask", 185},         {"OpenSafetyTunnel", 184},
    {"Ethernet", 183},       {"IOPnP", 128},            {"KoException", 127},      {"Root", 125},
    {"FBEthSend", 94},       {"FBEthReceive", 93},      {"koou", 90},              {"QsSafety", 90},
    {"cs_vlmod", 87},        {"dbtracer", 86},          {"NvFlushHandler", 85},    {"sdar", 81},
    {"applader", 80},        {"CosyNvHandler", 80},     {"SysconfNvHandler", 79},  {"tIoFwFile", 79},
    {"ZebEvChk", 79},        {"FatLib", 79},            {"tOpcUaComm", 68},        {"tOpcUaCP", 68},
    {"SystemTaskHigh", 50},  {"SystemTaskMedium", 30},  {"SystemTaskLow", 15},     {"SfEventHandler", 10},
    {"trsfProgress", 5},     {"tDevInfo", 5},           {"debugLog", 4},           {"TcIdleFiller", 3},
    {"TcIdle", 2},
};

// Null means that only the table is used. The release store pairs with the acquire load, so a
// caller that sees the function also sees what its installer wrote before.
std::atomic<RtkPrioritySource> g_source{nullptr};

uint16_t lookupPriority(const char* name, uint8_t* notFound) {
  uint16_t configured = 0;
  // Loaded once, so the null test and the call use the same function even if another thread
  // replaces it meanwhile.
  RtkPrioritySource source = g_source.load(std::memory_order_acquire);
  if (name && source && source(name, &configured) && configured >= 1 && configured <= 255) {
    if (notFound) *notFound = 0;
    return configured;
  }
  for (const PriorityRow& row : kPriorityTable) {
    if (name && std::strcmp(row.name, name) == 0) {
      if (notFound) *notFound = 0;
      return row.priority;
    }
  }
  if (notFound) *notFound = 1;
  // "TcIdle" also has priority 2, so only notFound tells a miss from a match. A null name ends
  // here as well.
  return kUnknownTaskPriority;
}

}  // namespace

extern "C" {

void RtkSetPrioritySource(RtkPrioritySource source) { g_source.store(source, std::memory_order_release); }

uint16_t GetObjectPriority(const char* name, uint8_t* notFound) {
  // A local flag lets the warning work even when the caller passes no notFound.
  uint8_t missing = 0;
  uint16_t priority = lookupPriority(name, &missing);
  if (missing) ER_write_string(kUnknownTaskWarning, 0, ER_TYPE_WARNING, 0, name);
  if (notFound) *notFound = missing;
  return priority;
}

uint16_t GetObjectPriorityQuiet(const char* name, uint8_t* notFound) { return lookupPriority(name, notFound); }

}  // extern "C"
