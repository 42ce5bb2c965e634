// Named shared memory: exclusive creation, shared contents, removal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "host/host_process.h"
#include "host/host_shm.h"

namespace {

TEST(HostShm, CreateOpenShareAndUnlink) {
  // The process id keeps parallel runs apart; the space and the slash are bytes that
  // hostObjectName escapes.
  std::string name = "shm" + std::to_string(hostProcessId()) + " /x";
  EXPECT_EQ(hostShmOpen(name), nullptr);
  HostShm* a = hostShmCreate(name, 10000);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(hostShmSize(a), 10000u);
  auto* pa = static_cast<unsigned char*>(hostShmAddress(a));
  for (size_t i = 0; i < 10000; ++i) ASSERT_EQ(pa[i], 0) << i;
  EXPECT_EQ(hostShmCreate(name, 10000), nullptr);  // exclusive

  HostShm* b = hostShmOpen(name);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(hostShmSize(b), 10000u);
  // Offset 9999 is the last byte of the requested size, so seeing this write through b shows that
  // both views share the memory up to its end.
  pa[9999] = 0xA5;
  EXPECT_EQ(static_cast<unsigned char*>(hostShmAddress(b))[9999], 0xA5);
  EXPECT_FALSE(hostShmMappedElsewhere(name));  // only this process maps it

  EXPECT_TRUE(hostShmUnlink(name));
  EXPECT_EQ(hostShmOpen(name), nullptr);
  EXPECT_FALSE(hostShmUnlink(name));
  // Views stay valid after the unlink.
  EXPECT_EQ(static_cast<unsigned char*>(hostShmAddress(b))[9999], 0xA5);
  // The unlink took away only the name, so each view still needs its own close.
  hostShmClose(a);
  hostShmClose(b);
}

TEST(HostShm, ZeroSizeIsRefused) {
  std::string name = "shm0" + std::to_string(hostProcessId());
  EXPECT_EQ(hostShmCreate(name, 0), nullptr);
  // A refused creation must not leave a name behind that a later open would find.
  EXPECT_EQ(hostShmOpen(name), nullptr);
}

}  // namespace
