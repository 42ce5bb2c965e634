#pragma once
// Construction and teardown of the NV file storage: the partition devices
// "RPSHD" (primary) and "RPSHDS" (secondary) with their file abstractions,
// the start-up check and repair of the partitions, and a double repository
// for every device of the driver "DdNvFile" named under "DEVICES".
//
// Host layout, relative to the instance's base directory:
//   RPSHD/, RPSHDS/                    the partition devices' base directories
//   RPSHD/logfile.txt, RPSHDS/...      the partition semaphores
//   RPSHD/<device>/<item>              one data item of an NV device
//
// Construction and teardown run in one task at a time (the boot, or the
// task that saves the application); the device list has its own lock.
#include "nvmem/nvrepo/partsema_verdict.h"

bool nvFileStorageCreate(void);
// Attaches repositories to "DdNvFile" devices that appeared since.
bool nvFileStorageCreateDevices(void);
bool nvFileStorageDestroy(void);
// The verdict of the last construction's semaphore evaluation.
PartitionSemaVerdict nvFileStorageLastVerdict(void);
