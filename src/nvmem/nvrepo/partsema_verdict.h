#pragma once
// The start-up verdict over the two partition semaphores: which partition
// holds the consistent data and how much the other may differ.
//
//   verdict  meaning                                        repair
//   0        damaged beyond repair                          none, storage not created
//   1        one item on the primary was being written      primary from secondary, <= 1 difference
//   2        primary inconsistent (its semaphore missing)   primary from secondary, any number
//   3        one item on the secondary was being written    secondary from primary, <= 1 difference
//   4        secondary inconsistent (semaphore missing)     secondary from primary, any number
//   5        consistent                                     none
#include <stdint.h>

enum PartitionSemaVerdict {
  PARTSEMA_DAMAGED = 0,
  PARTSEMA_REPAIR_PRIMARY_ONE = 1,
  PARTSEMA_REPAIR_PRIMARY_ALL = 2,
  PARTSEMA_REPAIR_SECONDARY_ONE = 3,
  PARTSEMA_REPAIR_SECONDARY_ALL = 4,
  PARTSEMA_CONSISTENT = 5,
};

// One semaphore as last read: exists (the file opened), valid (16 bytes with
// a matching hash), closed (letter 'C'), and its counter.
struct PartitionSemaState {
  uint8_t exists;
  uint8_t valid;
  uint8_t closed;
  int32_t counter;
};

PartitionSemaVerdict partitionSemaVerdict(const PartitionSemaState& primary, const PartitionSemaState& secondary);
