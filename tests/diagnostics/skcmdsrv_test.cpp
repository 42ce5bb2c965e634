#include "diagnostics/skcmdsrv.h"

#include <gtest/gtest.h>

namespace {

// As the safety client's function blocks use it: announce, put, poll and
// unsubscribe the (never written) handle.
TEST(SkCmdSrv, EveryRequestIsRefusedAndNothingIsWritten) {
  uint32_t client = 0xA5A5A5A5;
  EXPECT_EQ(skCmdSrvAnnounceClient(&client), 9999);
  EXPECT_EQ(client, 0xA5A5A5A5u);
  const char request[4] = {1, 2, 3, 4};
  EXPECT_EQ(skCmdSrvPutClientRequest(client, request, sizeof request), 9999);
  char response[8] = {7, 7, 7, 7, 7, 7, 7, 7};
  uint32_t received = 0x5A5A;
  EXPECT_EQ(skCmdSrvPollServerResponse(client, response, sizeof response, &received), 9999);
  EXPECT_EQ(received, 0x5A5Au);
  for (char c : response) EXPECT_EQ(c, 7);
  EXPECT_EQ(skCmdSrvUnsubscribeClient(client), 9999);
}

}  // namespace
