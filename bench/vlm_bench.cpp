// Loading 500 modules into the module store: each image is checked (layout
// and every block checksum) and registered under its qualified name, then
// the store is emptied again for the next round.
#include <benchmark/benchmark.h>

#include <stdint.h>

#include <string>
#include <vector>

#include "kernel/base/kovlstr.h"
#include "kernel/rtk_object.h"
#include "startup/module/mo_checksum.h"
#include "startup/module/vlm.h"

namespace {

constexpr int kModules = 500;

// Most significant byte first: 0x01020304 is stored as 01 02 03 04.
void putLong(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// Lays out a 40-byte head, the data, and four bytes for each started 512-byte block, counting the
// blocks the table itself fills. For 2000 data bytes dataEnd is 2040, which is 4 blocks and 16
// table bytes; 2056 bytes then need 5 blocks, so total is 2040 + 20 = 2060.
std::vector<uint8_t> makeImage(const std::string& name, uint32_t dataBytes) {
  const uint32_t dataEnd = 40 + dataBytes;
  const uint32_t total = dataEnd + 4 * ((dataEnd + 4 * ((dataEnd + 511) / 512) + 511) / 512);
  std::vector<uint8_t> image(total, 0);
  image[0] = 0x2B;
  image[1] = 0x97;
  image[2] = 17;
  conv_asc2vlstr(name.c_str(), image.data() + 4);
  image[13] = 1;
  putLong(image.data() + 14, total);
  putLong(image.data() + 32, 40);
  putLong(image.data() + 36, dataEnd);
  for (uint32_t i = 40; i < dataEnd; ++i) image[i] = static_cast<uint8_t>(i * 131 + 7);
  uint8_t ok;
  MO_chk_checksum(image.data(), 1, &ok);
  return image;
}

void BM_VlmLoad500(benchmark::State& state) {
  if (RtkKernelInit() != 0 || !VlmListCreate()) {
    state.SkipWithError("store not available");
    return;
  }
  // Built ahead of the loop so that making the images is not timed.
  std::vector<std::vector<uint8_t>> images;
  for (int i = 0; i < kModules; ++i) images.push_back(makeImage("M" + std::to_string(i), 2000));
  std::vector<VlmEntry*> entries(kModules);
  for (auto _ : state) {
    for (int i = 0; i < kModules; ++i) {
      entries[i] = VlmList_Insert(nullptr, images[i].data(), VLM_MEM_PLAIN,
                                  static_cast<uint32_t>(images[i].size()), nullptr, 0);
      if (!entries[i] || !VlmEntryGetName(entries[i])) state.SkipWithError("module refused");
    }
    // Only the inserts are timed. The removal has to happen each round, as the next one inserts
    // the same 500 names again.
    state.PauseTiming();
    for (VlmEntry* e : entries) VlmListRemove(e);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kModules);
}
BENCHMARK(BM_VlmLoad500)->Unit(benchmark::kMillisecond);

}  // namespace
