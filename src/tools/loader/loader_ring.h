#pragma once
// The loader's side of the front-end status ring (layout in
// dd_io/ddnthw/ddnthw.h): the loader sizes the ring, takes the slots that
// ferrant has written, advancing the read index only after a slot was
// copied, and writes the restart command word. Each taken slot becomes one
// line: "mode: diagnosis|service|run", "text: ...", "log: ...",
// "version: ...", "restart: <type>" or "message <type>".
//
// The write index comes from ferrant: a reader refuses a ring whose slot
// count or indices are out of range instead of reading outside the slots.
#include <stdint.h>

#include <string>
#include <vector>

#include "kernel/rtk_time_shared.h"

inline constexpr uint32_t kLoaderRingSlotSize = RTK_TIME_SHARED_RING_SLOT_SIZE;

// Sets the slot count to `slots` (1 to RTK_TIME_SHARED_RING_MAX_SLOTS) and
// empties the ring; false for another count.
bool loaderRingSetup(RtkTimeShared* record, uint32_t slots);
// Appends one line per new slot to `lines`; false (and nothing taken) when
// the ring's indices are out of range.
bool loaderRingTake(RtkTimeShared* record, std::vector<std::string>* lines);
// The line of one slot.
std::string loaderRingLine(const uint8_t* slot);
// Prints each new slot as a line on stdout. The status loop calls it once
// per pass; the ring itself is set up when the instance is created.
void loaderRingServe(RtkTimeShared* record);
// The front end's restart request: 102, 103 or 104 into the command word;
// false for another value.
bool loaderRingRequestRestart(RtkTimeShared* record, uint32_t command);
