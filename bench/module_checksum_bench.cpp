// Block checksum verification of module images against a plain byte-sum
// loop over the same bytes, in MB/s. The image is sealed once by the
// repair path and then only verified.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <vector>

#include "startup/module/mo_checksum.h"
#include "startup/module/mo_image.h"

namespace {

std::vector<uint8_t> makeImage(uint32_t dataBytes) {
  const uint32_t dataEnd = 40 + dataBytes;
  const uint32_t total = dataEnd + 4 * ((dataEnd + 507) / 508);
  std::vector<uint8_t> image(total, 0);
  image[0] = 0x2B;
  image[1] = 0x97;
  image[2] = 17;
  image[4] = 0x10;  // a one-character packed name
  image[13] = 1;
  for (int i = 0; i < 4; ++i) image[14 + i] = (uint8_t)(total >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) image[32 + i] = (uint8_t)(40u >> (24 - 8 * i));
  for (int i = 0; i < 4; ++i) image[36 + i] = (uint8_t)(dataEnd >> (24 - 8 * i));
  for (uint32_t i = 40; i < dataEnd; ++i) image[i] = (uint8_t)(i * 131 + 7);
  uint8_t ok;
  MO_chk_checksum(image.data(), 1, &ok);
  return image;
}

void BM_ModuleChecksum(benchmark::State& state) {
  std::vector<uint8_t> image = makeImage((uint32_t)state.range(0));
  for (auto _ : state) {
    uint8_t ok = 0;
    MO_chk_checksum(image.data(), 0, &ok);
    if (!ok) state.SkipWithError("image does not verify");
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)image.size());
}

void BM_PlainByteSum(benchmark::State& state) {
  std::vector<uint8_t> image = makeImage((uint32_t)state.range(0));
  for (auto _ : state) {
    uint32_t sum = 0;
    for (uint8_t b : image) sum += b;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)image.size());
}

BENCHMARK(BM_ModuleChecksum)->Arg(4 << 10)->Arg(256 << 10)->Arg(4 << 20);
BENCHMARK(BM_PlainByteSum)->Arg(4 << 10)->Arg(256 << 10)->Arg(4 << 20);

}  // namespace
