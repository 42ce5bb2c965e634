// koZipExtract: a ".tar", ".tar.gz" or ".gz" file into a directory.
#include <cstdio>
#include <cstring>

#include "kernel/base/kopath.h"
#include "update/gzfile.h"
#include "update/kozip.h"
#include "update/kozip_files.h"
#include "update/kozip_int.h"

namespace {

// Entry names come from the archive, which anyone may have made: only
// relative names that stay below the target are taken.
bool staysBelow(const char* name) {
  // An empty name would stand for the target itself.
  if (!*name || *name == '/') return false;
  for (const char* p = name; *p;) {
    const char* end = std::strchr(p, '/');
    size_t length = end ? static_cast<size_t>(end - p) : std::strlen(p);
    // Only a component that is exactly ".." is refused: "a/../b" fails at its second component,
    // while "a..b/c" passes.
    if (length == 2 && p[0] == '.' && p[1] == '.') return false;
    p += length;
    if (*p == '/') ++p;
  }
  return true;
}

// Checks the name before joining it to the target. Both the tar callbacks and unpackGz get their
// output paths here, so this is the one place that keeps them below the target.
bool targetPath(const char* target, const char* name, char path[kKoZipPathBytes]) {
  return staysBelow(name) && koPathBuild(path, kKoZipPathBytes, '/', target, name, nullptr) >= 1;
}

// The argument is the target directory that unpackTar hands to tarReaderExtract.
bool makeDirectory(void* argument, const char* name) {
  char path[kKoZipPathBytes];
  return targetPath(static_cast<const char*>(argument), name, path) && koZipFiles().makeDirs(path, true);
}

void* openOutput(void* argument, const char* name, uint64_t) {
  char path[kKoZipPathBytes];
  // The parent directories are made here as well, for archives that list a file without an entry
  // for its directory.
  if (!targetPath(static_cast<const char*>(argument), name, path) || !koZipFiles().makeDirs(path, false))
    return nullptr;
  return koZipFiles().openWrite(path);
}

int32_t writeOutput(void* file, const void* bytes, uint32_t length) { return koZipFiles().write(file, bytes, length); }
bool closeOutput(void* file) { return koZipFiles().close(file); }

const TarEntryOps kEntries = {makeDirectory, openOutput, writeOutput, closeOutput};

uint16_t unpackTar(const char* archive, KoZipArchiveKind kind, const char* target) {
  // The reader gets this struct's address, so it must outlive tarReaderClose.
  KoZipGzipTarget gzipSource{archive, "rb"};
  TarStream* reader = kind == KoZipArchiveKind::tar
                          ? tarReaderOpen(&kKoZipPlainReader, const_cast<char*>(archive), kTarMinBlocks)
                          : tarReaderOpen(&kKoZipGzipReader, &gzipSource, kTarMinBlocks);
  if (!reader) return KOZIP_E_NOT_FOUND;
  bool ok = tarReaderExtract(reader, &kEntries, const_cast<char*>(target));
  // Kept apart from the return so that the reader is closed even when extraction failed.
  bool closed = tarReaderClose(reader);
  return ok && closed ? KOZIP_OK : KOZIP_E_FAILED;
}

// The output name: the last component of the stored name (a stored path
// could point anywhere), else the archive's name without ".gz".
void outputName(gzFile gz, const char* archive, char name[kKoZipPathBytes]) {
  // zlib stores at most name_max bytes and leaves out the terminating zero when a name fills them,
  // hence the spare byte that is set to zero below.
  char stored[kKoZipPathBytes + 1] = "";
  gz_header header{};
  header.name = reinterpret_cast<Bytef*>(stored);
  header.name_max = kKoZipPathBytes;
  // gzGetHeader rewinds the stream, so unpackGz still reads the data from its first byte.
  if (gzGetHeader(gz, &header) == Z_OK) {
    stored[kKoZipPathBytes] = '\0';
    const char* base = koZipBaseName(stored);
    // A header without a name leaves the text empty; "." and ".." would name directories. All
    // three fall back to the archive's name.
    if (*base && std::strcmp(base, ".") != 0 && std::strcmp(base, "..") != 0) {
      std::snprintf(name, kKoZipPathBytes, "%s", base);
      return;
    }
  }
  const char* base = koZipBaseName(archive);
  // koZipExtract comes here only for the gz kind, so the last three characters are the suffix:
  // "log.txt.gz" has 10, and the first 7 give "log.txt".
  std::snprintf(name, kKoZipPathBytes, "%.*s", static_cast<int>(std::strlen(base) - 3), base);
}

uint16_t unpackGz(const char* archive, const char* target) {
  gzFile gz = gzopen(archive, "rb");
  if (!gz) return KOZIP_E_NOT_FOUND;
  char name[kKoZipPathBytes];
  outputName(gz, archive, name);
  const KoZipFileOps& files = koZipFiles();
  char path[kKoZipPathBytes];
  // The name is already a single component, but it still goes through the same check and the
  // length limit of the joined path.
  void* out = targetPath(target, name, path) ? files.openWrite(path) : nullptr;
  if (!out) {
    gzclose(gz);
    return KOZIP_E_OPEN;
  }
  uint16_t status = KOZIP_OK;
  unsigned char piece[kKoZipCopyBytes];
  for (;;) {
    int n = gzread(gz, piece, sizeof piece);
    // A wrong checksum shows only at the end of a member, when most of the output may already be
    // written; the status is then the only sign of it.
    if (n < 0) status = KOZIP_E_FAILED;
    if (n <= 0) break;
    if (files.write(out, piece, static_cast<uint32_t>(n)) != n) {
      status = KOZIP_E_SHORT_WRITE;
      break;
    }
  }
  // Closing can report a failed write late, but it does not replace an earlier error.
  if (!files.close(out) && status == KOZIP_OK) status = KOZIP_E_SHORT_WRITE;
  gzclose(gz);
  return status;
}

}  // namespace

// The archive must exist and have a known kind before the target directory is created, so a wrong
// name leaves no empty directory.
extern "C" uint16_t koZipExtract(const char* archiveDevice, const char* archivePath, const char* targetDevice,
                                 const char* targetDirectory) {
  char archive[kKoZipPathBytes];
  char target[kKoZipPathBytes];
  if (uint16_t status = koZipResolve(archiveDevice, archivePath, archive)) return status;
  if (uint16_t status = koZipResolve(targetDevice, targetDirectory, target)) return status;
  const KoZipFileOps& files = koZipFiles();
  // The size is not needed, and the status function accepts null for it.
  KoZipKind archiveKind = files.status(archive, nullptr);
  if (archiveKind != KoZipKind::file && archiveKind != KoZipKind::directory) return KOZIP_E_NOT_FOUND;
  KoZipArchiveKind kind;
  if (!koZipArchiveKind(archive, &kind)) return KOZIP_E_KIND;
  if (!files.makeDirs(target, true)) return KOZIP_E_OPEN;
  if (kind == KoZipArchiveKind::gz) return unpackGz(archive, target);
  return unpackTar(archive, kind, target);
}
