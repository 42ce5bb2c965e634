#pragma once
// The two partition semaphores and the four steps that bracket every change
// set of every double repository:
//
//   moment                        primary "logfile.txt"   secondary
//   before                        C, N                    C, N
//   after AcquirePrimary          O, N+1                  C, N
//   after ReleasePrimary          C, N+1                  C, N
//   after AcquireSecondary        C, N+1                  O, N+1
//   after ReleaseSecondary        C, N+1                  C, N+1
//
// The lock "DoubleRepoPartitionSema" is held from AcquirePrimary until the
// change set ends: ReleaseSecondary, or a ReleasePrimary that ends it early
// because the primary pass failed. A side whose pass failed keeps its
// semaphore open, on the file and in memory; every later change set is then
// refused until the next start repairs that side.
//
// Records and lock exist once per process, from partitionSemaCreate (in the
// construction of the NV file storage) to partitionSemaDestroy.
#include <stdint.h>

#include "nvmem/nvfile/fa_filowio.h"
#include "nvmem/nvrepo/partsema_verdict.h"

struct PartitionSema {
  FA_FILOWIO* fa;
  FaDirListing* root;
  PartitionSemaState state;
};

enum { PARTSEMA_PRIMARY = 0, PARTSEMA_SECONDARY = 1 };

// Opens both root listings, reads both semaphores, creates the lock. Fails
// when the lock exists already.
bool partitionSemaCreate(FA_FILOWIO* primary, FA_FILOWIO* secondary);
bool partitionSemaDestroy(void);
PartitionSemaVerdict partitionSemaEvaluate(void);
// Both counters to 0, both files written closed (created when missing).
bool partitionSemaReset(void);

bool AcquirePrimary(void);
bool ReleasePrimary(bool passSucceeded);
bool AcquireSecondary(void);
bool ReleaseSecondary(bool passSucceeded);

// The record of one side (PARTSEMA_PRIMARY, PARTSEMA_SECONDARY), null for
// any other index.
PartitionSema* partitionSemaRecord(int side);
// Re-reads one semaphore file into its record.
void partitionSemaRead(PartitionSema* sema);
// Advances the record (open: counter + 1) and writes it; see the steps.
bool partitionSemaWrite(PartitionSema* sema, bool open, bool mayCreate);

// Outside changes of one semaphore, queued by test and service modules and
// run at the next start; each acts only on an existing, valid, closed file.
void partitionSemaIncrementChangeset(PartitionSema* sema);
void partitionSemaInvalidate(PartitionSema* sema);
void partitionSemaRemove(PartitionSema* sema);
void partitionSemaSetOpen(PartitionSema* sema);
