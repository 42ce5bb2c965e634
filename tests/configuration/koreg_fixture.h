#pragma once
// A registry test works below a key of its own, named after the test, so
// that tests sharing one process never see each other's keys. The key is
// deleted at the end without waiting: that succeeds only when the test
// closed every handle it opened below it.
#include <gtest/gtest.h>

#include <string>

#include "configuration/koreg.h"
#include "kernel/rtk_object.h"

class KoregTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, KORegInit());
    name_ = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(0, KORegCreateKey(KOREG_ROOT, name_.c_str(), 0, &top, nullptr));
  }
  void TearDown() override {
    KORegSetChangeHook(nullptr, 0);
    EXPECT_EQ(0, KORegCloseKey(top));
    EXPECT_EQ(0, KORegDeleteKey(KOREG_ROOT, name_.c_str())) << "a handle below the test's key is still open";
  }

  // The test key's path from the root, with `rest` appended.
  std::string full(const std::string& rest) const { return name_ + "/" + rest; }

  KORegHandle create(KORegHandle parent, const char* name) {
    KORegHandle key = 0;
    EXPECT_EQ(0, KORegCreateKey(parent, name, 0, &key, nullptr)) << name;
    return key;
  }

  KORegHandle top = 0;
  std::string name_;
};
