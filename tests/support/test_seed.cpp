/*
 * Chooses the seed of a randomised test: a non-empty FERRANT_TEST_SEED beats the fallback, and its
 * prefix selects decimal, octal or hex.
 */
#include "support/test_seed.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace testsupport {

uint32_t testSeed(uint32_t fallback) {
  uint32_t seed = fallback;
  if (const char* env = std::getenv("FERRANT_TEST_SEED"); env && *env)
    seed = static_cast<uint32_t>(std::strtoul(env, nullptr, 0));
  ::testing::Test::RecordProperty("seed", std::to_string(seed));
  return seed;
}

}  // namespace testsupport
