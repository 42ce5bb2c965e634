// Drives the module image functions over arbitrary images. The input is
// copied into a buffer of exactly its size, so AddressSanitizer catches
// any access past what arrived. The structural check must answer without
// a fault for any input; the functions bounded by the header's total
// length are run whenever that length fits into what arrived, and every
// address they hand out must lie inside the image.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "startup/module/mo_checksum.h"
#include "startup/module/mo_image.h"

namespace {

uint32_t be32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

void readEverySection(uint8_t* image, uint32_t total, bool checked) {
  for (unsigned s = 0; s < 256; ++s) {
    void* at = nullptr;
    uint32_t length = 0;
    const uint16_t status = MO_read(image, (uint8_t)s, 0, &at);
    if (status == 0 && (static_cast<uint8_t*>(at) < image || static_cast<uint8_t*>(at) >= image + total)) abort();
    if (MO_section_lng(image, (uint8_t)s, &length) == 0) {
      if (length > total) abort();
      if (length && MO_read(image, (uint8_t)s, length - 1, &at) == 0 &&
          static_cast<uint8_t*>(at) >= image + total)
        abort();
    } else if (checked && s < image[13]) {
      abort();  // a checked image has every section it counts
    }
  }
}

void readNames(const uint8_t* image) {
  static const uint32_t kLengths[] = {1, 4, 11, 21, 33, 300};
  for (uint32_t kind = 0; kind < 5; ++kind) {
    for (uint32_t length : kLengths) {
      std::unique_ptr<char[]> buffer(new char[length]);
      const char* name = MO_get_name(image, kind, buffer.get(), length);
      if (name && strnlen(name, length) >= length) abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::unique_ptr<uint8_t[]> image(new uint8_t[size ? size : 1]);
  memcpy(image.get(), data, size);
  const bool checked = MO_chk_image(image.get(), (uint32_t)size) == 0;
  if (size < MO_HEADER_SIZE) return 0;
  const uint32_t total = be32(image.get() + 14);
  if (total > size || total < MO_HEADER_SIZE) return 0;

  readEverySection(image.get(), total, checked);
  readNames(image.get());
  const uint32_t blocks = ((total - 1) >> 9) + 1;
  for (uint32_t b = 0; b <= blocks; ++b) {
    uint8_t ok;
    MO_chk_block(image.get(), b, 0, &ok);
  }
  uint8_t ok = 0;
  MO_chk_checksum(image.get(), 0, &ok);
  MO_chk_checksum(image.get(), 1, &ok);
  // After a repair the image must verify, unless the table would overlap
  // the header (a total length below 36) or the magic is wrong.
  if (total >= 36 && image[0] == 0x2B && image[1] == 0x97) {
    if (MO_chk_checksum(image.get(), 0, &ok) != 0 || ok != 1) abort();
  }
  return 0;
}
