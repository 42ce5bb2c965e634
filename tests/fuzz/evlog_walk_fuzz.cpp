// The logbook record walker on a ring and control block taken from the
// input, as a logbook read back from non-volatile memory may be: the first
// 44 bytes are the control block, the rest fills a 4096-byte ring.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "diagnostics/eventlog/evlog_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  EventLogControl control{};
  std::memcpy(&control, data, size < sizeof control ? size : sizeof control);
  std::vector<uint8_t> ring(EVLOG_MIN_RING_SIZE);
  if (size > sizeof control)
    std::memcpy(ring.data(), data + sizeof control,
                size - sizeof control < ring.size() ? size - sizeof control : ring.size());
  EvlogRing view;
  evlogRingBind(&view, &control, ring.data(), uint32_t(ring.size()));
  if (evlogCheckControl(&view) != EVLOG_OK) return 0;

  for (uint32_t at = control.FirstOffset, n = 0; at != EVLOG_NO_RECORD && n < 100; ++n) {
    evlogTextLength(&view, at);
    at = evlogNextRecord(&view, at);
  }
  for (uint32_t at = control.LastOffset, n = 0; at != EVLOG_NO_RECORD && n < 100; ++n)
    at = evlogPrevRecord(&view, at);
  uint32_t offset, bytes;
  const uint32_t first = control.FirstId, last = control.LastId;
  evlogFindRecord(&view, last, &offset);
  evlogFindRecord(&view, first + (last - first) / 2, &offset);
  evlogFindRecord(&view, first, &offset);
  if (evlogCheckControl(&view) == EVLOG_OK) evlogRequiredSize(&view, control.LastOffset, 50, &bytes);
  EventLogRecord header{};
  const char text[] = "fuzz";
  for (int i = 0; i < 3 && evlogCheckControl(&view) == EVLOG_OK; ++i)
    evlogWriteRecord(&view, &header, data, uint32_t(size < 900 ? size : 900), text, sizeof text, nullptr, nullptr);
  return 0;
}
