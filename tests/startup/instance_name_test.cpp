// The instance name is the file's raw bytes, cut to 127, never trimmed.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "startup/sim_instance_name.h"
#include "support/test_instance.h"

namespace {

// Each case writes raw bytes to the name file of a test instance, reads them back through the
// startup code and compares the resulting C string. The return value tells a missing file from an
// empty one, since both give the empty name. One test goes through the working directory instead
// of a given path.
struct NameCase {
  const char* label;
  std::string fileBytes;
  std::string expected;
};

TEST(InstanceName, FileBytesBecomeTheName) {
  const NameCase cases[] = {
      {"plain", "ferrant1", "ferrant1"},
      {"line end kept", "A\r\n", "A\r\n"},
      {"spaces kept", "  a b  ", "  a b  "},
      {"200 bytes cut to 127", std::string(200, 'x'), std::string(127, 'x')},
      {"exactly 127", std::string(127, 'y'), std::string(127, 'y')},
      {"128 cut to 127", std::string(127, 'z') + "Q", std::string(127, 'z')},
      {"zero byte ends it", std::string("ab\0cd", 5), "ab"},
      {"empty file", "", ""},
  };
  testsupport::TestInstance instance("name");
  for (const NameCase& c : cases) {
    instance.writeNameFile(c.fileBytes);
    char buffer[SIM_INSTANCE_NAME_SIZE];
    // A non-zero fill exposes a terminator that was never written.
    std::memset(buffer, 0x55, sizeof buffer);
    EXPECT_TRUE(simReadInstanceNameAt(instance.dir().c_str(), buffer)) << c.label;
    EXPECT_EQ(std::string(buffer), c.expected) << c.label;
    // The last byte must be zero for short names too, not just for those that were cut.
    EXPECT_EQ(buffer[SIM_INSTANCE_NAME_SIZE - 1], '\0') << c.label;
  }
}

TEST(InstanceName, MissingFileGivesTheEmptyName) {
  testsupport::TestInstance instance("noname");
  std::filesystem::remove(instance.dir() + "/InstanceName.txt");
  char buffer[SIM_INSTANCE_NAME_SIZE];
  std::memset(buffer, 0x55, sizeof buffer);
  // An empty file returns true above; only the return value differs here.
  EXPECT_FALSE(simReadInstanceNameAt(instance.dir().c_str(), buffer));
  EXPECT_EQ(std::string(buffer), "");
}

TEST(InstanceName, ReadFromTheWorkingDirectory) {
  testsupport::TestInstance instance("cwd");
  instance.writeNameFile("A\r\n");
  // simReadInstanceName takes no directory, so the switch must come before the call.
  ASSERT_TRUE(hostSetCurrentDirectory(instance.dir()));
  char buffer[SIM_INSTANCE_NAME_SIZE];
  simReadInstanceName(buffer);
  EXPECT_EQ(std::string(buffer), "A\r\n");
}

}  // namespace
