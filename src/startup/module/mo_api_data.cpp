// Reading and writing module data through handles.
#include <string.h>

#include <span>

#include "kernel/base/kodsv.h"
#include "kernel/konot.h"
#include "kernel/rtk_lock.h"
#include "startup/module/mo_checksum.h"
#include "startup/module/mo_handle_int.h"
#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"
#include "startup/module/mo_safe_write.h"

namespace {

constexpr uint32_t kMTimeOffset = 7;  // in section 0

// Adds up whole 4-byte words modulo 2^32; one to three bytes left at the end don't count, just as
// in the block sums of the checksum engine.
uint32_t wordSum(const uint8_t* bytes, uint32_t length) {
  uint32_t sum = 0;
  for (uint32_t i = 0; i + 4 <= length; i += 4) sum += moGetLong(bytes + i);
  return sum;
}

// One block's part of an image in memory, as one power-fail-safe step.
bool writeInMemory(uint8_t* image, uint32_t tableStart, bool hasTable, uint32_t at,
                   std::span<const uint8_t> part) {
  const RtkIdent lock = moSafeWriteLock();
  if (!lock) return false;
  // Address of the table word that covers this block, or null for an image without a table. With
  // 508-byte blocks, offset 1100 lies in block 2, whose word is 8 bytes into the table.
  uint8_t* tableWord = hasTable ? image + tableStart + 4 * (at / MO_BLOCK_SIZE) : nullptr;
  // The commit takes no arguments and acts on what the prepare left behind, so both must run under
  // one hold of the lock.
  RtkEnterCriticalSection(lock);
  moSafeWritePrepare(image, tableStart, at, part, tableWord);
  moSafeWriteCommit();
  RtkLeaveCriticalSection(lock);
  return true;
}

// One block's part of an image held only in NV: the part, then the header
// checksum and the block's table word recomputed from what the block holds.
bool writeInNv(VlmEntry* e, uint32_t tableStart, bool hasTable, uint32_t at, std::span<const uint8_t> part) {
  const uint32_t block = at / MO_BLOCK_SIZE;
  const uint32_t start = block * MO_BLOCK_SIZE;
  // The last block ends where the table starts and may be shorter than the others.
  const uint32_t end = start + MO_BLOCK_SIZE < tableStart ? start + MO_BLOCK_SIZE : tableStart;
  uint8_t bytes[MO_BLOCK_SIZE];
  if (!VlmBeginNvWrite(e)) return false;
  // The part is written first and the whole block read back, so the sums below cover the new bytes
  // together with their unchanged neighbours.
  bool ok = VlmWriteImage(e, part.data(), at, static_cast<uint32_t>(part.size())) == static_cast<int32_t>(part.size()) &&
            VlmReadImage(e, bytes, start, end - start) == static_cast<int32_t>(end - start);
  // Only a part that starts inside the header can change the header checksum. Such a part lies in
  // block 0, so the bytes buffer then starts with the header itself.
  if (ok && at < MO_HEADER_SIZE) {
    uint8_t sum[2];
    const uint16_t word = MO_hdr_checksum(bytes);
    sum[0] = static_cast<uint8_t>(word >> 8);
    sum[1] = static_cast<uint8_t>(word);
    // The new checksum goes into the local copy as well, because the block sum taken next includes
    // these two bytes.
    memcpy(bytes + 30, sum, 2);
    ok = VlmWriteImage(e, sum, 30, 2) == 2;
  }
  if (ok && hasTable) {
    uint8_t table[4];
    // The table word is the negated sum, so that block and word add up to 0, which is what the
    // checksum engine tests.
    moPutLong(table, 0u - wordSum(bytes, end - start));
    ok = VlmWriteImage(e, table, tableStart + 4 * block, 4) == 4;
  }
  // The write is ended even after a failed step, so each successful begin has its end.
  return VlmEndNvWrite(e) && ok;
}

}  // namespace

extern "C" {

int32_t moOffset(MoHandle* handle, uint32_t section, uint32_t offset, uint32_t* length) {
  MoRef ref(handle);
  if (!ref) {
    if (length) *length = 0;
    return -1;
  }
  return VlmGetSectionOffset(handle->entry, section, offset, length);
}

int32_t moReadS(MoHandle* handle, void* buffer, uint32_t offset, uint32_t length) {
  return moReadSEx(handle, buffer, offset, length, 0);
}

int32_t moReadSEx(MoHandle* handle, void* buffer, uint32_t offset, uint32_t length, uint32_t mode) {
  MoRef ref(handle);
  if (!ref) return -1;
  // Any mode other than 1 or 2 is read as 0.
  return VlmReadSection(handle->entry, buffer, offset, length, mode == 1 || mode == 2 ? mode : 0);
}

// Splits the write at block edges, so that each step touches one block and its table word. With
// 508-byte blocks, 20 bytes at offset 500 become 8 bytes in block 0 and 12 in block 1. A handle
// that can't be referenced gives 0, other failures -1; blocks finished before a failure stay
// written.
int32_t moWriteS(MoHandle* handle, const void* data, uint32_t offset, uint32_t length) {
  MoRef ref(handle);
  if (!ref) return 0;
  VlmEntry* e = handle->entry;
  uint8_t head[MO_HEADER_SIZE];
  if (!data || VlmReadImage(e, head, 0, sizeof head) != sizeof head || moGetWord(head) != MO_MAGIC) return -1;
  const uint32_t total = moGetLong(head + 14);
  const bool hasTable = !(head[23] & MO_OPT_NO_BLOCK_TABLE);
  if (total < MO_HEADER_SIZE || total > e->size) return -1;
  const uint32_t tableStart = hasTable ? total - 4 * moBlockCount(total) : total;
  // The block table itself can't be written through here. The 64-bit sum catches an offset plus
  // length that would wrap, which the 32-bit sums in the loop below depend on.
  if (static_cast<uint64_t>(offset) + length > tableStart) return -1;
  const std::span<const uint8_t> bytes(static_cast<const uint8_t*>(data), length);
  for (uint32_t at = offset; at < offset + length;) {
    const uint32_t blockEnd = (at / MO_BLOCK_SIZE + 1) * MO_BLOCK_SIZE;
    const uint32_t partEnd = offset + length < blockEnd ? offset + length : blockEnd;
    const auto part = bytes.subspan(at - offset, partEnd - at);
    const bool ok = e->image ? writeInMemory(e->image, tableStart, hasTable, at, part)
                             : writeInNv(e, tableStart, hasTable, at, part);
    if (!ok) return -1;
    at = partEnd;
  }
  return static_cast<int32_t>(length);
}

// Patches the packed time into section 0 through moWriteS, which keeps the checksums in step. A
// null time means the current clock.
bool moSetMTime(MoHandle* handle, const RtkRtcTime* time) {
  MoRef ref(handle, true);
  if (!ref) return false;
  RtkRtcTime now;
  if (!time) {
    if (RtkGetRealTimeClock(&now) != 0) return false;
    time = &now;
  }
  const int32_t at = VlmGetSectionOffset(handle->entry, 0, kMTimeOffset, nullptr);
  uint32_t length = 0;
  VlmGetSectionOffset(handle->entry, 0, 0, &length);
  // Section 0 must be long enough to hold the whole packed time, or the write would run past its
  // end.
  if (at < 0 || length < kMTimeOffset + DSV_PACKED_SIZE) return false;
  uint8_t packed[DSV_PACKED_SIZE];
  DSV_rtk2pack(time, packed);
  if (moWriteS(handle, packed, static_cast<uint32_t>(at), sizeof packed) != sizeof packed) return false;
  // Done before the notice is sent, so that a receiver looking at the entry finds the old header
  // data already invalidated.
  VlmEntryInvalidateHeader(handle->entry);
  konotInfo info;
  konotInfoInit(&info, KONOT_MOOBJ_CHANGED);
  konotInfoSetMoHandle(&info, handle);
  konotSend(&info);
  return true;
}

void* moLoadImage(MoHandle* handle) {
  MoRef ref(handle);
  if (!ref) return nullptr;
  void* image = VlmGetImageFromNv(handle->entry);
  uint8_t ok = 0;
  // The image is handed out only after its checksums pass; otherwise the one just obtained is
  // released again.
  if (!image || MO_chk_checksum(image, 0, &ok) != 0 || !ok) {
    if (image) VlmReleaseImage(handle->entry);
    return nullptr;
  }
  // The image may be listed under another entry. The handle then moves to that entry, so a later
  // moUnloadImage releases the one that holds the image.
  if (VlmEntry* holder = VlmListFindByImage(image)) handle->entry = holder;
  return image;
}

bool moUnloadImage(MoHandle* handle) {
  MoRef ref(handle);
  return ref && VlmReleaseImage(handle->entry);
}

bool moFlushAsync(MoHandle* handle) {
  MoRef ref(handle);
  if (!ref) return false;
  VlmEntry* e = handle->entry;
  // A DRAM module has nothing to flush and counts as done. Others need both an NV block and an
  // image in memory.
  return e->memType == VLM_MEM_DRAM || (e->nvBlock && e->image && NvFlushAsync(e->image) == 0);
}

bool moFlushSync(MoHandle* handle) {
  MoRef ref(handle);
  if (!ref) return false;
  VlmEntry* e = handle->entry;
  return e->memType == VLM_MEM_DRAM || (e->nvBlock && e->image && NvFlushSync(e->image) == 0);
}

}  // extern "C"
