/*
 * Reads and writes the fields of the shared time record as 32-bit atomic words, whatever their
 * declared type. Signed and float fields go through loaderStoreU32 and loaderLoadU32 with their
 * bits unchanged, and words that are reached by offset go through wordAt.
 */
#include "tools/loader/loader_record.h"

#include <atomic>
#include <bit>

namespace {

uint32_t* wordAt(const RtkTimeShared* record, uint32_t offset) {
  auto* base = reinterpret_cast<char*>(const_cast<RtkTimeShared*>(record));
  return reinterpret_cast<uint32_t*>(base + offset);
}

uint32_t* instanceUpWord(const RtkTimeShared* record) { return wordAt(record, RTK_TIME_SHARED_INSTANCE_UP_OFFSET); }

}  // namespace

void loaderStoreU32(uint32_t* field, uint32_t value) { std::atomic_ref<uint32_t>(*field).store(value); }

// The const_cast serves atomic_ref, which is made over a non-const word here; the load itself
// writes nothing.
uint32_t loaderLoadU32(const uint32_t* field) {
  return std::atomic_ref<uint32_t>(*const_cast<uint32_t*>(field)).load();
}

void loaderSetStepCounter(RtkTimeShared* record, int32_t steps) {
  loaderStoreU32(reinterpret_cast<uint32_t*>(&record->stepCounter), static_cast<uint32_t>(steps));
}

int32_t loaderGetStepCounter(const RtkTimeShared* record) {
  return static_cast<int32_t>(loaderLoadU32(reinterpret_cast<const uint32_t*>(&record->stepCounter)));
}

// The float travels as its bit pattern, so 1.0f is stored as the word 0x3F800000 and not converted
// to the integer 1.
void loaderSetSpeedFactor(RtkTimeShared* record, float factor) {
  loaderStoreU32(reinterpret_cast<uint32_t*>(&record->speedFactor), std::bit_cast<uint32_t>(factor));
}

float loaderGetSpeedFactor(const RtkTimeShared* record) {
  return std::bit_cast<float>(loaderLoadU32(reinterpret_cast<const uint32_t*>(&record->speedFactor)));
}

void loaderSetInstanceUp(RtkTimeShared* record, bool up) { loaderStoreU32(instanceUpWord(record), up ? 1u : 0u); }

uint32_t loaderGetInstanceUp(const RtkTimeShared* record) { return loaderLoadU32(instanceUpWord(record)); }

uint32_t loaderGetBootMode(const RtkTimeShared* record) {
  return loaderLoadU32(wordAt(record, RTK_TIME_SHARED_BOOT_MODE_OFFSET));
}

// Two loads cannot be one atomic read. If the clock passes from high 1, low 0xFFFFFFFF to high 2,
// low 0 between them, the pair would read as high 1, low 0; the second load of high sees 2 and the
// loop reads again.
uint64_t loaderReadClock(const RtkTimeShared* record) {
  for (;;) {
    uint32_t high = loaderLoadU32(&record->clockHigh);
    uint32_t low = loaderLoadU32(&record->clockLow);
    if (loaderLoadU32(&record->clockHigh) == high) return (uint64_t{high} << 32) | low;
  }
}
