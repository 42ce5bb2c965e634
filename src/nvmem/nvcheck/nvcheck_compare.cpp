// The comparison walk over the directory trees of two partitions.
#include <string.h>

#include <memory>

#include "kernel/base/kmalloc.h"
#include "kernel/base/kores.h"
#include "kernel/base/kostr.h"
#include "nvmem/nvcheck/nvcheck.h"
#include "nvmem/nvrepo/partsema_image.h"

#define NVCHECK_PATH_MAX 256u
#define NVCHECK_CHUNK 16384u

namespace {

// State of one comparison, passed down the recursion. path is the directory being compared, "" at
// the root; compareSubdir extends it and cuts it back. Once ok is false it stays false, but the
// walk goes on with the remaining entries.
struct Walk {
  FA_FILOWIO* source;
  FA_FILOWIO* target;
  kolistHead* diffs;
  NvCheckFilter filter;
  char path[NVCHECK_PATH_MAX];
  bool ok;
};

kostrpart* diffPart() { return koresGetStrPart("NV_BLOCK_DIFF_LIST"); }

// The filter is asked first, so a file left out costs nothing and cannot fail. The chain of null
// checks makes shared non-null just when the difference, the path and the name were all obtained;
// otherwise what was taken is given back and the walk is marked as failed.
void addDiff(Walk* w, const char* name, NvBlockDiffKind kind) {
  if (w->filter(w->path, name)) return;
  auto* diff = static_cast<NvBlockDiff*>(kmalloc(sizeof(NvBlockDiff)));
  kostrpart* part = diffPart();
  const char* path = diff != nullptr && part != nullptr ? kostrpartAlloc(part, w->path) : nullptr;
  const char* shared = path != nullptr ? kostrpartAlloc(part, name) : nullptr;
  if (shared == nullptr) {
    if (path != nullptr) kostrpartFree(part, path);
    kofree(diff);
    w->ok = false;
    return;
  }
  *diff = NvBlockDiff{{}, w->source, w->target, path, shared, kind};
  kolistNodeInit(&diff->node);
  kolistInsertPrev(kolistEnd(w->diffs), &diff->node);
}

struct FileCloser {
  FA_FILOWIO* fa;
  void operator()(FaFile* f) const { fa->faFileClose(f); }
};
using FilePtr = std::unique_ptr<FaFile, FileCloser>;

FilePtr openIn(FA_FILOWIO* fa, FaDirListing* listing, const char* name) {
  return FilePtr(fa->faFileOpen(listing, name), FileCloser{fa});
}

// Equal sizes and bytes. A read that fails counts as a difference: the file
// cannot be shown to be equal, and copying it again is harmless.
bool sameContent(Walk* w, FaFile* src, FaFile* dst, bool* failed) {
  uint32_t srcSize = 0, dstSize = 0;
  if (!w->source->faFileGetSize(src, &srcSize) || !w->target->faFileGetSize(dst, &dstSize)) {
    *failed = true;
    return false;
  }
  if (srcSize != dstSize) return false;
  auto* a = static_cast<uint8_t*>(kmalloc(NVCHECK_CHUNK));
  auto* b = static_cast<uint8_t*>(kmalloc(NVCHECK_CHUNK));
  bool same = a != nullptr && b != nullptr;
  if (!same) *failed = true;
  // A failed seek leaves *failed alone, so like a failed read it ends as a difference, while a
  // failed size query or allocation ends as an error.
  same = same && w->source->faFileSeek(src, 0) && w->target->faFileSeek(dst, 0);
  while (same) {
    uint32_t na = 0, nb = 0;
    if (!w->source->faFileRead(src, a, NVCHECK_CHUNK, &na) || !w->target->faFileRead(dst, b, NVCHECK_CHUNK, &nb)) {
      same = false;
      break;
    }
    // The comparison comes before the end test, so a target that still delivers bytes when the
    // source has ended counts as different. Two equal files of 40000 bytes take reads of 16384,
    // 16384, 7232 and 0 bytes; the last one ends the loop with same still true.
    if (na != nb || memcmp(a, b, na) != 0) same = false;
    if (na == 0) break;
  }
  kofree(a);
  kofree(b);
  return same;
}

// A null dstDir means that the target lacks this file, not that the target directory is missing:
// compareLevel passes null for a name found on the source side alone. The source file is opened
// even then, so a file that cannot be opened is an error and not a difference.
void compareFile(Walk* w, FaDirListing* srcDir, FaDirListing* dstDir, const char* name) {
  FilePtr src = openIn(w->source, srcDir, name);
  if (!src) {
    w->ok = false;
    return;
  }
  if (dstDir == nullptr) {
    addDiff(w, name, NVDIFF_ONLY_SOURCE);
    return;
  }
  FilePtr dst = openIn(w->target, dstDir, name);
  if (!dst) {
    w->ok = false;
    return;
  }
  bool failed = false;
  bool same = sameContent(w, src.get(), dst.get(), &failed);
  // An error outranks the result: no difference is listed for a file that could not be judged.
  if (failed) w->ok = false;
  else if (!same) addDiff(w, name, NVDIFF_DIFFERENT);
}

const char* fileName(FA_FILOWIO* fa, FaDirEntry* e) { return e != nullptr ? fa->faDirFileName(e) : nullptr; }
const char* subdirName(FA_FILOWIO* fa, FaDirEntry* e) { return e != nullptr ? fa->faDirSubdirName(e) : nullptr; }

// Byte order of the listings: unsigned, case-sensitive.
int order(const char* a, const char* b) {
  // An exhausted listing has a null name, which sorts behind every real one, so the rest of the
  // other listing is worked off. Both being null does not occur, because the loops stop first.
  if (a == nullptr) return 1;
  if (b == nullptr) return -1;
  return strcmp(a, b);
}

void compareLevel(Walk* w, FaDirListing* srcDir, FaDirListing* dstDir);

FaDirListing* openSub(FA_FILOWIO* fa, const char* path) { return fa->faDirOpen(fa->context, path); }

void compareSubdir(Walk* w, const char* name, bool inSource, bool inTarget) {
  size_t length = strlen(w->path);
  int n = length == 0 ? snprintf(w->path, NVCHECK_PATH_MAX, "%s", name)
                      : snprintf(w->path + length, NVCHECK_PATH_MAX - length, "/%s", name);
  // snprintf answers the length it wanted to write, which reveals a cut path. With 250 characters
  // in place, "/abcd" gives 255 and fits, while "/abcde" gives 256 and leaves no room for the
  // terminator. The subtree is then skipped and the comparison fails.
  if (n < 0 || length + (size_t)n >= NVCHECK_PATH_MAX) {
    w->path[length] = 0;
    w->ok = false;
    return;
  }
  FaDirListing* src = inSource ? openSub(w->source, w->path) : nullptr;
  FaDirListing* dst = inTarget ? openSub(w->target, w->path) : nullptr;
  // A null listing tells compareLevel that the directory is absent on that side. A failed open
  // must therefore not get there, or the files of the other side would be listed as one-sided.
  if ((inSource && src == nullptr) || (inTarget && dst == nullptr)) w->ok = false;
  else compareLevel(w, src, dst);
  // The close stands left of && so that the listing is released even when ok is already false.
  if (src != nullptr) w->ok = w->source->faDirClose(src) && w->ok;
  if (dst != nullptr) w->ok = w->target->faDirClose(dst) && w->ok;
  w->path[length] = 0;
}

// Merges two sorted listings, files first, then subdirectories. Source a, c against target b, c
// lists a as source-only and b as target-only, and compares the contents of c. This works only
// while both listings are sorted the way order() compares; otherwise equal names would pass each
// other and appear as two differences.
void compareLevel(Walk* w, FaDirListing* srcDir, FaDirListing* dstDir) {
  FaDirEntry* s = srcDir != nullptr ? w->source->faDirFirstFile(srcDir) : nullptr;
  FaDirEntry* t = dstDir != nullptr ? w->target->faDirFirstFile(dstDir) : nullptr;
  while (s != nullptr || t != nullptr) {
    const char* sn = fileName(w->source, s);
    const char* tn = fileName(w->target, t);
    int c = order(sn, tn);
    if (c == 0) {
      compareFile(w, srcDir, dstDir, sn);
      s = w->source->faDirNextFile(s);
      t = w->target->faDirNextFile(t);
    } else if (c < 0) {
      compareFile(w, srcDir, nullptr, sn);
      s = w->source->faDirNextFile(s);
    } else {
      addDiff(w, tn, NVDIFF_ONLY_TARGET);
      t = w->target->faDirNextFile(t);
    }
  }
  s = srcDir != nullptr ? w->source->faDirFirstSubdir(srcDir) : nullptr;
  t = dstDir != nullptr ? w->target->faDirFirstSubdir(dstDir) : nullptr;
  while (s != nullptr || t != nullptr) {
    const char* sn = subdirName(w->source, s);
    const char* tn = subdirName(w->target, t);
    int c = order(sn, tn);
    if (c == 0) {
      compareSubdir(w, sn, true, true);
      s = w->source->faDirNextSubdir(s);
      t = w->target->faDirNextSubdir(t);
    } else if (c < 0) {
      compareSubdir(w, sn, true, false);
      s = w->source->faDirNextSubdir(s);
    } else {
      compareSubdir(w, tn, false, true);
      t = w->target->faDirNextSubdir(t);
    }
  }
}

// Stands in for a null filter; false means that the file is not left out.
bool keepAll(const char*, const char*) { return false; }

}  // namespace

bool nvCheckSemaphoreFilter(const char* path, const char* name) {
  return path[0] == 0 && kostrcasecmp(name, PARTSEMA_FILE_NAME) == 0;
}

// The caller initialises diffs and frees it with nvBlockDiffListFree also after a false answer,
// since differences found before or after the error stay in the list.
bool partitionCompare(FA_FILOWIO* source, FA_FILOWIO* target, kolistHead* diffs, NvCheckFilter filter) {
  if (source == nullptr || target == nullptr || diffs == nullptr) return false;
  Walk w{source, target, diffs, filter != nullptr ? filter : keepAll, {}, true};
  FaDirListing* src = source->faDirOpen(source->context, "");
  FaDirListing* dst = target->faDirOpen(target->context, "");
  if (src == nullptr || dst == nullptr) w.ok = false;
  else compareLevel(&w, src, dst);
  if (src != nullptr) w.ok = source->faDirClose(src) && w.ok;
  if (dst != nullptr) w.ok = target->faDirClose(dst) && w.ok;
  return w.ok;
}

bool nvBlockDiffListFree(kolistHead* diffs) {
  bool ok = true;
  kostrpart* part = diffPart();
  while (kolistNode* node = kolistDeleteFirst(diffs)) {
    // The cast relies on node being the first member of NvBlockDiff. A string that cannot be
    // released makes the answer false but does not stop the freeing.
    auto* diff = reinterpret_cast<NvBlockDiff*>(node);
    ok = kostrpartFree(part, diff->path) == 0 && ok;
    ok = kostrpartFree(part, diff->name) == 0 && ok;
    kofree(diff);
  }
  return ok;
}
