// The legacy writers: KoLog writes and the ER family's entries.
#include <string>

#include "eventlog/evlog_ports.h"
#include "eventlog/kolog.h"
#include "eventlog/kolog_int.h"

namespace {

// Option bit 8 makes evlogWrite store a legacy record, so each writer below sets it.
constexpr uint32_t kLegacy = 0x100;
// The marks in kByType all contain this bit too, so a type outside that table still carries it.
constexpr uint32_t kMarksGiven = 0x80000000u;

// A null `time` goes on as null seconds and nanoseconds. A time that kologSecondsOfRtc cannot
// convert is refused before anything is written.
uint16_t writeContext(EventLogHandle handleOrIndex, uint32_t legacyType, uint32_t code, const char* taskName,
                      const RtkRtcTime* time, const void* binary, uint32_t binaryLength, const char* text) {
  uint32_t seconds = 0, nanoseconds = 0;
  if (time && !kologSecondsOfRtc(time, &seconds, &nanoseconds)) return EVLOG_ERR_BAD_ARGUMENT;
  return evlogWrite(handleOrIndex, kologSeverity(legacyType), code, kLegacy, taskName, time ? &seconds : nullptr,
                    time ? &nanoseconds : nullptr, binary, binaryLength, text, 0, 0, EVLOG_KIND_NONE, nullptr);
}

}  // namespace

// Joins tag and text into one line and sends `info` along as four bytes of binary data, to index
// 0. The status of evlogWrite is dropped because the hook has no result.
void evlogErWrite(uint32_t errorNumber, uint32_t info, uint32_t type, uint32_t tag, const char* text) {
  static const struct { uint32_t severity, marks; } kByType[] = {
      {3, 0xC0000000u}, {3, 0x80000000u}, {2, 0x80000000u}, {1, 0xA0000000u}};
  // Type 0 gives severity 3 with marks 0xC0000000; type 7 lies past the table and gives severity 1
  // with 0x80000000.
  const uint32_t severity = type < 4 ? kByType[type].severity : 1;
  const uint32_t marks = type < 4 ? kByType[type].marks : kMarksGiven;
  std::string line;
  // The tag's bytes become characters, highest first: 0x41424344 with the text "disk" gives
  // "ABCD:disk". With neither tag nor text the line is empty, not null.
  if (tag)
    for (int shift = 24; shift >= 0; shift -= 8) line += static_cast<char>(tag >> shift);
  if (tag && text) line += ':';
  if (text) line += text;
  evlogWrite(0, severity, errorNumber, kLegacy | marks, nullptr, nullptr, nullptr, &info, 4, line.c_str(), 0, 0,
             EVLOG_KIND_NONE, nullptr);
}

extern "C" {

uint16_t KoLogWrite(EventLogHandle handleOrIndex, uint32_t legacyType, uint32_t code, const void* binary,
                    uint32_t binaryLength, const char* text) {
  return evlogWrite(handleOrIndex, kologSeverity(legacyType), code, kLegacy, nullptr, nullptr, nullptr, binary,
                    binaryLength, text, 0, 0, EVLOG_KIND_NONE, nullptr);
}

uint16_t KoLogWriteContext(EventLogHandle handleOrIndex, uint32_t legacyType, uint32_t code, const char* taskName,
                           const RtkRtcTime* time, const void* binary, uint32_t binaryLength, const char* text) {
  return writeContext(handleOrIndex, legacyType, code, taskName, time, binary, binaryLength, text);
}

uint16_t KoLogWriteExtContext(EventLogHandle handleOrIndex, uint32_t legacyType, uint32_t code,
                              const char* taskName, const RtkRtcTime* time, const void* binary,
                              uint32_t binaryLength, const char* text) {
  // The logbook the write lands in decides: a missing predefined logbook
  // above 1 writes to the system logbook, so that one's protection counts.
  EventLogHandle target = handleOrIndex;
  if (target > 1 && target < EVLOG_PREDEFINED_COUNT && !kologHandle(target)) target = 0;
  // With no logbook behind the target there is no protection to check, and evlogWrite decides what
  // becomes of the record.
  if (kologHandle(target)) {
    if (uint16_t refused = kologCheck(target, KOLOG_ATTR_PROTECT)) return refused;
  }
  // The caller's own value is passed on, since `target` serves only the protection check.
  return writeContext(handleOrIndex, legacyType, code, taskName, time, binary, binaryLength, text);
}

uint16_t ER_write_typed(uint32_t legacyType, uint32_t errorNumber, const void* binary, uint32_t binaryLength,
                        const char* text) {
  // Both ends of the range count: 35600 and 35799 go to index 4, 35800 goes to index 0.
  const EventLogHandle target = errorNumber >= 35600 && errorNumber <= 35799 ? 4 : 0;
  return evlogWrite(target, kologSeverity(legacyType), errorNumber, kLegacy, nullptr, nullptr, nullptr, binary,
                    binaryLength, text, 0, 0, EVLOG_KIND_NONE, nullptr);
}

uint16_t ER_write_options(uint32_t legacyType, uint32_t errorNumber, uint32_t options, const void* binary,
                          uint32_t binaryLength, const char* text) {
  return evlogWrite(0, kologSeverity(legacyType), errorNumber, options | kLegacy | kMarksGiven, nullptr, nullptr,
                    nullptr, binary, binaryLength, text, 0, 0, EVLOG_KIND_NONE, nullptr);
}

// Unlike ER_write_options this does not add kMarksGiven; the bit is set only when the caller's
// `options` holds it.
uint16_t ER_write_data(uint32_t legacyType, uint32_t errorNumber, uint32_t options, const void* binary,
                       uint32_t binaryLength, uint32_t kind) {
  return evlogWrite(0, kologSeverity(legacyType), errorNumber, options | kLegacy, nullptr, nullptr, nullptr, binary,
                    binaryLength, nullptr, 0, 0, kind, nullptr);
}

}  // extern "C"
