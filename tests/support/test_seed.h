#pragma once
// Seeds for the randomised model tests. A fixed default keeps every run
// reproducible; FERRANT_TEST_SEED overrides it to explore other sequences.
#include <cstdint>

namespace testsupport {

// The seed to use for a test whose default seed is `fallback`. The value
// is recorded as a test property so that a failing run can be replayed.
uint32_t testSeed(uint32_t fallback);

}  // namespace testsupport
