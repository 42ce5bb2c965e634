/*
 * Turns two semaphore states into one repair verdict. Each state is reduced to a class, the pair
 * of classes picks a base from a table, and bases 3 to 6 are final. Bases 0 to 2 go on to a second
 * table, indexed by how the counters compare.
 */
#include "nvmem/nvrepo/partsema_verdict.h"

namespace {

enum Class { MISSING = 0, OTHER = 1, CLOSED = 2 };

Class classify(const PartitionSemaState& s) {
  if (!s.exists) return MISSING;
  return s.valid && s.closed ? CLOSED : OTHER;
}

// Rows: primary class, columns: secondary class.
constexpr int kBase[3][3] = {
    {6, 3, 4},
    {3, 3, 2},
    {5, 1, 0},
};

// Rows: base 0-2; columns: counters equal (or not both valid), primary one
// ahead, any other difference.
constexpr PartitionSemaVerdict kByCounter[3][3] = {
    {PARTSEMA_CONSISTENT, PARTSEMA_REPAIR_SECONDARY_ONE, PARTSEMA_DAMAGED},
    {PARTSEMA_REPAIR_SECONDARY_ONE, PARTSEMA_REPAIR_SECONDARY_ONE, PARTSEMA_DAMAGED},
    {PARTSEMA_REPAIR_PRIMARY_ONE, PARTSEMA_REPAIR_PRIMARY_ONE, PARTSEMA_DAMAGED},
};

}  // namespace

PartitionSemaVerdict partitionSemaVerdict(const PartitionSemaState& primary, const PartitionSemaState& secondary) {
  int base = kBase[classify(primary)][classify(secondary)];
  switch (base) {
    case 3: return PARTSEMA_DAMAGED;
    case 4: return PARTSEMA_REPAIR_PRIMARY_ALL;
    case 5: return PARTSEMA_REPAIR_SECONDARY_ALL;
    case 6: return PARTSEMA_CONSISTENT;
    default: break;
  }
  // A primary behind its secondary, 7 against 8, stays in column 2 and is damaged. Both closed at
  // 8 and 7 give column 1, so the secondary is repaired. The unsigned addition lets the counter
  // wrap without signed overflow.
  int column = 2;
  if (!(primary.valid && secondary.valid) || primary.counter == secondary.counter)
    column = 0;
  else if ((uint32_t)primary.counter == (uint32_t)secondary.counter + 1u)
    column = 1;
  return kByCounter[base][column];
}
