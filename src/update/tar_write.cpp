// Writing tar archives: blocks gathered into whole buffers, v7 headers,
// long names behind "././@LongLink" entries.
#include <cstdio>
#include <cstring>
#include <ctime>

#include "update/tar_header.h"
#include "update/tar_state.h"

namespace {

// Gathers headers and file data into a buffer of n blocks and sends it out when it is full. After
// each successful step used is below blocks, which gives the next block its place. Adding an entry
// puts its header first, through writeHeader, and a file's data follows by way of piece.
// tarWriterClose comes last: it adds the end marker and fills up the last buffer, so a complete
// archive is a multiple of the buffer size.
constexpr unsigned kModeDirectory = 040200;
constexpr unsigned kModeFile = 0100000;
// Eleven octal digits hold the size field.
constexpr uint64_t kSizeLimit = uint64_t{1} << 33;

// The stream may take fewer bytes than offered, so the rest is offered again. A count of 0 fails,
// since repeating it could go on forever.
bool writeAll(TarStream* t, unsigned char* data, uint32_t length) {
  while (length) {
    int32_t n = t->ops.transfer(t->stream, data, length);
    if (n <= 0) return false;
    data += n;
    length -= static_cast<uint32_t>(n);
  }
  return true;
}

bool flushIfFull(TarStream* t) {
  if (t->used < t->blocks) return true;
  t->used = 0;
  return writeAll(t, t->buffer, t->blocks * kTarBlock);
}

bool putBlocks(TarStream* t, unsigned char* data, uint32_t count) {
  while (count) {
    // Whole buffers skip the copy when nothing is waiting ahead of them: with n = 20, 45 blocks go
    // out as two direct writes of 20, and 5 stay in the buffer.
    if (t->used == 0 && count >= t->blocks) {
      if (!writeAll(t, data, t->blocks * kTarBlock)) return false;
      data += t->blocks * kTarBlock;
      count -= t->blocks;
      continue;
    }
    uint32_t take = t->blocks - t->used < count ? t->blocks - t->used : count;
    std::memcpy(t->buffer + t->used * kTarBlock, data, take * kTarBlock);
    t->used += take;
    data += take * kTarBlock;
    count -= take;
    if (!flushIfFull(t)) return false;
  }
  return true;
}

bool putZeroBlocks(TarStream* t, uint64_t count) {
  for (; count; --count) {
    std::memset(t->buffer + t->used * kTarBlock, 0, kTarBlock);
    ++t->used;
    if (!flushIfFull(t)) return false;
  }
  return true;
}

void fillHeader(unsigned char* block, const char* name, size_t length, unsigned mode, uint64_t size, time_t now,
                char type) {
  std::memset(block, 0, kTarBlock);
  std::memcpy(block, name, length);
  char* b = reinterpret_cast<char*>(block);
  // Each field is written with its terminator; a terminator that falls
  // into the next field is overwritten by that field.
  std::snprintf(b + 100, 8, "%6o ", mode);
  std::snprintf(b + 108, 8, "%6o ", 0u);
  std::snprintf(b + 116, 8, "%6o ", 0u);
  std::snprintf(b + 124, 13, "%11llo ", static_cast<unsigned long long>(size));
  std::snprintf(b + 136, 13, "%11llo ", static_cast<unsigned long long>(now));
  b[156] = type;
  // Comes after all other fields because it sums them. Its own bytes count as blanks, so leftovers
  // of a long name in this field do not matter.
  std::snprintf(b + 148, 7, "%6o", tarHeaderChecksum(block));
  // snprintf has put its NUL at byte 154; this blank completes the field's eight bytes.
  b[155] = ' ';
}

bool writeHeader(TarStream* t, const char* name, bool directory, uint64_t size) {
  size_t length = std::strlen(name) + (directory ? 1 : 0);
  // length includes a directory's slash. The longest name, 511 bytes, fills the long name's single
  // block together with its NUL.
  if (length >= kTarNameMax || size >= kSizeLimit) return false;
  char full[kTarNameMax];
  std::snprintf(full, sizeof full, "%s%s", name, directory ? "/" : "");
  unsigned mode = directory ? kModeDirectory : kModeFile;
  time_t now = std::time(nullptr);
  unsigned char block[kTarBlock];
  // A name of 99 bytes leaves a NUL in the 100-byte field; from 100 on the full name goes ahead in
  // a block of its own.
  if (length > 99) {
    // The declared size counts the NUL, which the zeroed block supplies after the name.
    fillHeader(block, kTarLongLinkName, sizeof kTarLongLinkName - 1, mode, length + 1, now, 'L');
    if (!putBlocks(t, block, 1)) return false;
    std::memset(block, 0, kTarBlock);
    std::memcpy(block, full, length);
    if (!putBlocks(t, block, 1)) return false;
  }
  // Directories get type '0' too; their mode and the slash after the name tell them apart.
  fillHeader(block, full, length, mode, size, now, '0');
  return putBlocks(t, block, 1);
}

uint64_t blocksFor(uint64_t bytes) { return (bytes + kTarBlock - 1) / kTarBlock; }

}  // namespace

TarStream* tarWriterOpen(const TarStreamOps* ops, void* argument, uint32_t blocks) {
  return tarStreamNew(ops, argument, blocks, true);
}

bool tarWriterAddDir(TarStream* t, const char* name) { return t && name && writeHeader(t, name, true, 0); }

bool tarWriterAddFile(TarStream* t, const char* name, uint64_t size, const TarFileOps* file, void* argument) {
  if (!t || !name || !file || !file->open || !file->read || !file->close) return false;
  void* f = file->open(argument);
  if (!f) return false;
  // The header declares the size before a byte is read, so the steps below must deliver exactly
  // the blocks that size takes.
  bool ok = writeHeader(t, name, false, size);
  const uint32_t capacity = t->blocks * kTarBlock;
  uint64_t remaining = size;
  uint32_t fill = 0;
  while (ok && remaining) {
    // At most 511 bytes are left in piece from the round before, so there is always room to read
    // more.
    uint32_t want = capacity - fill;
    if (want > remaining) want = static_cast<uint32_t>(remaining);
    int32_t n = file->read(f, t->piece + fill, want);
    if (n < 0) ok = false;
    if (n <= 0) break;
    fill += static_cast<uint32_t>(n);
    remaining -= static_cast<uint32_t>(n);
    // Only whole blocks go out, and the rest moves to the front for the next read to continue: 600
    // bytes send one block and keep 88.
    uint32_t whole = fill / kTarBlock;
    if (whole && !putBlocks(t, t->piece, whole)) ok = false;
    fill -= whole * kTarBlock;
    std::memmove(t->piece, t->piece + whole * kTarBlock, fill);
  }
  // For a declared size of 2000 and a file of 600 bytes, the 88 left over are padded to a second
  // block, and two zero blocks then complete the four that 2000 bytes take.
  if (ok && fill) {
    std::memset(t->piece + fill, 0, kTarBlock - fill);
    ok = putBlocks(t, t->piece, 1);
  }
  // A file that ended early still gets its declared size, in zeros.
  if (ok && remaining) ok = putZeroBlocks(t, blocksFor(size) - blocksFor(size - remaining));
  bool closed = file->close(f);
  return ok && closed;
}

bool tarWriterClose(TarStream* t) {
  if (!t) return false;
  bool ok = putZeroBlocks(t, 2);
  // With n = 20 and 5 blocks waiting, 15 more fill the buffer and flushIfFull sends it. When none
  // wait, padding would only add a whole buffer of zeros.
  if (ok && t->used) ok = putZeroBlocks(t, t->blocks - t->used);
  // Done after a failed write as well, so that the stream and the buffers are released either way.
  bool closed = t->ops.close(t->stream);
  tarStreamFree(t);
  return ok && closed;
}
