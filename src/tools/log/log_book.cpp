/*
 * Takes a logbook out of a module image and walks its records in order. logBookFromImage must
 * succeed first: it checks the image and copies the control block and ring into the LogBook,
 * rebuilding a damaged control block from the ring. logBookWalk then follows the chain from the
 * oldest record and proves that it reaches the newest.
 */
#include "tools/log/log_book.h"

#include <cstring>

#include "eventlog/evlog_check.h"
#include "eventlog/evlog_image.h"
#include "startup/module/mo_image.h"

namespace {

constexpr uint16_t kModuleMagic = 0x2B97;

}  // namespace

// The book can be partly filled when LOG_DAMAGED is returned, so use it only after LOG_OK. The
// source field is left to the caller.
LogStatus logBookFromImage(std::span<const uint8_t> image, LogBook* book, std::string* why) {
  // The size test comes first because the other two read header bytes. The magic is stored high
  // byte first: 0x2B, then 0x97.
  if (image.size() < MO_HEADER_SIZE || (image[0] << 8 | image[1]) != kModuleMagic ||
      image[2] != EVLOG_MODULE_TYPE)
    return LOG_NOT_A_LOGBOOK;
  // The module functions read only what lies inside the header's total
  // length once MO_chk_image has held that length against the bytes here.
  std::vector<uint8_t> copy(image.begin(), image.end());
  if (uint16_t status = MO_chk_image(copy.data(), uint32_t(copy.size()))) {
    *why = "module image damaged or truncated (status " + std::to_string(status) + ")";
    return LOG_DAMAGED;
  }
  // Both pointers lead into the local copy, which ends with this function, so the book below takes
  // its own bytes.
  EventLogControl* control = nullptr;
  uint8_t* ring = nullptr;
  if (!evlogImageSections(copy.data(), &control, &ring)) {
    *why = "no logbook layout: control block or ring length do not match";
    return LOG_DAMAGED;
  }
  char name[EVLOG_NAME_SIZE] = {};
  if (!MO_get_name(copy.data(), MO_NAME_DISPLAY, name, sizeof name)) {
    *why = "module name unreadable";
    return LOG_DAMAGED;
  }
  book->name = name;
  std::memcpy(&book->control, control, sizeof book->control);
  book->ring.assign(ring, ring + book->control.DataSize);
  book->note.clear();
  book->records = 0;

  if (book->ring.size() < EVLOG_MIN_RING_SIZE) {
    *why = "ring of " + std::to_string(book->ring.size()) + " bytes, smaller than any logbook's";
    return LOG_DAMAGED;
  }
  EvlogRing view;
  evlogRingBind(&view, &book->control, book->ring.data(), uint32_t(book->ring.size()));
  if (evlogCheckControl(&view) == EVLOG_OK) return LOG_OK;
  // The rebuild works on a copy, so a failed one leaves the control block in the book as it was
  // read.
  EventLogControl rebuilt = book->control;
  if (!evlogCheckRing(&rebuilt, book->ring.data())) {
    *why = "control block damaged and no valid record in the ring";
    return LOG_DAMAGED;
  }
  book->control = rebuilt;
  book->note = "control block damaged; rebuilt from the records";
  // The view is bound to book->control itself, so it sees the rebuilt block without binding again.
  if (evlogCheckControl(&view) != EVLOG_OK) {
    *why = "control block damaged and not to be rebuilt from the records";
    return LOG_DAMAGED;
  }
  return LOG_OK;
}

// Starts its count afresh, so a book can be walked repeatedly. The ring view passed to visit is
// local to this call and must not be kept.
LogStatus logBookWalk(LogBook* book, const std::function<void(const EvlogRing*, uint32_t offset)>& visit,
                      std::string* why) {
  EvlogRing view;
  evlogRingBind(&view, &book->control, book->ring.data(), uint32_t(book->ring.size()));
  book->records = 0;
  const EventLogControl& c = book->control;
  // A last id of 0 marks an empty logbook, which is sound and has no records to visit.
  if (c.LastId == 0) return LOG_OK;
  // No sound ring holds more records than this; more steps would follow
  // a loop of damaged links.
  const uint32_t limit = view.size / EVLOG_MIN_RECORD + 1;
  uint32_t position = c.FirstOffset, expected = c.FirstId;
  for (uint32_t n = 0; n < limit; ++n) {
    EventLogRecord header;
    // The id must match as well as the position, so a leftover or misplaced record ends the walk.
    // With ids 5 to 7 and a bad record 6, one record is visited and the message names 6 as missing
    // and 7 as the newest.
    if (position == EVLOG_NO_RECORD || !evlogReadRecord(&view, position, &header) || header.RecordId != expected)
      break;
    visit(&view, position);
    ++book->records;
    if (header.RecordId == c.LastId) return LOG_OK;
    position = evlogNextRecord(&view, position);
    expected = evlogNextId(expected);
  }
  *why = "record chain broken: no valid record " + std::to_string(expected) + " after " +
         std::to_string(book->records) + " record(s); the newest is " + std::to_string(c.LastId);
  return LOG_DAMAGED;
}
