/*
 * Registry calls made before KORegInit must answer 27002, or the caller's default or null where
 * they return no status. After init the same open reaches the tree and answers 27003 for the
 * missing key.
 */
#include <gtest/gtest.h>

#include "configuration/koreg.h"
#include "kernel/rtk_object.h"

// Its own program: in every other one the registry is already up.
TEST(KoregNotUp, EveryOperationRefusesUntilInit) {
  ASSERT_EQ(0, RtkKernelInit());
  KORegHandle key = 0;
  KORegPathHandle path = nullptr;
  const int32_t n = 1;
  EXPECT_EQ(27002, KORegOpenKey(KOREG_ROOT, "A", &key));
  EXPECT_EQ(27002, KORegCreateKey(KOREG_ROOT, "A", 0, &key, nullptr));
  EXPECT_EQ(27002, KORegSetValue(KOREG_ROOT, "v", 0, KOREG_TYPE_LONG, &n, 4));
  EXPECT_EQ(27002, KORegOpenPath(KOREG_ROOT, "A/B", '/', nullptr, &path));
  EXPECT_EQ(27002, KORegDirectSetLong("A/v", 1));
  EXPECT_EQ(27002, KORegSetChangeHook(nullptr, 0));
  // These calls return no status, so the caller's default is the only sign of failure.
  EXPECT_EQ(-3, KORegDirectGetLong("A/v", -3));
  EXPECT_EQ(9u, KORegDirectGetFlags("A/v", 9));
  EXPECT_EQ(nullptr, KORegKeyNameRef(KOREG_ROOT));

  ASSERT_EQ(0, KORegInit());
  ASSERT_EQ(0, KORegInit()) << "a second init keeps the tree";
  EXPECT_STREQ("KOREG_ROOT", KORegKeyNameRef(KOREG_ROOT));
  EXPECT_EQ(27003, KORegOpenKey(KOREG_ROOT, "A", &key));
}
