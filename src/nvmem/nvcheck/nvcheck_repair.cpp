// Making the target partition equal to the source, one difference at a time.
#include <memory>

#include "kernel/base/kmalloc.h"
#include "nvmem/nvcheck/nvcheck.h"

#define NVCHECK_CHUNK 16384u

namespace {

// Covers the early returns, where the result of the close is dropped; closeListing is the way to
// learn that result.
struct ListingCloser {
  FA_FILOWIO* fa;
  void operator()(FaDirListing* l) const { fa->faDirClose(l); }
};
using ListingPtr = std::unique_ptr<FaDirListing, ListingCloser>;

ListingPtr openListing(FA_FILOWIO* fa, const char* path) {
  return ListingPtr(fa->faDirOpen(fa->context, path), ListingCloser{fa});
}

bool closeListing(ListingPtr& l) {
  FA_FILOWIO* fa = l.get_deleter().fa;
  // release() takes the listing away from the pointer first, so the deleter does not close it a
  // second time.
  return fa->faDirClose(l.release());
}

bool deleteOnTarget(const NvBlockDiff* d) {
  ListingPtr dir = openListing(d->target, d->path);
  if (!dir) return false;
  bool ok = d->target->faDirDeleteEntryByName(dir.get(), d->name);
  // Closes first and then combines, so the listing is closed after a failed deletion too.
  return closeListing(dir) && ok;
}

bool copyBytes(const NvBlockDiff* d, FaFile* src, FaFile* dst) {
  uint32_t size = 0;
  // The target gets its final size before the first byte is written; if that is refused, nothing
  // is copied.
  if (!d->source->faFileGetSize(src, &size) || !d->target->faFileSetSize(dst, size)) return false;
  auto* buffer = static_cast<uint8_t*>(kmalloc(NVCHECK_CHUNK));
  bool ok = buffer != nullptr && d->source->faFileSeek(src, 0);
  while (ok) {
    uint32_t got = 0, put = 0;
    ok = d->source->faFileRead(src, buffer, NVCHECK_CHUNK, &got);
    // A successful read of 0 bytes is the end of the file and leaves ok true. A failed read leaves
    // it false, and a write that takes fewer bytes than were read counts as a failure.
    if (!ok || got == 0) break;
    ok = d->target->faFileWrite(dst, buffer, got, &put) && put == got;
  }
  kofree(buffer);
  // The copy must be on the medium before the start resets the semaphores.
  return ok && d->target->faFileFlush(dst);
}

bool copyToTarget(const NvBlockDiff* d) {
  ListingPtr srcDir = openListing(d->source, d->path);
  if (!srcDir) return false;
  FaFile* src = d->source->faFileOpen(srcDir.get(), d->name);
  if (src == nullptr) return false;
  ListingPtr dstDir = openListing(d->target, d->path);
  FaFile* dst = dstDir ? d->target->faFileCreate(dstDir.get(), d->name) : nullptr;
  bool ok = dst != nullptr && copyBytes(d, src, dst);
  // The result of closing the written file counts as well. The file is closed before the listing
  // it was created from.
  if (dst != nullptr) ok = d->target->faFileClose(dst) && ok;
  if (dstDir) ok = closeListing(dstDir) && ok;
  ok = d->source->faFileClose(src) && ok;
  return closeListing(srcDir) && ok;
}

}  // namespace

bool partitionRepair(kolistHead* diffs) {
  if (diffs == nullptr) return false;
  bool ok = true;
  for (kolistNode* n = kolistNext(kolistHeadAsNode(diffs)); n != nullptr; n = kolistNext(n)) {
    auto* d = reinterpret_cast<NvBlockDiff*>(n);
    switch (d->kind) {
      // The call stands left of && so that this file is still copied after an earlier entry has
      // failed.
      case NVDIFF_ONLY_SOURCE: ok = copyToTarget(d) && ok; break;
      case NVDIFF_ONLY_TARGET: ok = deleteOnTarget(d) && ok; break;
      case NVDIFF_DIFFERENT:
        ok = deleteOnTarget(d) && ok;
        if (ok) ok = copyToTarget(d);
        break;
    }
  }
  return ok;
}
