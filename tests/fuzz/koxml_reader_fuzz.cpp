// Drives the XML pull reader over arbitrary input with every buffer size
// class, both storage forms, short reads and an input-chosen order of
// operations. Every text handed out must lie in the reader's buffer and be
// zero-terminated at the answered length; AddressSanitizer catches any
// access outside the buffer, which is allocated to its exact size.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

#include "kernel/base/koxml_reader.h"

namespace {

struct Input {
  const uint8_t* data;
  size_t size;
  size_t pos;
  uint32_t chunk;
};

int32_t readInput(void* arg, void* dst, int32_t count) {
  auto* in = static_cast<Input*>(arg);
  size_t n = in->size - in->pos;
  if ((size_t)count < n) n = (size_t)count;
  if (in->chunk && in->chunk < n) n = in->chunk;
  memcpy(dst, in->data + in->pos, n);
  in->pos += n;
  return (int32_t)n;
}

void checkText(const char* buffer, uint32_t size, const char* text, int n) {
  if (n <= 0) {
    if (text[0] != 0) abort();
    return;
  }
  if (text < buffer || text + n >= buffer + size) abort();
  if (strlen(text) != (size_t)n) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const uint32_t kSizes[] = {88, 89, 120, 408, 409, 1368, 1369, 3088, 3089, 4100};
  const uint32_t bufferSize = kSizes[data[0] % 10];
  const uint32_t options = (data[0] & 0x10 ? 0x01 : 0x00) | (data[0] & 0x20 ? 0x10 : 0x00) | (data[0] & 0x40 ? 0x100 : 0);
  Input in{data + 4, size - 4, 0, (uint32_t)(data[1] % 8)};
  uint32_t rng = (uint32_t)data[2] << 8 | data[3];

  std::unique_ptr<char[]> buffer(new char[bufferSize]);
  koxmlReader* r = koxmlInitOption(readInput, &in, buffer.get(), bufferSize, options);
  if (!r) abort();
  const char* text;
  int kind, line, column, tail = 0;
  for (int step = 0; step < 20000; ++step) {
    rng = rng * 1103515245u + 12345u;
    int n;
    switch ((rng >> 16) % 8) {
      case 0:
      case 1:
        n = koxmlElOpenNext(r, &text);
        checkText(buffer.get(), bufferSize, text, n);
        break;
      case 2:
        n = koxmlElClose(r);
        break;
      case 3:
        n = koxmlAttrNext(r, &text);
        checkText(buffer.get(), bufferSize, text, n);
        break;
      case 4:
        n = koxmlAttrText(r, &text);
        checkText(buffer.get(), bufferSize, text, n);
        break;
      case 5:
        n = koxmlElText(r, &text);
        checkText(buffer.get(), bufferSize, text, n);
        break;
      case 6:
        n = koxmlElContent(r, &text, &kind);
        checkText(buffer.get(), bufferSize, text, n);
        if (kind < KOXML_TEXT || kind > KOXML_PI) abort();
        break;
      default:
        n = koxmlMoreElContentAvailable(r);
        if (n != 0 && n != 1) abort();
        break;
    }
    if (koxmlState(r, &line, &column) < 0) {
      // The error state is final.
      if (koxmlElOpenNext(r, &text) != -1 || text[0] != 0) abort();
      break;
    }
    // Once the input is used up the remaining steps change nothing new.
    if (in.pos >= in.size && ++tail > 256) break;
  }
  koxmlDestroy(r);
  return 0;
}
