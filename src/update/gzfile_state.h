#pragma once
// Inside the gz file layer: one stream's state and the steps the read and
// write halves share.
#include <stdint.h>

#include "update/gzfile.h"

enum GzMode { GZ_MODE_READ = 1, GZ_MODE_WRITE = 2 };
// How a read stream goes on: look for a member header, copy input through
// unchanged, or inflate a member.
enum GzHow { GZ_LOOK = 0, GZ_COPY = 1, GZ_INFLATE = 2 };

struct GzStream {
  int mode;
  int fd;  // -1 for a streaming writer
  char path[256];  // for error texts only: cut when longer
  unsigned size;   // buffer size; the read side's output buffer is twice it
  unsigned char* in;
  unsigned char* out;
  z_stream z;
  bool zReady;  // z holds an initialised inflate or deflate state
  int level;
  int strategy;
  gz_header* header;
  int err;
  char msg[320];

  // Read streams.
  int how;
  bool inputEnded;  // the descriptor or the byte limit has nothing more
  bool dataEnded;   // no further member: the data is over
  bool firstMember;
  unsigned char* next;  // uncompressed bytes ready in `out`
  unsigned have;
  int64_t limit;       // compressed bytes still allowed, -1 none
  int64_t startLimit;  // the limit again after a rewind
  int64_t start;       // descriptor offset of the data, -1 unknown
  uint32_t recordSize;
  uint32_t crc;     // of the member so far, when the layer parsed its header
  uint32_t length;  // uncompressed bytes of the member, modulo 2^32
  bool checkTrailer;

  // Write streams.
  GzOutputFn output;
  void* user;
};

// Records the error; the text gets the stream's path in front.
void gzSetError(GzStream* s, int code, const char* message);
// The host's text for a failed descriptor operation.
const char* gzHostErrorText(int hostError);
GzStream* gzNewStream(int mode, const char* path);
// Frees buffers, zlib state and the stream; the descriptor is not touched.
void gzFreeStream(GzStream* s);
// Finishes a writer: final deflate with the trailer, zlib state ended.
// 0, or -1 when a write or deflate failed.
int gzFinishWrite(GzStream* s);
