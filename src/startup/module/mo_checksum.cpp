/*
 * Checks a module image against its header checksum and its table of block sums, and repairs both
 * when given a write callback. One engine serves the verify and fix functions and reaches the
 * image only through the caller's callbacks. It settles the header first, then compares each
 * block's sum with its table word. Two small buffering classes keep the reads in pieces, and
 * changed table words reach the image only when their piece is flushed.
 */
#include "startup/module/mo_checksum.h"

#include "startup/module/mo_image.h"
#include "startup/module/mo_image_layout.h"

namespace {

constexpr uint32_t kDataPiece = 4096;
constexpr uint32_t kTablePiece = 512;

// Adds the fifteen 16-bit words in bytes 0 to 29, modulo 2^16. The checksum word at byte 30 is
// left out.
uint16_t headerSum(const uint8_t* header) {
  uint16_t sum = 0;
  for (int i = 0; i < 30; i += 2) sum = (uint16_t)(sum + moGetWord(header + i));
  return sum;
}

// The table words of one run, held one 512-byte piece at a time; a piece
// that was changed is written back before the next one is read.
class TableCursor {
 public:
  TableCursor(void* user, MoCsReadFn read, MoCsWriteFn write, uint32_t start, uint32_t count)
      : user_(user), read_(read), write_(write), start_(start), count_(count) {}

  bool get(uint32_t word, uint32_t* value) {
    if (!load(word)) return false;
    *value = moGetLong(piece_ + 4 * (word - first_));
    return true;
  }
  // Changes only the piece in memory; the caller must end with flush() or the last changes are
  // lost.
  bool set(uint32_t word, uint32_t value) {
    if (!load(word)) return false;
    moPutLong(piece_ + 4 * (word - first_), value);
    dirty_ = true;
    return true;
  }
  bool flush() {
    if (!dirty_) return true;
    dirty_ = false;
    const uint32_t bytes = 4 * pieceWords_;
    return write_(user_, start_ + 4 * first_, bytes, piece_) == (int32_t)bytes;
  }

 private:
  bool load(uint32_t word) {
    if (pieceWords_ && word >= first_ && word < first_ + pieceWords_) return true;
    // Must come before first_ moves, because flush() uses it to find where the old piece belongs.
    if (!flush()) return false;
    // Pieces start at multiples of 128 words. In a table of 200 words, word 130 loads the piece
    // from word 128, which holds the remaining 72.
    first_ = word - word % (kTablePiece / 4);
    pieceWords_ = count_ - first_ < kTablePiece / 4 ? count_ - first_ : kTablePiece / 4;
    const uint32_t bytes = 4 * pieceWords_;
    return read_(user_, start_ + 4 * first_, bytes, piece_) == (int32_t)bytes;
  }

  void* user_;
  MoCsReadFn read_;
  MoCsWriteFn write_;
  uint32_t start_, count_;
  uint32_t first_ = 0, pieceWords_ = 0;
  bool dirty_ = false;
  uint8_t piece_[kTablePiece];
};

// Sums of the whole words of each 508-byte block below T, fed from the
// image in 4096-byte pieces; words never straddle a piece since both are
// multiples of 4.
class BlockSums {
 public:
  // Rounding down to a multiple of 4 leaves trailing bytes out of the sums: a table start of 1001
  // ends them at 1000.
  BlockSums(void* user, MoCsReadFn read, uint32_t tableStart) : user_(user), read_(read), end_(tableStart & ~3u) {}

  bool sum(uint32_t block, uint32_t* value) {
    uint32_t sum = 0;
    const uint64_t from = (uint64_t)block * MO_BLOCK_SIZE;
    const uint64_t to = from + MO_BLOCK_SIZE < end_ ? from + MO_BLOCK_SIZE : end_;
    for (uint64_t at = from; at < to; at += 4) {
      // A block may span two pieces, so the check is made for each word. Block 8 runs from 4064 to
      // 4571 and needs the second piece from 4096 on.
      if ((at < pieceAt_ || at >= pieceAt_ + pieceLength_) && !load((uint32_t)at)) return false;
      sum += moGetLong(piece_ + (at - pieceAt_));
    }
    *value = sum;
    return true;
  }

 private:
  bool load(uint32_t at) {
    pieceAt_ = at - at % kDataPiece;
    pieceLength_ = end_ - pieceAt_ < kDataPiece ? end_ - pieceAt_ : kDataPiece;
    return read_(user_, pieceAt_, pieceLength_, piece_) == (int32_t)pieceLength_;
  }

  void* user_;
  MoCsReadFn read_;
  uint32_t end_;
  uint32_t pieceAt_ = 0, pieceLength_ = 0;
  uint8_t piece_[kDataPiece];
};

uint8_t runEngine(void* user, MoCsReadFn read, MoCsWriteFn write, bool headerOnly) {
  if (!read) return 0;
  uint8_t header[MO_HEADER_SIZE];
  if (read(user, 0, MO_HEADER_SIZE, header) != MO_HEADER_SIZE || moGetWord(header) != MO_MAGIC) return 0;
  const uint16_t sum = headerSum(header);
  // Header words and stored checksum must add up to 0 modulo 2^16: a sum of 0x1234 needs the
  // checksum 0xEDCC. A repair has to be written before the block sums are taken, since block 0
  // includes these bytes.
  if ((uint16_t)(sum + moGetWord(header + 30)) != 0) {
    if (!write) return 0;
    const uint16_t word = (uint16_t)-sum;
    header[30] = (uint8_t)(word >> 8);
    header[31] = (uint8_t)word;
    if (write(user, 0, MO_HEADER_SIZE, header) != MO_HEADER_SIZE) return 0;
  }
  if (headerOnly || (header[23] & MO_OPT_NO_BLOCK_TABLE)) return 1;

  const uint32_t total = moGetLong(header + 14);
  // A total below the header size can't describe an image, and the block arithmetic must not start
  // from it.
  if (total < MO_HEADER_SIZE) return 0;
  const uint32_t blocks = moBlockCount(total);
  const uint32_t tableStart = total - 4 * blocks;
  BlockSums sums(user, read, tableStart);
  TableCursor table(user, read, write, tableStart, blocks);
  for (uint32_t i = 0; i < blocks; ++i) {
    uint32_t blockSum, word;
    if (!sums.sum(i, &blockSum) || !table.get(i, &word)) return 0;
    // A block matches when its sum and table word cancel out: a sum of 5 goes with 0xFFFFFFFB.
    if (blockSum + word == 0) continue;
    // When only checking, the first mismatch decides the result.
    if (!write) return 0;
    if (!table.set(i, 0u - blockSum)) return 0;
  }
  // Earlier pieces were written back as the cursor moved on; the last one is written here, and a
  // failure there fails the whole run.
  return table.flush() ? 1 : 0;
}

}  // namespace

uint8_t moCsVerifyHeader(void* user, MoCsReadFn read) { return runEngine(user, read, nullptr, true); }
uint8_t VlmFileWalk(void* user, MoCsReadFn read) { return runEngine(user, read, nullptr, false); }

uint8_t moCsFixHeader(void* user, MoCsReadFn read, MoCsWriteFn write) {
  // Without this test a null write callback would turn the repair into a mere check that could
  // still answer 1.
  return write ? runEngine(user, read, write, true) : 0;
}

uint8_t moCsFixAll(void* user, MoCsReadFn read, MoCsWriteFn write) {
  return write ? runEngine(user, read, write, false) : 0;
}

// Gives the value the engine would store at byte 30, for callers that hold the header in memory;
// null gives 0.
uint16_t MO_hdr_checksum(const void* header) {
  return header ? (uint16_t)-headerSum(static_cast<const uint8_t*>(header)) : 0;
}
