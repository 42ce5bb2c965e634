#pragma once
// Module images: the one contiguous byte image of every module, the same
// in a module file, a transfer container and the module store. All numbers
// are big-endian. Layout, in this order:
//
//   offset        size      contents
//   0             32        header (below)
//   32            4*(N+1)   section offset table; word i = start of section
//                           i from offset 0, word N = end of the last one
//   36+4N         ext       header extension (optional): zero-terminated
//                           first string (the long name, or empty), the
//                           scope XML, zero padding
//   word 0        ...       sections 0..N-1, section i = [word i, word i+1)
//   T = L-4*nb    4*nb      block checksum table, nb = ceil(L / 512), absent
//                           when header byte 23 bit 0 is set (then T = L)
//
// Header:
//   offset  size  field
//   0       2     magic 0x2B97
//   2       1     module type
//   3       1     attributes (bit 1: background block check)
//   4       8     name: packed, or 0xBF + 24-bit offset (from offset 4) of
//                 a zero-terminated long name in bytes 9..11
//   12      1     passed on unchanged
//   13      1     section count N
//   14      4     total length L, block checksum table included
//   18      5     copied from the creator's template
//   23      1     checksum options (bit 0: no block table; bit 4: may link
//                 against private symbols)
//   24      1     GOT description section index, 0 = none
//   25      1     dependency section index, 0 = none
//   26      1     flags (0x40 do not install, 0x30 inventory, 0x80 on demand)
//   27      3     not interpreted
//   30      2     header checksum: the sixteen words at 0..30 sum to 0
//
// Block i of the image is [508*i, min(508*i + 508, T)); table word i makes
// the sum of the block's whole big-endian words 0 modulo 2^32.
//
// Every function bounds itself by the header's total length L: the caller
// vouches that the image holds L bytes. An image from a file or a transfer
// is first checked against the bytes that actually arrived (MO_chk_image).
// No function locks except MO_write (see mo_safe_write.h).
#include <stddef.h>
#include <stdint.h>

typedef struct ModuleImageHeader {
  uint8_t magic[2];
  uint8_t moduleType;
  uint8_t attributes;
  uint8_t name[8];
  uint8_t passOn;
  uint8_t sectionCount;
  uint8_t totalLength[4];
  uint8_t templateBytes[5];
  uint8_t checksumOption;
  uint8_t gotSection;
  uint8_t dependencySection;
  uint8_t flags;
  uint8_t reserved[3];
  uint8_t headerChecksum[2];
} ModuleImageHeader;

#ifdef __cplusplus
static_assert(sizeof(ModuleImageHeader) == 32, "module image header");
static_assert(offsetof(ModuleImageHeader, moduleType) == 2, "module type");
static_assert(offsetof(ModuleImageHeader, name) == 4, "name field");
static_assert(offsetof(ModuleImageHeader, sectionCount) == 13, "section count");
static_assert(offsetof(ModuleImageHeader, totalLength) == 14, "total length");
static_assert(offsetof(ModuleImageHeader, checksumOption) == 23, "checksum option");
static_assert(offsetof(ModuleImageHeader, dependencySection) == 25, "dependency section");
static_assert(offsetof(ModuleImageHeader, flags) == 26, "flags");
static_assert(offsetof(ModuleImageHeader, headerChecksum) == 30, "header checksum");
#endif

enum {
  MO_MAGIC = 0x2B97,
  MO_HEADER_SIZE = 32,
  MO_BLOCK_SIZE = 508,
  MO_LONG_NAME_MARK = 0xBF,
  MO_LONG_NAME_MAX = 255,
  MO_OPT_NO_BLOCK_TABLE = 0x01,
  MO_OPT_PRIVATE_SYMBOLS = 0x10,
  MO_TYPE_NO_INFO = 0x52,  // 'R': no module information section
};

enum {
  MO_E_IMAGE = 3010,    // wrong magic, truncated header or wrong header checksum
  MO_E_OFFSET = 3011,   // an offset outside the image or the section
  MO_E_SECTION = 3012,  // section number not below the section count
  MO_E_END = 3013,      // an end outside the image or the section
  MO_E_BLOCK = 3014,    // block outside the image
};

// Name kinds of MO_get_name.
enum {
  MO_NAME_QUALIFIED = 0,  // scope "::" name, "::" name without a scope
  MO_NAME_SCOPE = 1,
  MO_NAME_BARE = 2,
  MO_NAME_DISPLAY = 3,    // qualified with a scope, else the bare name
};

#ifdef __cplusplus
extern "C" {
#endif

// Checks an image of `size` bytes as it arrived from a file or a transfer:
// the header (MO_E_IMAGE), the total length against `size` (MO_E_END),
// the offset table and section order inside [36 + 4N, T] and the long-name
// reference (MO_E_OFFSET). Block checksums are MO_chk_checksum's business.
uint16_t MO_chk_image(const void* image, uint32_t size);

// Address of byte `offset` of a section. Offset 0 of an empty section is
// allowed while it lies inside the image.
uint16_t MO_read(void* image, uint8_t section, uint32_t offset, void** address);
uint16_t MO_section_lng(const void* image, uint8_t section, uint32_t* length);
// Copies into a section one 508-byte block at a time, keeping the block
// checksums valid across a power failure.
uint16_t MO_write(void* image, uint8_t section, uint32_t offset, uint32_t length, const void* source);
// Header byte 23.
uint8_t MO_get_checksum_option(const void* image);

// The module's name of a name kind into `buffer` (cut to fit), or null.
char* MO_get_name(const void* image, uint32_t kind, char* buffer, uint32_t length);

#ifdef __cplusplus
}
#endif
