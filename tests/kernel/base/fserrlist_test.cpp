/*
 * Checks a list of error codes, each kept with a fixed-size record, and the pass functions that
 * hand an error code through unchanged. RtkKernelInit runs before each test, and the list's named
 * lock appears only once the list is used.
 */
#include "kernel/base/fserrlist.h"

#include <gtest/gtest.h>

#include <cstring>

#include "kernel/rtk_object.h"

namespace {

class FsErrorList : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(0, RtkKernelInit()); }
};

TEST_F(FsErrorList, PassAnswersTheCodeAndMakesTheLock) {
  EXPECT_EQ(0, RtkFindObjectByName("fsErrorList"));
  EXPECT_EQ(2, fsErrorListPass("some/path", 2, 2));
  EXPECT_NE(0u, RtkFindObjectByName("fsErrorList"));
  EXPECT_EQ(-5, fsErrorListPass(nullptr, 0, -5));
  EXPECT_EQ(13, fsErrorListPass2(0, 0, 13));
}

TEST_F(FsErrorList, AddFindRemove) {
  uint8_t record[FS_ERROR_RECORD_BYTES];
  // Neighbouring bytes differ, so a shifted copy would show.
  for (size_t i = 0; i < sizeof record; ++i) record[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(nullptr, fsErrorListFind(2));
  EXPECT_TRUE(fsErrorListAdd(2, record));
  EXPECT_FALSE(fsErrorListAdd(2, record));  // listed once only
  // A null record is accepted and stored as zeros, as the loop below checks.
  EXPECT_TRUE(fsErrorListAdd(28, nullptr));
  const void* found = fsErrorListFind(2);
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(0, std::memcmp(record, found, sizeof record));
  const auto* zeros = static_cast<const uint8_t*>(fsErrorListFind(28));
  ASSERT_NE(nullptr, zeros);
  for (size_t i = 0; i < FS_ERROR_RECORD_BYTES; ++i) EXPECT_EQ(0, zeros[i]);
  EXPECT_TRUE(fsErrorListRemove(2));
  EXPECT_FALSE(fsErrorListRemove(2));
  EXPECT_EQ(nullptr, fsErrorListFind(2));
  // Removing code 2 must leave the entry for 28 in place.
  EXPECT_NE(nullptr, fsErrorListFind(28));
}

}  // namespace
