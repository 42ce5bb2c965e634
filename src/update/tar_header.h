#pragma once
// The 512-byte tar header block, as written and as read.
//
//   offset size  field
//   0      100   name (first 100 bytes; no terminator needed when full)
//   100    8     mode, octal: 040200 directories, 0100000 files
//   108    8     user id, octal
//   116    8     group id, octal
//   124    12    size in bytes, octal
//   136    12    modification time, seconds since 1970, octal
//   148    8     checksum: sum of the 512 bytes as unsigned, this field
//                counted as eight blanks; octal
//   156    1     type: '0' or NUL file, '5' directory, 'L' long name
//   157    100   link name
//   257    6     "ustar" NUL (POSIX; GNU tar writes "ustar  " NUL)
//   263    2     version
//   265    32    user name
//   297    32    group name
//   329    8     device major
//   337    8     device minor
//   345    155   name prefix (POSIX ustar only)
//   500    12    unused
//
// The writer fills only 0-156 (no magic): the v7 layout. Beyond byte 156
// a header holds zeros, except the tail of an entry name longer than 157
// bytes, which the name copy leaves there (the name is copied whole and
// the fields written over it).
#include <cstddef>
#include <cstdint>

constexpr uint32_t kTarBlock = 512;
// Entry names, long names included, are shorter than this.
constexpr uint32_t kTarNameMax = 512;
constexpr char kTarLongLinkName[] = "././@LongLink";

struct TarHeader {
  char name[100];
  char mode[8];
  char uid[8];
  char gid[8];
  char size[12];
  char mtime[12];
  char checksum[8];
  char type;
  char linkName[100];
  char magic[6];
  char version[2];
  char userName[32];
  char groupName[32];
  char devMajor[8];
  char devMinor[8];
  char prefix[155];
  char unused[12];
};
static_assert(sizeof(TarHeader) == kTarBlock);
static_assert(offsetof(TarHeader, mode) == 100);
static_assert(offsetof(TarHeader, uid) == 108);
static_assert(offsetof(TarHeader, gid) == 116);
static_assert(offsetof(TarHeader, size) == 124);
static_assert(offsetof(TarHeader, mtime) == 136);
static_assert(offsetof(TarHeader, checksum) == 148);
static_assert(offsetof(TarHeader, type) == 156);
static_assert(offsetof(TarHeader, linkName) == 157);
static_assert(offsetof(TarHeader, magic) == 257);
static_assert(offsetof(TarHeader, prefix) == 345);

// The sum of the block's bytes as unsigned, the checksum field counted as
// blanks.
uint32_t tarHeaderChecksum(const unsigned char* block);
// An octal field: leading blanks, then digits up to a NUL, a blank or the
// field's end; a field without digits is 0. False when anything else
// follows.
bool tarParseOctal(const char* field, size_t width, uint64_t* value);
