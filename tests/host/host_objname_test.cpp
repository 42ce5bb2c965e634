// Instance names hold any byte; the host names made from them must be
// valid, distinct for distinct names, and short enough for the host.
#include <gtest/gtest.h>

#include <string>

#include "host/host_objname.h"

namespace {

TEST(HostObjectName, EscapesEveryByteOutsideTheSafeSet) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"FERRANTDPRferrant1", "/ferrant.FERRANTDPRferrant1"},
      {"a-b_c.9Z", "/ferrant.a-b_c.9Z"},
      {"A\r\n", "/ferrant.A%0D%0A"},
      {"x/y z", "/ferrant.x%2Fy%20z"},
      {"%", "/ferrant.%25"},
      {"~", "/ferrant.%7E"},
      {"\xff\x01", "/ferrant.%FF%01"},
      {"", "/ferrant."},
  };
  for (const Case& c : cases) EXPECT_EQ(hostObjectName(c.in), c.out) << c.in;
}

TEST(HostObjectName, LongNamesAreCutWithAHash) {
  std::string a = "FERRANTStop" + std::string(127, '/');
  std::string b = a;
  b.back() = '\\';
  std::string na = hostObjectName(a);
  std::string nb = hostObjectName(b);
  EXPECT_LE(na.size(), kHostObjectNameMax);
  EXPECT_LE(nb.size(), kHostObjectNameMax);
  EXPECT_NE(na, nb);
  EXPECT_EQ(na.find('/', 1), std::string::npos);
  size_t tilde = na.find('~');
  ASSERT_NE(tilde, std::string::npos);
  EXPECT_EQ(na.size() - tilde, 17u);
  // The cut never leaves half an escape before the hash.
  EXPECT_NE(na[tilde - 1], '%');
  EXPECT_NE(na[tilde - 2], '%');
  EXPECT_EQ(hostObjectName(a), na);
}

TEST(HostObjectName, CutPositionsAroundAnEscapeStayWhole) {
  // Shift an escape across the cut point: every form must end in whole escapes.
  for (size_t plain = 200; plain < 240; ++plain) {
    std::string n = hostObjectName(std::string(plain, 'a') + std::string(40, ' '));
    size_t tilde = n.find('~');
    if (tilde == std::string::npos) continue;
    std::string head = n.substr(0, tilde);
    size_t pct = head.rfind('%');
    if (pct != std::string::npos) {
      EXPECT_EQ(head.size() - pct, 3u) << plain;
    }
  }
}

}  // namespace
