#pragma once
// Tar archives over any byte stream given as open, read or write, and
// close: plain files, gz streams, sections of a transfer module.
//
// Writer: v7 headers without "ustar" magic (see tar_header.h), names over
// 99 characters behind a "././@LongLink" entry of type 'L', the archive
// ended by two zero blocks and padded with zero blocks to a whole buffer.
// Reader: v7, POSIX ustar (name prefix) and GNU headers with 'L' long
// names; ends at the first zero block.
//
// A TarStream owns a buffer of n 512-byte blocks (n at least 20) and
// belongs to one task at a time.
#include <cstdint>

struct TarStreamOps {
  // The stream for `argument`, or null.
  void* (*open)(void* argument);
  // Moves up to `length` bytes; the count, 0 at the end, below 0 on an
  // error.
  int32_t (*transfer)(void* stream, void* bytes, uint32_t length);
  bool (*close)(void* stream);
};

// Where the writer reads a file's data.
struct TarFileOps {
  void* (*open)(void* argument);
  // The count, 0 at the end, below 0 on an error.
  int32_t (*read)(void* file, void* bytes, uint32_t length);
  bool (*close)(void* file);
};

// What the reader does with the entries.
struct TarEntryOps {
  bool (*directory)(void* argument, const char* name);
  // A handle for the file's data, or null to fail the extraction.
  void* (*openFile)(void* argument, const char* name, uint64_t size);
  // The count taken (at most length), 0 or below on an error.
  int32_t (*write)(void* file, const void* bytes, uint32_t length);
  bool (*close)(void* file);
};

struct TarStream;

constexpr uint32_t kTarMinBlocks = 20;
constexpr uint32_t kTarMaxBlocks = 65536;

// Null when the stream does not open, n is above kTarMaxBlocks or memory
// is short.
TarStream* tarWriterOpen(const TarStreamOps* ops, void* argument, uint32_t blocks);
// A directory entry `name` + "/", size 0. False when a block could not be
// written or the name is kTarNameMax - 1 characters or longer.
bool tarWriterAddDir(TarStream* writer, const char* name);
// A file entry with `size` bytes read through `file`; a file shorter than
// that is padded with zeros, a longer one cut. False when the file does
// not open or close, a read fails or a block could not be written.
bool tarWriterAddFile(TarStream* writer, const char* name, uint64_t size, const TarFileOps* file, void* argument);
// Writes the end of the archive, flushes, closes the stream and frees the
// writer: true when all of it succeeded.
bool tarWriterClose(TarStream* writer);

TarStream* tarReaderOpen(const TarStreamOps* ops, void* argument, uint32_t blocks);
// True when the archive was read to its end marker and every entry
// operation succeeded; false on the first failure (the caller keeps or
// removes what was written).
bool tarReaderExtract(TarStream* reader, const TarEntryOps* entries, void* argument);
// Closes the stream and frees the reader: the close result.
bool tarReaderClose(TarStream* reader);
