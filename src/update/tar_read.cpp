// Reading tar archives: v7, ustar and GNU headers, entries handed to the
// caller's operations.
#include <cstring>

#include "update/tar_header.h"
#include "update/tar_state.h"

namespace {

// Walks an archive block by block and hands its directories and files to the caller's operations.
// refill loads the whole buffer and takeBlocks gives out runs of it without copying, so a run is
// valid only until the next call, which may load the buffer anew. tarReaderExtract checks and
// copies each header before it moves on to the data, and keeps a long name for the entry that
// follows it. A failed transfer, a cut block or a refused operation ends the extraction; the
// stream stays open until tarReaderClose.
enum Refill { kRefillError = -1, kRefillEnd = 0, kRefillData = 1 };

// Loops because one transfer may bring fewer bytes than asked for; the buffer is left partly
// filled only at the end of the stream.
int refill(TarStream* t) {
  const uint32_t capacity = t->blocks * kTarBlock;
  uint32_t got = 0;
  while (got < capacity) {
    int32_t n = t->ops.transfer(t->stream, t->buffer + got, capacity - got);
    // A read error is never the end of the archive: after a gz stream's
    // last tar block it is how a damaged trailer shows.
    if (n < 0) return kRefillError;
    if (n == 0) break;
    got += static_cast<uint32_t>(n);
  }
  // A stream must consist of whole blocks: one of 1300 bytes has 276 left over after two blocks
  // and fails.
  if (got % kTarBlock) return kRefillError;
  t->used = got / kTarBlock;
  t->next = 0;
  return got ? kRefillData : kRefillEnd;
}

// Up to `want` consecutive unread blocks (at least one); null when the
// stream ended or failed.
const unsigned char* takeBlocks(TarStream* t, uint64_t want, uint32_t* count) {
  if (t->next == t->used && refill(t) != kRefillData) return nullptr;
  uint32_t available = t->used - t->next;
  *count = want < available ? static_cast<uint32_t>(want) : available;
  const unsigned char* run = t->buffer + t->next * kTarBlock;
  t->next += *count;
  return run;
}

// Takes several rounds when the data reaches beyond the buffer, as takeBlocks gives no more than
// its unread rest.
bool skipBlocks(TarStream* t, uint64_t blocks) {
  while (blocks) {
    uint32_t count = 0;
    if (!takeBlocks(t, blocks, &count)) return false;
    blocks -= count;
  }
  return true;
}

// Rounds up: 0 bytes take no block, 512 take one and 513 take two.
uint64_t blocksFor(uint64_t bytes) { return (bytes + kTarBlock - 1) / kTarBlock; }

bool isZeroBlock(const unsigned char* block) {
  for (uint32_t i = 0; i < kTarBlock; ++i)
    if (block[i]) return false;
  return true;
}

// Types whose header is all there is: links, devices, FIFOs.
bool hasNoData(char type) { return type >= '1' && type <= '6'; }

// Types that describe the header after them.
bool describesNext(char type) { return type == 'K' || type == 'x'; }

bool readLongName(TarStream* t, uint64_t size, char* name) {
  // Only one data block is taken below, so a name that needs more is refused.
  if (size == 0 || size > kTarNameMax) return false;
  uint32_t count = 0;
  const unsigned char* block = takeBlocks(t, 1, &count);
  if (!block) return false;
  std::memcpy(name, block, static_cast<size_t>(size));
  // With a size of 512 the last byte gives way to the terminator, as name has no room for another.
  name[size < kTarNameMax ? size : kTarNameMax - 1] = '\0';
  return true;
}

void headerName(const TarHeader& h, char* name) {
  size_t length = strnlen(h.name, sizeof h.name);
  // Six bytes include the NUL after "ustar". GNU headers have a blank there, so their bytes at the
  // prefix are not taken for part of the name. A prefix "a/b" and a name "c" give "a/b/c".
  if (std::memcmp(h.magic, "ustar", 6) == 0 && h.prefix[0]) {
    size_t prefix = strnlen(h.prefix, sizeof h.prefix);
    std::memcpy(name, h.prefix, prefix);
    name[prefix] = '/';
    std::memcpy(name + prefix + 1, h.name, length);
    name[prefix + 1 + length] = '\0';
    return;
  }
  std::memcpy(name, h.name, length);
  name[length] = '\0';
}

// Once open, the handle is closed whether or not the data arrived, and a failed close fails the
// entry even when every byte was written.
bool extractFile(TarStream* t, const TarEntryOps* ops, void* argument, const char* name, uint64_t size) {
  void* file = ops->openFile(argument, name, size);
  if (!file) return false;
  bool ok = true;
  uint64_t remaining = size;
  while (ok && remaining) {
    uint32_t count = 0;
    const unsigned char* run = takeBlocks(t, blocksFor(remaining), &count);
    if (!run) {
      ok = false;
      break;
    }
    uint64_t runBytes = uint64_t{count} * kTarBlock;
    // Keeps the padding of the last block out of the file: with 700 bytes left, two blocks hold
    // 1024 and only 700 are written.
    uint32_t bytes = static_cast<uint32_t>(runBytes < remaining ? runBytes : remaining);
    remaining -= bytes;
    while (bytes) {
      int32_t n = ops->write(file, run, bytes);
      // A count of 0 could repeat this loop forever, and one above bytes would wrap the unsigned
      // remainder.
      if (n <= 0 || static_cast<uint32_t>(n) > bytes) {
        ok = false;
        break;
      }
      run += n;
      bytes -= static_cast<uint32_t>(n);
    }
  }
  bool closed = ops->close(file);
  return ok && closed;
}

}  // namespace

TarStream* tarReaderOpen(const TarStreamOps* ops, void* argument, uint32_t blocks) {
  return tarStreamNew(ops, argument, blocks, false);
}

bool tarReaderExtract(TarStream* t, const TarEntryOps* ops, void* argument) {
  if (!t || !ops || !ops->directory || !ops->openFile || !ops->write || !ops->close) return false;
  if (refill(t) != kRefillData) return false;
  char longName[kTarNameMax];
  bool haveLongName = false;
  // prefix, "/", name and the terminator
  char name[kTarNameMax > 257 ? kTarNameMax : 257];
  for (;;) {
    uint32_t count = 0;
    const unsigned char* block = takeBlocks(t, 1, &count);
    // An archive needs its end marker: a stream that stops before it was
    // cut short.
    if (!block) return false;
    if (isZeroBlock(block)) {
      int r;
      // What follows the end marker is read and dropped, so that an error at the very end of the
      // stream still makes the answer false.
      while ((r = refill(t)) == kRefillData) {
      }
      return r == kRefillEnd;
    }
    // Copied, because reading the entry's data may refill the buffer that block points into.
    TarHeader h;
    std::memcpy(&h, block, kTarBlock);
    uint64_t checksum = 0;
    uint64_t size = 0;
    if (!tarParseOctal(h.checksum, sizeof h.checksum, &checksum) || checksum != tarHeaderChecksum(block)) return false;
    if (!tarParseOctal(h.size, sizeof h.size, &size)) return false;
    // The length test demands the whole name; without it a longer name that merely begins the same
    // would match.
    if (h.type == 'L' && strnlen(h.name, sizeof h.name) == sizeof kTarLongLinkName - 1 &&
        std::memcmp(h.name, kTarLongLinkName, sizeof kTarLongLinkName - 1) == 0) {
      if (!readLongName(t, size, longName)) return false;
      haveLongName = true;
      continue;
    }
    bool entry = h.type == '\0' || h.type == ' ' || h.type == '0' || h.type == '5';
    if (!entry) {
      // Entries passed over still carry their data blocks, which must not
      // be taken for headers.
      if (!hasNoData(h.type) && !skipBlocks(t, blocksFor(size))) return false;
      // A 'K' or 'x' entry may stand between a long name and the entry it belongs to, so the name
      // outlives it; another skipped entry uses the name up.
      if (!describesNext(h.type)) haveLongName = false;
      continue;
    }
    if (haveLongName)
      std::strcpy(name, longName);
    else
      headerName(h, name);
    haveLongName = false;
    size_t length = std::strlen(name);
    bool directory = h.type == '5';
    // The writer gives directories type '0' as well, so the slash at the end is what marks them.
    // It is cut off before the name is passed on.
    if (length && name[length - 1] == '/') {
      name[--length] = '\0';
      directory = true;
    }
    if (directory && size == 0) {
      // The archive's root, stored as "./", has become "." here and needs no directory of its own.
      if (std::strcmp(name, ".") == 0) continue;
      if (!ops->directory(argument, name)) return false;
      continue;
    }
    if (!extractFile(t, ops, argument, name, size)) return false;
  }
}

// The reader is freed even when the close fails, so the pointer must not be used again after
// either answer.
bool tarReaderClose(TarStream* t) {
  if (!t) return false;
  bool closed = t->ops.close(t->stream);
  tarStreamFree(t);
  return closed;
}
