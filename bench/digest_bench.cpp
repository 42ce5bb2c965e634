// SHA-256 and MD5 of the base library against OpenSSL's EVP digests on
// short, page-sized and large inputs.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <random>
#include <vector>

#include "kernel/base/komd5.h"
#include "kernel/base/kosha256.h"

namespace {

// Hashes a buffer of pseudo-random bytes once per iteration and reports throughput in bytes. The
// library's two digests have a loop each, while the OpenSSL pair shares evpDigest and differs only
// in the EVP_MD passed in. The fixed generator seed gives rivals identical input for a given
// length, and the buffer is filled before timing starts.
std::vector<uint8_t> input(size_t length) {
  std::vector<uint8_t> data(length);
  std::mt19937 rng(1);
  for (auto& b : data) b = static_cast<uint8_t>(rng());
  return data;
}

void BM_Sha256Ours(benchmark::State& state) {
  auto data = input(static_cast<size_t>(state.range(0)));
  uint8_t digest[KOSHA256_DIGEST_SIZE];
  for (auto _ : state) {
    sha256(data.data(), data.size(), digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Md5Ours(benchmark::State& state) {
  auto data = input(static_cast<size_t>(state.range(0)));
  uint8_t digest[KOMD5_DIGEST_SIZE];
  for (auto _ : state) {
    // A new context for each message, so initialisation and finalisation are part of the measured
    // time and weigh most at 64 bytes.
    komd5Context context;
    md5Init(&context);
    md5Update(&context, data.data(), data.size());
    md5Final(&context, digest);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

// One EVP context reused across iterations, as a caller hashing many
// messages would.
void evpDigest(benchmark::State& state, const EVP_MD* md) {
  auto data = input(static_cast<size_t>(state.range(0)));
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  // Large enough for any EVP digest; 32 bytes are used for SHA-256 and 16 for MD5.
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  for (auto _ : state) {
    // Finalising ends the message, so the context must be initialised again before the next
    // update.
    EVP_DigestInit_ex(context, md, nullptr);
    EVP_DigestUpdate(context, data.data(), data.size());
    EVP_DigestFinal_ex(context, digest, &length);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_CTX_free(context);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

void BM_Sha256Evp(benchmark::State& state) { evpDigest(state, EVP_sha256()); }
void BM_Md5Evp(benchmark::State& state) { evpDigest(state, EVP_md5()); }

}  // namespace

BENCHMARK(BM_Sha256Ours)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Sha256Evp)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Md5Ours)->Arg(64)->Arg(4096)->Arg(1 << 20);
BENCHMARK(BM_Md5Evp)->Arg(64)->Arg(4096)->Arg(1 << 20);
