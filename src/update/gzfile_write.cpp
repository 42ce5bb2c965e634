// Writing gz streams: deflate with the gzip wrapper, output to the
// descriptor or the caller's callback.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "host/host_fileops.h"
#include "update/gzfile_state.h"

// Compresses written data into a gzip member and sends it to the descriptor or to the caller's
// callback. The first gzwrite sets up the buffer and deflate state through initWrite, compress
// runs deflate and hands output to emit, and gzFinishWrite drains the rest with the trailer. A
// header record must be in s->header before that first write, because initWrite is where zlib gets
// it. An error stays in err and stops all later writes.
static int emit(GzStream* s, const unsigned char* data, unsigned length) {
  if (s->output) {
    if (s->output(data, length, s->user) != static_cast<int>(length)) {
      gzSetError(s, Z_ERRNO, errno ? std::strerror(errno) : "output callback failed");
      return -1;
    }
    return 0;
  }
  while (length > 0) {
    uint32_t written = 0;
    HostFileError e = hostFdWrite(s->fd, data, length, &written);
    // A write that takes nothing counts as a full disk; otherwise this loop would never end.
    if (e != HostFileError::ok || written == 0) {
      gzSetError(s, Z_ERRNO, gzHostErrorText(static_cast<int>(e == HostFileError::ok ? HostFileError::noSpace : e)));
      return -1;
    }
    data += written;
    length -= written;
  }
  return 0;
}

static int initWrite(GzStream* s) {
  s->out = static_cast<unsigned char*>(std::malloc(s->size));
  if (!s->out) {
    gzSetError(s, Z_MEM_ERROR, "out of memory");
    return -1;
  }
  std::memset(&s->z, 0, sizeof s->z);
  // Window bits 31: zlib writes the gzip header and trailer itself.
  if (deflateInit2_(&s->z, s->level, Z_DEFLATED, 31, 8, s->strategy, ZLIB_VERSION, sizeof(z_stream)) != Z_OK) {
    gzSetError(s, Z_MEM_ERROR, "out of memory");
    return -1;
  }
  s->zReady = true;
  // zlib keeps only the pointer, so the record must live until deflate has written the header.
  if (s->header && deflateSetHeader(&s->z, s->header) != Z_OK) {
    gzSetError(s, Z_STREAM_ERROR, "internal error: deflate stream corrupt");
    return -1;
  }
  s->z.next_out = s->out;
  s->z.avail_out = s->size;
  return 0;
}

// Deflates what z holds; with Z_FINISH until the trailer is out.
static int compress(GzStream* s, int flush) {
  for (;;) {
    int ret = deflate(&s->z, flush);
    if (ret == Z_STREAM_ERROR) {
      gzSetError(s, Z_STREAM_ERROR, "internal error: deflate stream corrupt");
      return -1;
    }
    unsigned ready = s->size - s->z.avail_out;
    // Without a flush, output waits until the buffer is full, so many small writes leave as one
    // piece. Z_FINISH sends whatever is there on each round.
    if (ready && (s->z.avail_out == 0 || flush != Z_NO_FLUSH)) {
      if (emit(s, s->out, ready) != 0) return -1;
      s->z.next_out = s->out;
      s->z.avail_out = s->size;
    }
    // A plain write is done when its input is used up, so the caller's data is not needed
    // afterwards.
    if (flush == Z_NO_FLUSH ? s->z.avail_in == 0 : ret == Z_STREAM_END) return 0;
  }
}

int gzwrite(gzFile s, const void* data, unsigned length) {
  if (!s || s->mode != GZ_MODE_WRITE || s->err != Z_OK) return 0;
  if (length > static_cast<unsigned>(INT_MAX)) {
    gzSetError(s, Z_BUF_ERROR, "requested length does not fit in int");
    return 0;
  }
  // This comes before the length test, so even an empty write sets up the stream.
  if (!s->zReady && initWrite(s) != 0) return 0;
  if (length == 0) return 0;
  if (!data) {
    gzSetError(s, Z_STREAM_ERROR, "internal error: deflate stream corrupt");
    return 0;
  }
  s->z.next_in = static_cast<Bytef*>(const_cast<void*>(data));
  s->z.avail_in = length;
  if (compress(s, Z_NO_FLUSH) != 0) return 0;
  return static_cast<int>(length);
}

// Refuses streams that have no output callback; the rest is gzwrite, so failure is again 0.
int gzwrite_stream(gzFile s, const void* data, unsigned length) {
  if (!s || !s->output) return 0;
  return gzwrite(s, data, length);
}

int gzFinishWrite(GzStream* s) {
  if (s->err != Z_OK) return -1;
  // An empty file is still a gzip member, as gzip itself writes it.
  if (!s->zReady && initWrite(s) != 0) return -1;
  s->z.next_in = nullptr;
  s->z.avail_in = 0;
  return compress(s, Z_FINISH);
}
