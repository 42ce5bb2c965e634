// koZipArchive: a file or directory tree into a ".tar", ".tar.gz" or
// ".gz" file.
#include <cstring>

#include "update/gzfile.h"
#include "update/kozip.h"
#include "update/kozip_files.h"
#include "update/kozip_int.h"

namespace {

// Directory levels below the source directory that are packed.
constexpr int kMaxDepth = 16;
// The gzip header's code for Unix as the system the file was made on.
constexpr int kOsUnix = 3;

// The state of one walk, passed through the listing callback. One path buffer serves all levels:
// visitEntry appends a name and cuts it off again. For the source "/data/app", nameStart is 6, so
// entries are called "app", "app/x" and so on, while the full path opens the file.
struct Walk {
  TarStream* writer;
  char path[kKoZipPathBytes];
  size_t nameStart;  // entry names begin at the source's last component
  int depth;
  bool ok;
};

void* openSource(void* argument) { return koZipFiles().openRead(static_cast<const char*>(argument)); }
int32_t readSource(void* file, void* bytes, uint32_t length) { return koZipFiles().read(file, bytes, length); }
bool closeSource(void* file) { return koZipFiles().close(file); }
const TarFileOps kSourceFile = {openSource, readSource, closeSource};

bool addFile(Walk* w, uint64_t size) {
  // The path goes in twice, cut to the entry name and whole as the argument for openSource. It is
  // only valid during this call, since visitEntry shortens it afterwards.
  return tarWriterAddFile(w->writer, w->path + w->nameStart, size, &kSourceFile, w->path);
}

// Declared early because visitEntry and addDirectory call each other, once per directory level.
bool addDirectory(Walk* w);

bool visitEntry(void* user, const char* name) {
  auto* w = static_cast<Walk*>(user);
  size_t length = std::strlen(w->path);
  // The extra 1 is the slash, and >= leaves room for the terminating zero. One path that does not
  // fit fails the whole walk.
  if (length + 1 + std::strlen(name) >= kKoZipPathBytes) return w->ok = false;
  w->path[length] = '/';
  std::strcpy(w->path + length + 1, name);
  uint64_t size = 0;
  switch (koZipFiles().status(w->path, &size)) {
    case KoZipKind::directory:
      w->ok = addDirectory(w);
      break;
    case KoZipKind::file:
      w->ok = addFile(w, size);
      break;
    case KoZipKind::missing:  // gone since the listing
      break;
    case KoZipKind::other:  // links and special files are not packed
      break;
  }
  // The next sibling is appended to the same directory path, so it must be restored whatever
  // happened to this entry.
  w->path[length] = '\0';
  return w->ok;
}

bool addDirectory(Walk* w) {
  // The source itself is depth 0, so a directory at depth 16 is still packed and one at 17 fails
  // the archive instead of being left out silently.
  if (w->depth > kMaxDepth) return false;
  // The directory's own entry precedes its contents, so empty directories are kept too.
  if (!tarWriterAddDir(w->writer, w->path + w->nameStart)) return false;
  ++w->depth;
  bool listed = koZipFiles().list(w->path, visitEntry, w);
  --w->depth;
  return listed && w->ok;
}

uint16_t packTar(const char* archive, KoZipArchiveKind kind, const char* source, KoZipKind sourceKind,
                 uint64_t sourceSize, const char* mode) {
  size_t length = std::strlen(source);
  // A trailing separator would leave no last component to name the entries by.
  if (source[length - 1] == '/' || source[length - 1] == '\\') return KOZIP_E_FAILED;
  const char* name = koZipBaseName(source);
  if (name == source && std::strchr(source, ':')) return KOZIP_E_FAILED;
  // The writer gets this struct's address, so it must stay in scope until tarWriterClose.
  KoZipGzipTarget gzipTarget{archive, mode};
  TarStream* writer = kind == KoZipArchiveKind::tar
                          ? tarWriterOpen(&kKoZipPlainWriter, const_cast<char*>(archive), kTarMinBlocks)
                          : tarWriterOpen(&kKoZipGzipWriter, &gzipTarget, kTarMinBlocks);
  if (!writer) return KOZIP_E_OPEN;
  Walk w{writer, {}, static_cast<size_t>(name - source), 0, true};
  std::strcpy(w.path, source);
  bool ok = sourceKind == KoZipKind::directory ? addDirectory(&w) : addFile(&w, sourceSize);
  // Closing runs after a failed walk as well, and its result counts, as the last blocks may only
  // be written then.
  bool closed = tarWriterClose(writer);
  return ok && closed ? KOZIP_OK : KOZIP_E_FAILED;
}

uint16_t packGz(const char* archive, const char* source, KoZipKind sourceKind, const char* mode) {
  if (sourceKind != KoZipKind::file) return KOZIP_E_NOT_FOUND;
  const KoZipFileOps& files = koZipFiles();
  void* in = files.openRead(source);
  if (!in) return KOZIP_E_NOT_FOUND;
  gzFile gz = gzopen(archive, mode);
  if (!gz) {
    files.close(in);
    return KOZIP_E_OPEN;
  }
  gz_header header{};
  // The stored base name is what unpacking later uses for the output file.
  header.name = reinterpret_cast<Bytef*>(const_cast<char*>(koZipBaseName(source)));
  header.os = kOsUnix;
  // Must come before the first gzwrite, which passes the record to deflate. The record is a local,
  // and gzclose below runs while it still exists.
  gzSetHeader(gz, &header);
  uint16_t status = KOZIP_OK;
  unsigned char piece[kKoZipCopyBytes];
  for (;;) {
    int32_t n = files.read(in, piece, sizeof piece);
    if (n < 0) status = KOZIP_E_FAILED;
    if (n <= 0) break;
    int written = gzwrite(gz, piece, static_cast<unsigned>(n));
    if (written != n) {
      status = written <= 0 ? KOZIP_E_FAILED : KOZIP_E_SHORT_WRITE;
      break;
    }
  }
  files.close(in);
  // gzclose writes the remaining data and the trailer, so a full disk may only show here. An
  // earlier status is kept.
  if (gzclose(gz) != Z_OK && status == KOZIP_OK) status = KOZIP_E_FAILED;
  return status;
}

}  // namespace

// Checks names, source and archive kind before it creates anything, so a wrong call leaves no
// empty archive behind.
extern "C" uint16_t koZipArchive(const char* archiveDevice, const char* archivePath, const char* sourceDevice,
                                 const char* sourcePath, const char* options) {
  char archive[kKoZipPathBytes];
  char source[kKoZipPathBytes];
  if (uint16_t status = koZipResolve(archiveDevice, archivePath, archive)) return status;
  if (uint16_t status = koZipResolve(sourceDevice, sourcePath, source)) return status;
  const KoZipFileOps& files = koZipFiles();
  uint64_t size = 0;
  KoZipKind sourceKind = files.status(source, &size);
  if (sourceKind == KoZipKind::file) {
    // A trial open finds an unreadable source before the archive is opened and an older one
    // overwritten.
    void* probe = files.openRead(source);
    if (!probe) return KOZIP_E_NOT_FOUND;
    files.close(probe);
  } else if (sourceKind != KoZipKind::directory) {
    return KOZIP_E_NOT_FOUND;
  }
  KoZipArchiveKind kind;
  if (!koZipArchiveKind(archive, &kind)) return KOZIP_E_KIND;
  // Makes only the directories above the archive. The result is not tested, since a missing
  // directory makes the opening of the archive fail.
  files.makeDirs(archive, false);
  char mode[kKoZipPathBytes];
  koZipGzipMode(options, mode, sizeof mode);
  if (kind == KoZipArchiveKind::gz) return packGz(archive, source, sourceKind, mode);
  return packTar(archive, kind, source, sourceKind, size, mode);
}
