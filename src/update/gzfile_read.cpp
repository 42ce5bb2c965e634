// Reading gz streams: header parsing, inflate, pass-through of data that
// is not gzip, the byte limit of attached streams, rewind and the header
// record.
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/host_fileops.h"
#include "update/gzfile_state.h"

namespace {

// Turns the bytes of a descriptor into uncompressed data, whether they are gzip or plain. gzread
// runs a loop over s->how: look finds a member or switches to copying, decompress inflates, and
// endMember returns to GZ_LOOK, so members joined end to end read as one run of data. Compressed
// bytes wait in `in` behind z.next_in and z.avail_in, finished ones in `out` behind next and have.
// A recorded error blocks further reads and gzrewind; gzGetHeader clears it after its own trial
// read.
constexpr unsigned char kMagic1 = 0x1f;
constexpr unsigned char kMagic2 = 0x8b;
constexpr int kFlagHeaderCrc = 0x02;
constexpr int kFlagExtra = 0x04;
constexpr int kFlagName = 0x08;
constexpr int kFlagComment = 0x10;
// Bit 0x01 is in neither this mask nor a flag above, so a member that sets it is still read.
constexpr int kFlagsUnknown = 0xe0;

bool initRead(GzStream* s) {
  s->in = static_cast<unsigned char*>(std::malloc(s->size));
  s->out = static_cast<unsigned char*>(std::malloc(2 * s->size));
  // Zeroed allocator fields make zlib use its own malloc and free, and avail_in starts at 0, which
  // look takes as a need to fill.
  std::memset(&s->z, 0, sizeof s->z);
  if (!s->in || !s->out || inflateInit2_(&s->z, -15, ZLIB_VERSION, sizeof(z_stream)) != Z_OK) {
    gzSetError(s, Z_MEM_ERROR, "out of memory");
    return false;
  }
  s->zReady = true;
  return true;
}

// Reads from the descriptor into buffer until `length` bytes are there or
// the input ends, never beyond the byte limit.
int load(GzStream* s, unsigned char* buffer, unsigned length, unsigned* got) {
  *got = 0;
  while (*got < length && !s->inputEnded) {
    if (s->limit == 0) {
      s->inputEnded = true;
      break;
    }
    uint32_t want = length - *got;
    // With a limit of 10 and a buffer of 8, the first call takes 8 and leaves 2; the next asks for
    // at most 2, and the limit then reaches 0 and ends the input. A limit of -1 fails the tests
    // for > 0 and is never counted down.
    if (s->limit > 0 && want > s->limit) want = static_cast<uint32_t>(s->limit);
    uint32_t n = 0;
    HostFileError e = hostFdRead(s->fd, buffer + *got, want, &n);
    if (e != HostFileError::ok) {
      s->inputEnded = true;
      if (s->limit > 0) s->limit = 0;
      gzSetError(s, Z_ERRNO, gzHostErrorText(static_cast<int>(e)));
      return -1;
    }
    if (s->limit > 0) s->limit -= n;
    if (n == 0 || s->limit == 0) s->inputEnded = true;
    *got += n;
  }
  return 0;
}

// Keeps the unread input and tops the input buffer up behind it.
int fillInput(GzStream* s) {
  // The kept bytes may overlap their new place at the front, hence memmove.
  if (s->z.avail_in && s->z.next_in != s->in) std::memmove(s->in, s->z.next_in, s->z.avail_in);
  unsigned got = 0;
  int ret = load(s, s->in + s->z.avail_in, s->size - s->z.avail_in, &got);
  s->z.next_in = s->in;
  s->z.avail_in += got;
  return ret;
}

// The next input byte, -1 at the end of the input or on an error.
int nextByte(GzStream* s) {
  if (s->z.avail_in == 0 && (s->inputEnded || fillInput(s) != 0 || s->z.avail_in == 0)) return -1;
  s->z.avail_in--;
  return *s->z.next_in++;
}

bool skipBytes(GzStream* s, unsigned count) {
  while (count--)
    if (nextByte(s) < 0) return false;
  return true;
}

bool skipText(GzStream* s) {
  for (;;) {
    int c = nextByte(s);
    if (c < 0) return false;
    if (c == 0) return true;
  }
}

int failHeader(GzStream* s, const char* message) {
  gzSetError(s, Z_DATA_ERROR, message);
  return -1;
}

// The magic bytes lie at the start of the input.
int startMember(GzStream* s) {
  s->firstMember = false;
  if (s->header) {
    // zlib parses the header into the caller's record, magic bytes and all.
    inflateReset2(&s->z, 31);
    inflateGetHeader(&s->z, s->header);
    // With window bits 31 zlib also reads and checks the trailer, so endMember must not look for
    // those eight bytes again.
    s->checkTrailer = false;
    s->how = GZ_INFLATE;
    return 0;
  }
  // Window bits -15 select raw deflate: zlib sees neither header nor trailer, and this layer reads
  // both. The reset also clears what an earlier member or a rewind left in z.
  inflateReset2(&s->z, -15);
  s->z.next_in += 2;
  s->z.avail_in -= 2;
  int method = nextByte(s);
  int flags = nextByte(s);
  if (flags < 0) return failHeader(s, "unexpected end of file");
  if (method != Z_DEFLATED) return failHeader(s, "unknown compression method");
  if (flags & kFlagsUnknown) return failHeader(s, "unknown header flags set");
  bool ok = skipBytes(s, 6);  // time, extra flags, operating system
  if (ok && (flags & kFlagExtra)) {
    int low = nextByte(s);
    int high = nextByte(s);
    // The length is little-endian: bytes 0x04 0x01 give 4 | 256, so 260 bytes are skipped.
    ok = high >= 0 && skipBytes(s, static_cast<unsigned>(low | high << 8));
  }
  if (ok && (flags & kFlagName)) ok = skipText(s);
  if (ok && (flags & kFlagComment)) ok = skipText(s);
  if (ok && (flags & kFlagHeaderCrc)) ok = skipBytes(s, 2);
  if (!ok) return failHeader(s, "unexpected end of file");
  s->crc = crc32(0L, Z_NULL, 0);
  s->length = 0;
  s->checkTrailer = true;
  s->how = GZ_INFLATE;
  return 0;
}

int look(GzStream* s) {
  if (!s->in && !initRead(s)) return -1;
  // Telling a member from plain data takes two bytes, so a single leftover byte is topped up
  // first.
  if (s->z.avail_in < 2 && !s->inputEnded && fillInput(s) != 0) return -1;
  if (s->z.avail_in == 0) {
    s->dataEnded = true;
    return 0;
  }
  if (s->z.avail_in >= 2 && s->z.next_in[0] == kMagic1 && s->z.next_in[1] == kMagic2) return startMember(s);
  if (!s->firstMember) {
    // Whatever follows a member without being one is not data.
    s->z.avail_in = 0;
    s->dataEnded = true;
    return 0;
  }
  s->firstMember = false;
  unsigned n = s->z.avail_in;
  // Only whole records go through `out`: with records of 512, 1300 bytes give 1024, and the other
  // 276 stay in the input for gzread's copy branch. Input shorter than one record is taken as it
  // is, not rounded down to nothing.
  if (s->recordSize && n >= s->recordSize) n -= n % s->recordSize;
  std::memcpy(s->out, s->z.next_in, n);
  s->next = s->out;
  s->have = n;
  s->z.next_in += n;
  s->z.avail_in -= n;
  s->how = GZ_COPY;
  return 0;
}

// Low byte first: 78 56 34 12 in hex gives 0x12345678. A missing byte clears *ok, and the value is
// then meaningless.
uint32_t readLe32(GzStream* s, bool* ok) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    int c = nextByte(s);
    if (c < 0) *ok = false;
    value |= static_cast<uint32_t>(c & 0xff) << (8 * i);
  }
  return value;
}

int endMember(GzStream* s) {
  s->how = GZ_LOOK;
  if (!s->checkTrailer) return 0;
  bool ok = true;
  uint32_t crc = readLe32(s, &ok);
  uint32_t length = readLe32(s, &ok);
  if (!ok) return failHeader(s, "unexpected end of file");
  if (crc != s->crc) return failHeader(s, "incorrect data check");
  if (length != s->length) return failHeader(s, "incorrect length check");
  return 0;
}

// Inflates into dst until it is full or the member ends.
int decompress(GzStream* s, unsigned char* dst, unsigned length, unsigned* produced) {
  s->z.next_out = dst;
  s->z.avail_out = length;
  int ret = Z_OK;
  do {
    if (s->z.avail_in == 0 && !s->inputEnded && fillInput(s) != 0) return -1;
    if (s->z.avail_in == 0) return failHeader(s, "unexpected end of file");
    ret = inflate(&s->z, Z_NO_FLUSH);
    if (ret == Z_STREAM_ERROR) {
      gzSetError(s, Z_STREAM_ERROR, "internal error: inflate stream corrupt");
      return -1;
    }
    if (ret == Z_MEM_ERROR) {
      gzSetError(s, Z_MEM_ERROR, "out of memory");
      return -1;
    }
    if (ret == Z_DATA_ERROR || ret == Z_NEED_DICT)
      return failHeader(s, s->z.msg ? s->z.msg : "compressed data error");
  } while (s->z.avail_out && ret != Z_STREAM_END);
  *produced = length - s->z.avail_out;
  // The sums must take in this last piece before endMember compares them with the trailer. The
  // length wraps like the stored one: a member of 4 GiB and 5 bytes counts as 5.
  if (s->checkTrailer) {
    s->crc = crc32(s->crc, dst, *produced);
    s->length += *produced;
  }
  return ret == Z_STREAM_END ? endMember(s) : 0;
}

}  // namespace

// Returns fewer bytes than asked only when the data ends, and -1 on an error even if earlier
// rounds already filled part of the buffer.
int gzread(gzFile s, void* buffer, unsigned length) {
  if (!s || s->mode != GZ_MODE_READ || s->err != Z_OK) return -1;
  if (length > static_cast<unsigned>(INT_MAX)) {
    gzSetError(s, Z_BUF_ERROR, "requested length does not fit in int");
    return -1;
  }
  if (length && !buffer) return -1;
  auto* dst = static_cast<unsigned char*>(buffer);
  unsigned total = 0;
  while (length > 0) {
    unsigned n = 0;
    // Ready bytes go first: dataEnded or a new GZ_LOOK may already be set while the end of the
    // last member still waits in `out`.
    if (s->have) {
      n = s->have < length ? s->have : length;
      std::memcpy(dst, s->next, n);
      s->next += n;
      s->have -= n;
    } else if (s->dataEnded) {
      break;
    } else if (s->how == GZ_LOOK) {
      if (look(s) != 0) return -1;
    } else if (s->how == GZ_COPY) {
      if (s->z.avail_in) {
        n = s->z.avail_in < length ? s->z.avail_in : length;
        std::memcpy(dst, s->z.next_in, n);
        s->z.next_in += n;
        s->z.avail_in -= n;
      } else if (load(s, dst, length, &n) != 0) {
        return -1;
      } else if (n == 0) {
        s->dataEnded = true;
      }
    } else if (length >= 2 * s->size) {
      // A request of at least the output buffer's size is inflated straight into the caller's
      // memory, without a second copy.
      if (decompress(s, dst, length, &n) != 0) return -1;
    } else {
      // n stays 0 here; the next round hands out the bytes from `out`. An empty member leaves have
      // at 0 and the loop simply looks on.
      if (decompress(s, s->out, 2 * s->size, &s->have) != 0) return -1;
      s->next = s->out;
    }
    dst += n;
    length -= n;
    total += n;
  }
  return static_cast<int>(total);
}

int gzrewind(gzFile s) {
  if (!s || s->mode != GZ_MODE_READ || s->err != Z_OK || s->start < 0) return -1;
  uint64_t position = 0;
  // The seek comes first, so a failure leaves the reading position and buffers as they were.
  if (hostFdSeek(s->fd, s->start, 0, &position) != HostFileError::ok) return -1;
  s->limit = s->startLimit;
  s->inputEnded = false;
  s->dataEnded = false;
  s->firstMember = true;
  s->how = GZ_LOOK;
  s->have = 0;
  // Buffered input belongs to the old position. The inflate state needs no reset here because
  // startMember does it.
  s->z.avail_in = 0;
  return 0;
}

int gzGetHeader(gzFile s, gz_header* header) {
  if (!s || !header || s->mode != GZ_MODE_READ) return Z_STREAM_ERROR;
  header->done = 0;
  s->header = header;
  unsigned char first;
  // One byte is enough to make look and inflate go through the header while s->header is set. This
  // works only before other reading: with bytes already waiting in `out` no header is parsed and
  // done stays 0.
  gzread(s, &first, 1);
  // Plain or damaged data may have left an error, and gzrewind refuses a stream that has one.
  gzSetError(s, Z_OK, "");
  s->header = nullptr;
  // The reset also makes zlib forget the caller's record, which may not outlive this call.
  if (s->zReady) inflateReset2(&s->z, -15);
  // A stream that cannot go back to its start has lost the byte just read.
  if (gzrewind(s) != 0) return Z_STREAM_ERROR;
  return header->done == 1 ? Z_OK : Z_STREAM_ERROR;
}
