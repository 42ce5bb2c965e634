/*
 * Tests and repairs the checksums of a module image held in memory. The whole-image check presents
 * the image to the checksum engine through read and write callbacks, while the single-block check
 * adds up the block itself and compares it with its table word. Both look at the magic before they
 * use other header fields, and neither takes a lock.
 */
#include <string.h>

#include "startup/module/mo_checksum.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"

namespace {

// An image in memory seen through the engine's callbacks; every transfer
// is clipped at the header's total length.
struct MemoryImage {
  uint8_t* base;
  uint32_t total;
};

// Testing the offset first keeps the subtraction from wrapping. With a total of 1000, a request
// for 508 bytes at 508 is cut to 492.
uint32_t clip(const MemoryImage* m, uint32_t offset, uint32_t length) {
  if (offset >= m->total) return 0;
  return length < m->total - offset ? length : m->total - offset;
}

int32_t memoryRead(void* user, uint32_t offset, uint32_t length, void* buffer) {
  const auto* m = static_cast<const MemoryImage*>(user);
  const uint32_t n = clip(m, offset, length);
  memcpy(buffer, m->base + offset, n);
  return (int32_t)n;
}

int32_t memoryWrite(void* user, uint32_t offset, uint32_t length, const void* buffer) {
  auto* m = static_cast<MemoryImage*>(user);
  const uint32_t n = clip(m, offset, length);
  memcpy(m->base + offset, buffer, n);
  return (int32_t)n;
}

}  // namespace

uint16_t MO_chk_checksum(void* image, uint8_t fix, uint8_t* ok) {
  uint8_t result = 0;
  uint16_t status = 0;
  auto* p = static_cast<uint8_t*>(image);
  if (!p || moGetWord(p) != MO_MAGIC) {
    status = fix ? 0 : MO_E_IMAGE;
  } else {
    MemoryImage memory{p, moGetLong(p + 14)};
    result = VlmFileWalk(&memory, memoryRead);
    // Without a repair the header is tested alone to tell the cases apart: a bad block under a
    // right header leaves status 0 and ok 0.
    if (!result) {
      if (fix)
        moCsFixAll(&memory, memoryRead, memoryWrite);
      else if (!moCsVerifyHeader(&memory, memoryRead))
        status = MO_E_IMAGE;
    }
  }
  if (ok) *ok = result;
  return status;
}

uint16_t MO_chk_block(void* image, uint32_t block, uint8_t fix, uint8_t* ok) {
  if (!image || moGetWord(static_cast<const uint8_t*>(image)) != MO_MAGIC) return MO_E_IMAGE;
  auto* p = static_cast<uint8_t*>(image);
  if (p[23] & MO_OPT_NO_BLOCK_TABLE) {
    if (ok) *ok = 1;
    return 0;
  }
  MoImageLayout layout;
  if (uint16_t status = moImgLayout(image, &layout); status == MO_E_IMAGE) return status;
  // The layout's own offset-table test does not matter here: a block is
  // checked as long as it has a table word inside the image.
  if (block >= layout.blockCount || (uint64_t)block * MO_BLOCK_SIZE >= layout.total) return MO_E_BLOCK;
  const uint32_t from = block * MO_BLOCK_SIZE;
  const uint32_t end = layout.tableStart & ~3u;
  // In an image of 514 bytes the table starts at 506, so block 1 at 508 adds up nothing and needs
  // a table word of 0.
  const uint32_t to = from + MO_BLOCK_SIZE < end ? from + MO_BLOCK_SIZE : end;
  uint32_t sum = 0;
  for (uint32_t at = from; at < to; at += 4) sum += moGetLong(p + at);
  uint8_t* word = p + layout.tableStart + 4 * block;
  // The sum wraps modulo 2^32: a block sum of 0x10 needs the table word 0xFFFFFFF0.
  const bool right = sum + moGetLong(word) == 0;
  if (!right && fix) moPutLong(word, 0u - sum);
  if (ok) *ok = right;
  return 0;
}
