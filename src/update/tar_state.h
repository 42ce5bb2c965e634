#pragma once
// Inside the tar layer: the stream record shared by reader and writer.
#include <cstdint>

#include "update/tar_stream.h"

struct TarStream {
  TarStreamOps ops;
  void* stream;
  uint32_t blocks;  // n: buffer size in blocks
  uint32_t used;    // blocks in the buffer (writer: gathered; reader: read)
  uint32_t next;    // reader: next unread block
  unsigned char* buffer;
  unsigned char* piece;  // writer: file data on its way into blocks
};

// Opens the stream and allocates the buffers (the piece buffer too when
// asked); null on any failure.
TarStream* tarStreamNew(const TarStreamOps* ops, void* argument, uint32_t blocks, bool withPiece);
void tarStreamFree(TarStream* t);
