/*
 * Converts a semaphore between its state and counter and the 16-byte file image, with a hash over
 * the text that decoding checks before it believes any field.
 */
#include "nvmem/nvrepo/partsema_image.h"

#include <stdio.h>
#include <string.h>

#include "kernel/base/kofnv.h"

static uint32_t textHash(const void* image) { return fnv1a32(image, PARTSEMA_TEXT_SIZE); }

PartitionSemaImage partitionSemaEncode(bool open, int32_t counter) {
  char text[PARTSEMA_FILE_SIZE] = {};
  // A negative counter also fits: "%010d" then yields a sign and nine digits.
  snprintf(text, sizeof text, "%c%010d", open ? 'O' : 'C', (int)counter);
  PartitionSemaImage image;
  memcpy(&image, text, sizeof image);
  image.zero = 0;
  uint32_t hash = textHash(&image);
  // Shifting fixes the byte order whatever the processor uses: 0x11223344 is stored as 44 33 22
  // 11.
  for (int i = 0; i < 4; ++i) image.hash[i] = (uint8_t)(hash >> (8 * i));
  return image;
}

PartitionSemaDecoded partitionSemaDecode(std::span<const uint8_t> bytes) {
  PartitionSemaDecoded decoded = {false, false, 0};
  if (bytes.size() != PARTSEMA_FILE_SIZE) return decoded;
  uint32_t stored = 0;
  for (int i = 0; i < 4; ++i) stored |= (uint32_t)bytes[12 + i] << (8 * i);
  if (stored != textHash(bytes.data())) return decoded;
  decoded.valid = true;
  // Any letter other than 'C' counts as open.
  decoded.closed = bytes[0] == 'C';
  // Unsigned, so ten digits beyond the 32-bit range wrap instead of overflowing a signed value.
  uint32_t counter = 0;
  for (size_t i = 1; i < PARTSEMA_TEXT_SIZE && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
    counter = counter * 10 + (uint32_t)(bytes[i] - '0');
  decoded.counter = (int32_t)counter;
  return decoded;
}
