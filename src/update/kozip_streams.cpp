// Tar streams of the archive packer: plain files through the packer's
// file table, gzip files through the gz layer.
#include "update/gzfile.h"
#include "update/kozip_files.h"
#include "update/kozip_int.h"

namespace {

// Fits plain files and gzip files to the tar layer's open, transfer and close. The plain functions
// expect the path itself as their argument, while openGzip expects a KoZipGzipTarget, so argument
// and table must be chosen together.
void* openPlainRead(void* argument) { return koZipFiles().openRead(static_cast<const char*>(argument)); }
void* openPlainWrite(void* argument) { return koZipFiles().openWrite(static_cast<const char*>(argument)); }
int32_t readPlain(void* file, void* bytes, uint32_t length) { return koZipFiles().read(file, bytes, length); }
int32_t writePlain(void* file, void* bytes, uint32_t length) { return koZipFiles().write(file, bytes, length); }
bool closePlain(void* file) { return koZipFiles().close(file); }

void* openGzip(void* argument) {
  auto* target = static_cast<const KoZipGzipTarget*>(argument);
  return gzopen(target->path, target->mode);
}
int32_t readGzip(void* stream, void* bytes, uint32_t length) {
  return gzread(static_cast<gzFile>(stream), bytes, length);
}
// A count of 0 becomes -1, as 0 means the end in a transfer and a write that moved nothing has
// failed.
int32_t writeGzip(void* stream, void* bytes, uint32_t length) {
  int n = gzwrite(static_cast<gzFile>(stream), bytes, length);
  return n > 0 ? n : -1;
}
// gzclose writes out what is still held back, so for a writer this result can be the first sign of
// a failed write.
bool closeGzip(void* stream) { return gzclose(static_cast<gzFile>(stream)) == Z_OK; }

}  // namespace

const TarStreamOps kKoZipPlainReader = {openPlainRead, readPlain, closePlain};
const TarStreamOps kKoZipPlainWriter = {openPlainWrite, writePlain, closePlain};
const TarStreamOps kKoZipGzipReader = {openGzip, readGzip, closeGzip};
const TarStreamOps kKoZipGzipWriter = {openGzip, writeGzip, closeGzip};
