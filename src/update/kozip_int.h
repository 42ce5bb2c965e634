#pragma once
// Inside the archive packer: device paths, archive kinds, the gzip mode
// and the tar streams over plain and gzip files.
#include <cstddef>
#include <cstdint>

#include "update/tar_stream.h"

constexpr uint32_t kKoZipPathBytes = 256;
// Pieces in which ".gz" files are copied.
constexpr uint32_t kKoZipCopyBytes = 1024;

enum class KoZipArchiveKind { tarGz, tar, gz };

// The device's directory joined with `relative`: 0, or the packer's code.
uint16_t koZipResolve(const char* device, const char* relative, char full[kKoZipPathBytes]);
// False for an ending other than ".tar.gz", ".tar" and ".gz".
bool koZipArchiveKind(const char* path, KoZipArchiveKind* kind);
// The gzip open mode of an options text (null: the default options).
void koZipGzipMode(const char* options, char* mode, size_t size);
// The position after the last "/" or "\".
const char* koZipBaseName(const char* path);

// Stream operations whose open argument is the path: a plain file (read
// or write through the packer's file table) and gzip files (the mode
// given by the argument's `mode`).
extern const TarStreamOps kKoZipPlainReader;
extern const TarStreamOps kKoZipPlainWriter;
struct KoZipGzipTarget {
  const char* path;
  const char* mode;
};
extern const TarStreamOps kKoZipGzipReader;
extern const TarStreamOps kKoZipGzipWriter;
