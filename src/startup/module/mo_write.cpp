/*
 * Writes into a section of an image in memory and keeps the block checksums in step. The range is
 * checked in full before the first byte changes, then the write is cut at block borders and each
 * part goes through prepare and commit under the lock.
 */
#include <span>

#include "kernel/rtk_lock.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"
#include "startup/module/mo_safe_write.h"

uint16_t MO_write(void* image, uint8_t section, uint32_t offset, uint32_t length, const void* source) {
  MoImageLayout layout;
  if (uint16_t status = moImgLayout(image, &layout)) return status;
  uint32_t start, end;
  if (uint16_t status = moImgSection(layout, section, &start, &end)) return status;
  const uint64_t from = (uint64_t)start + offset;
  // An empty section has no writable point, so even a write of length 0 is refused there.
  if (from >= layout.total || from >= end) return MO_E_OFFSET;
  if (from + length > end || (length && !source)) return MO_E_END;
  if (length == 0) return 0;
  const RtkIdent lock = moSafeWriteLock();
  if (!lock) return RTK_E_NO_RESOURCE;

  auto* base = static_cast<uint8_t*>(image);
  const bool hasTable = !(base[23] & MO_OPT_NO_BLOCK_TABLE);
  const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(source), length);
  uint32_t at = (uint32_t)from;
  const uint32_t stop = at + length;
  while (at < stop) {
    const uint32_t block = at / MO_BLOCK_SIZE;
    const uint32_t blockEnd = (block + 1) * MO_BLOCK_SIZE;
    // A write of 20 bytes at 500 becomes 500 to 508 and 508 to 520, as each part may change only
    // one table word.
    const uint32_t partEnd = stop < blockEnd ? stop : blockEnd;
    uint8_t* tableWord = hasTable ? base + layout.tableStart + 4 * block : nullptr;
    // The lock is held per part, so another writer can get in between two parts of a long write.
    RtkEnterCriticalSection(lock);
    moSafeWritePrepare(base, layout.tableStart, at, bytes.subspan(at - (uint32_t)from, partEnd - at), tableWord);
    moSafeWriteCommit();
    RtkLeaveCriticalSection(lock);
    at = partEnd;
  }
  return 0;
}
