#pragma once
// Checksum-keeping writes into module images, one step per 508-byte block
// under the lock "NmiCritSec". Each step is first recorded in the one
// pending-write record of the system: destination, a copy of the bytes
// (at most one block, so a step never depends on the writer's buffer
// staying alive), the address of the block's table word and its new value.
// The power-fail handling completes a recorded step with
// moSafeWriteRecover. The record lives in ordinary memory; what survives a
// real power failure is the business of whoever keeps the image.
#include <stdint.h>

#ifdef __cplusplus
#include <span>

extern "C" {
#endif

// Makes the lock "NmiCritSec" once; 0, or the kernel's status.
uint16_t moSafeWriteInit(void);
// Repeats the copy and the table store of a step that was recorded but
// not completed, and clears its mark.
void moSafeWriteRecover(void);

#ifdef __cplusplus
}

// Records one step that writes `bytes` at `offset` of `image`, all inside
// one block (at most 508 bytes): the new value of `tableWord` (null for an
// image without a table) is the old one plus the sum of the whole words
// below `coveredEnd` that the step overwrites, minus their sum afterwards.
// The caller holds "NmiCritSec".
void moSafeWritePrepare(uint8_t* image, uint32_t coveredEnd, uint32_t offset, std::span<const uint8_t> bytes,
                        uint8_t* tableWord);
// Carries out the recorded step and clears the mark; the caller holds
// "NmiCritSec".
void moSafeWriteCommit();
// The identifier of "NmiCritSec", made on first use; 0 when the kernel
// cannot make it.
uint32_t moSafeWriteLock();
#endif
