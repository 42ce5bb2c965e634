#pragma once
// Header and block checksums of module images (layout in mo_image.h).
//
// The engine reads and writes an image only through the caller's
// callbacks, so the same code checks images in memory and in module files:
// data in pieces of 4096 bytes and the block table in pieces of 512, on
// the stack (about 4.6 KiB). No state, no lock; a caller that repairs an
// image other tasks may read holds its own lock.
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Both answer the number of bytes done, or a negative value.
typedef int32_t (*MoCsReadFn)(void* user, uint32_t offset, uint32_t length, void* buffer);
typedef int32_t (*MoCsWriteFn)(void* user, uint32_t offset, uint32_t length, const void* buffer);

// 1 when right (or repaired), 0 when wrong or unreadable.
uint8_t moCsVerifyHeader(void* user, MoCsReadFn read);
uint8_t VlmFileWalk(void* user, MoCsReadFn read);
uint8_t moCsFixHeader(void* user, MoCsReadFn read, MoCsWriteFn write);
uint8_t moCsFixAll(void* user, MoCsReadFn read, MoCsWriteFn write);

// The word that belongs at offset 30 of a 32-byte header.
uint16_t MO_hdr_checksum(const void* header);

// ok = 1 when the header and every block checksum are right. With `fix`
// both are rewritten when they are not (ok stays 0). MO_E_IMAGE when the
// magic or the header checksum is wrong and nothing was repaired, else 0.
uint16_t MO_chk_checksum(void* image, uint8_t fix, uint8_t* ok);
// One block against its table word; ok = 1 also for an image without a
// table. MO_E_IMAGE for a wrong magic, MO_E_BLOCK for a block without a
// table word or starting at or past the image end.
uint16_t MO_chk_block(void* image, uint32_t block, uint8_t fix, uint8_t* ok);

#ifdef __cplusplus
}
#endif
