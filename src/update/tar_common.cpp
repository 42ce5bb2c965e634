// Opening and freeing tar streams.
#include <cstdlib>

#include "update/tar_header.h"
#include "update/tar_state.h"

// Builds and tears down the stream record that reader and writer share. The buffers are allocated
// before the stream is opened, so short memory never leaves an open stream behind. Freeing does
// not close the stream: whoever opened it must close it first.
void tarStreamFree(TarStream* t) {
  std::free(t->buffer);
  std::free(t->piece);
  std::free(t);
}

TarStream* tarStreamNew(const TarStreamOps* ops, void* argument, uint32_t blocks, bool withPiece) {
  if (!ops || !ops->open || !ops->transfer || !ops->close || blocks > kTarMaxBlocks) return nullptr;
  if (blocks < kTarMinBlocks) blocks = kTarMinBlocks;
  // Zeroed, so that piece stays null for a reader and used and next describe an empty buffer.
  auto* t = static_cast<TarStream*>(std::calloc(1, sizeof(TarStream)));
  if (!t) return nullptr;
  t->ops = *ops;
  t->blocks = blocks;
  t->buffer = static_cast<unsigned char*>(std::malloc(size_t{blocks} * kTarBlock));
  if (withPiece) t->piece = static_cast<unsigned char*>(std::malloc(size_t{blocks} * kTarBlock));
  if (!t->buffer || (withPiece && !t->piece)) {
    tarStreamFree(t);
    return nullptr;
  }
  t->stream = ops->open(argument);
  if (!t->stream) {
    tarStreamFree(t);
    return nullptr;
  }
  return t;
}
