// Opening, closing and error state of gz streams.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "host/host_fileops.h"
#include "update/gzfile_state.h"

// Z_OK clears the text as well, so gzerror then reports "". Other codes store the path and the
// message, cut to the size of `msg`.
void gzSetError(GzStream* s, int code, const char* message) {
  s->err = code;
  if (code == Z_OK) {
    s->msg[0] = '\0';
    return;
  }
  std::snprintf(s->msg, sizeof s->msg, "%s: %s", s->path, message);
}

const char* gzHostErrorText(int hostError) {
  switch (static_cast<HostFileError>(hostError)) {
    case HostFileError::ok: return "Success";
    case HostFileError::notFound: return "No such file or directory";
    case HostFileError::denied: return "Permission denied";
    case HostFileError::exists: return "File exists";
    case HostFileError::invalid: return "Invalid argument";
    case HostFileError::tooManyOpen: return "Too many open files";
    case HostFileError::noSpace: return "No space left on device";
    case HostFileError::notEmpty: return "Directory not empty";
    case HostFileError::isDir: return "Is a directory";
    case HostFileError::notDir: return "Not a directory";
    case HostFileError::badFd: return "Bad file descriptor";
    case HostFileError::loop: return "Too many levels of symbolic links";
    case HostFileError::nameTooLong: return "File name too long";
    // Codes without a text of their own, also ones outside the enum, end in the general text
    // below.
    case HostFileError::other: break;
  }
  return "Input/output error";
}

GzStream* gzNewStream(int mode, const char* path) {
  // calloc leaves the buffers null and zReady zero, so gzFreeStream can also take a stream that
  // was never used.
  auto* s = static_cast<GzStream*>(std::calloc(1, sizeof(GzStream)));
  if (!s) return nullptr;
  s->mode = mode;
  // No descriptor yet; gzclose closes only values from 0 on.
  s->fd = -1;
  std::snprintf(s->path, sizeof s->path, "%s", path);
  s->size = GZ_BUFFER_BYTES;
  s->level = Z_DEFAULT_COMPRESSION;
  s->strategy = Z_DEFAULT_STRATEGY;
  s->how = GZ_LOOK;
  s->firstMember = true;
  s->limit = -1;
  s->startLimit = -1;
  s->start = -1;
  return s;
}

void gzFreeStream(GzStream* s) {
  // zlib's state is released only once it was set up, and by the end call of its own direction.
  // The descriptor is not closed here: that is up to the callers.
  if (s->zReady) {
    if (s->mode == GZ_MODE_READ)
      inflateEnd(&s->z);
    else
      deflateEnd(&s->z);
  }
  std::free(s->in);
  std::free(s->out);
  std::free(s);
}

// Splits a path at its last "/" into the directory the host opens and the
// name below it.
static HostFileError openPath(const char* path, uint32_t flags, int* fd) {
  const char* slash = std::strrchr(path, '/');
  if (!slash) return hostFileOpen(".", path, flags, false, fd);
  // "a/b/c" gives "a/b" and "c"; "/c" keeps the slash as its directory, since length 0 would leave
  // an empty name.
  size_t dirLength = slash == path ? 1 : static_cast<size_t>(slash - path);
  char* dir = static_cast<char*>(std::malloc(dirLength + 1));
  if (!dir) return HostFileError::other;
  std::memcpy(dir, path, dirLength);
  dir[dirLength] = '\0';
  HostFileError e = hostFileOpen(dir, slash + 1, flags, false, fd);
  std::free(dir);
  return e;
}

gzFile gzopen(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  int kind = 0;
  bool append = false;
  int level = Z_DEFAULT_COMPRESSION;
  int strategy = Z_DEFAULT_STRATEGY;
  // Later letters override earlier ones, and unknown ones such as "b" are skipped: "wb9" writes at
  // level 9, "wa" appends.
  for (const char* m = mode; *m; ++m) {
    char c = *m;
    if (c >= '0' && c <= '9') level = c - '0';
    else if (c == 'r') kind = GZ_MODE_READ, append = false;
    else if (c == 'w') kind = GZ_MODE_WRITE, append = false;
    else if (c == 'a') kind = GZ_MODE_WRITE, append = true;
    else if (c == '+') return nullptr;  // zlib cannot read and write one stream
    else if (c == 'f') strategy = Z_FILTERED;
    else if (c == 'h') strategy = Z_HUFFMAN_ONLY;
    else if (c == 'R') strategy = Z_RLE;
    else if (c == 'F') strategy = Z_FIXED;
  }
  if (!kind) return nullptr;
  GzStream* s = gzNewStream(kind, path);
  if (!s) return nullptr;
  s->level = level;
  s->strategy = strategy;
  uint32_t flags = kind == GZ_MODE_READ ? HOST_OPEN_READ : HOST_OPEN_WRITE | HOST_OPEN_CREATE;
  if (kind == GZ_MODE_WRITE && !append) flags |= HOST_OPEN_TRUNC;
  int fd = -1;
  if (openPath(path, flags, &fd) != HostFileError::ok) {
    gzFreeStream(s);
    return nullptr;
  }
  uint64_t position = 0;
  // `s->fd` is not set yet and gzFreeStream closes nothing, so on failure the descriptor has to be
  // closed separately.
  if (append && hostFdSeek(fd, 0, 2, &position) != HostFileError::ok) {
    hostFdClose(fd);
    gzFreeStream(s);
    return nullptr;
  }
  s->fd = fd;
  // Gives a reader its beginning to return to; writers keep -1.
  if (kind == GZ_MODE_READ) s->start = 0;
  return s;
}

gzFile gz_attach(int fd, int level, int64_t byteLimit, uint32_t recordSize) {
  GzStream* s = gzNewStream(GZ_MODE_READ, "gz_attach");
  if (!s) return nullptr;
  s->fd = fd;
  s->level = level;
  // Negative limits are folded into -1, the value for no limit, in both fields.
  s->limit = s->startLimit = byteLimit < 0 ? -1 : byteLimit;
  s->recordSize = recordSize;
  uint64_t position = 0;
  // A pipe cannot seek: such a stream reads on but cannot rewind.
  if (hostFdSeek(fd, 0, 1, &position) == HostFileError::ok) s->start = static_cast<int64_t>(position);
  return s;
}

gzFile gz_streaming(GzOutputFn output, int level, void* user) {
  if (!output) return nullptr;
  // `fd` stays -1 in such a stream, as its output goes to the callback.
  GzStream* s = gzNewStream(GZ_MODE_WRITE, "gz_streaming");
  if (!s) return nullptr;
  s->level = level;
  s->output = output;
  s->user = user;
  return s;
}

int gzclose(gzFile s) {
  if (!s) return Z_STREAM_ERROR;
  int result = Z_OK;
  // Finishing comes first because the remaining output still needs the open descriptor. A failure
  // is noted, but the stream is closed and freed all the same, so the handle is invalid after
  // either result.
  if (s->mode == GZ_MODE_WRITE && gzFinishWrite(s) != 0) result = Z_ERRNO;
  if (s->fd >= 0 && hostFdClose(s->fd) != HostFileError::ok) result = Z_ERRNO;
  gzFreeStream(s);
  return result;
}

int gzclose_attached(gzFile s) {
  // A stream of the wrong kind is refused and not freed; the caller still has to close it.
  if (!s || s->mode != GZ_MODE_READ) return Z_STREAM_ERROR;
  gzFreeStream(s);
  return Z_OK;
}

int gzclose_stream(gzFile s) {
  // Writers on a descriptor have no `output` and belong to gzclose.
  if (!s || s->mode != GZ_MODE_WRITE || !s->output) return Z_STREAM_ERROR;
  int result = gzFinishWrite(s);
  gzFreeStream(s);
  return result;
}

const char* gzerror(gzFile s, int* errorCode) {
  if (!s) {
    if (errorCode) *errorCode = Z_STREAM_ERROR;
    return "";
  }
  if (errorCode) *errorCode = s->err;
  // Points into the stream: the text is gone once the stream is freed and changes with the next
  // gzSetError.
  return s->msg;
}

int gzSetHeader(gzFile s, gz_header* header) {
  if (!s) return Z_STREAM_ERROR;
  // Only the pointer is kept, so the header must live as long as the stream may use it.
  s->header = header;
  return Z_OK;
}
