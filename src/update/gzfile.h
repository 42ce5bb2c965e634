#pragma once
// Gzip files and gzip streams: zlib's gz file functions (mode letters "r",
// "w", "a", a level digit, "f" filtered, "h" Huffman only, "R" run length,
// "F" fixed codes; "+" is refused; an 8192-byte buffer; zlib's error
// texts), extended by a read stream over a caller's descriptor that may
// read only a given number of bytes, a write stream that hands its output
// to a callback, and access to the gzip header through zlib's gz_header.
//
// The compression is zlib's stream API. zlib's own gz functions are hidden
// (Z_SOLO) wherever this header is seen, so that these take their names;
// a file that needs zlib.h must include it through this header.
//
// Reading: a gzip member is inflated and its CRC-32 and length checked;
// further members follow; anything after a member that is not a gzip
// header ends the data. Input that is no gzip data at all is passed
// through unchanged. An error stops every later read or write of that
// stream (gzerror tells which).
//
// A stream belongs to one task at a time; nothing here locks.
#ifndef Z_SOLO
#define Z_SOLO
#endif
#include <zlib.h>

#include <stdint.h>

typedef struct GzStream* gzFile;

// Called with each piece of compressed output; must answer `length`.
typedef int (*GzOutputFn)(const void* data, unsigned length, void* user);

#define GZ_BUFFER_BYTES 8192u

// Opens `path` (binary, permission 0666): "r" read, "w" create and
// truncate, "a" create and append. Null when the mode has no r, w or a,
// holds "+", the file cannot be opened or memory is short.
gzFile gzopen(const char* path, const char* mode);
// Uncompressed bytes read into `buffer` (0 at the end of the data), -1 on
// an error.
int gzread(gzFile stream, void* buffer, unsigned length);
// `length` when every byte was taken, 0 on an error.
int gzwrite(gzFile stream, const void* data, unsigned length);
// Back to the first byte of a read stream; -1 for any other stream or when
// the descriptor cannot seek.
int gzrewind(gzFile stream);
// Finishes (a writer writes its trailer), closes the descriptor and frees
// the stream: 0 (Z_OK), Z_ERRNO (-1) when a write or the close failed,
// Z_STREAM_ERROR (-2) for none.
int gzclose(gzFile stream);
// The last error's text ("<path>: <message>", "" when none) and code.
const char* gzerror(gzFile stream, int* errorCode);

// A read stream over `fd`, positioned where the gzip data begins. It reads
// at most `byteLimit` compressed bytes (-1: no limit). When the input is no
// gzip data and `recordSize` is not 0, the input buffered while looking
// for a header is handed out in multiples of `recordSize` first (the rest
// follows). The descriptor stays the caller's. Null when memory is short.
gzFile gz_attach(int fd, int level, int64_t byteLimit, uint32_t recordSize);
// Frees a read stream without closing its descriptor; 0, or -2 for none or
// a stream that is not a read stream.
int gzclose_attached(gzFile stream);
// A write stream without descriptor: compressed output goes to `output`.
gzFile gz_streaming(GzOutputFn output, int level, void* user);
// gzwrite on a streaming writer (0 for any other stream).
int gzwrite_stream(gzFile stream, const void* data, unsigned length);
// Writes the trailer through the callback and frees the writer: 0, -1 when
// the callback or deflate failed, -2 for none or another kind of stream.
int gzclose_stream(gzFile stream);

// Reads the gzip header of a read stream into `header` (name, comment and
// extra go to the caller's buffers with their sizes, as zlib fills them)
// and leaves the stream at its first data byte: 0 when a header was read,
// -2 otherwise (no gzip data, an empty file, none).
int gzGetHeader(gzFile stream, gz_header* header);
// Read streams fill `header` with the header of each member they start;
// write streams write it, when set before the first write. Null removes
// the record. 0, or -2 for no stream.
int gzSetHeader(gzFile stream, gz_header* header);
