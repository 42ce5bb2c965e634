// The archive packer end to end on two file devices of the registry.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "configuration/koreg.h"
#include "kernel/rtk_object.h"
#include "support/temp_dir.h"
#include "support/tool_oracle.h"
#include "update/kozip.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps each byte as stored, so contents compare exactly. A file that cannot be opened
// reads as an empty string.
std::string slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// gtest builds a new fixture for each test, so the temporary directory and tree start afresh.
// Tests name files through the devices ZSRC and ZOUT when calling the packer, and look at the same
// files through host paths to judge the result.
class KoZip : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure during SetUp makes gtest skip the test body, so no test runs without kernel
    // and registry.
    ASSERT_EQ(0, RtkKernelInit());
    ASSERT_EQ(0, KORegInit());
    fs::create_directories(dir.path() / "src");
    fs::create_directories(dir.path() / "out");
    setDevice("ZSRC", "/DEVICE=" + (dir.path() / "src").string() + " /RESTRICTED_ACCESS=0");
    setDevice("ZOUT", "/DEVICE=" + (dir.path() / "out").string());
  }
  // The handle from creating the path is closed at once, because the value is then written by its
  // full path, DEVICES/name/DeviceParam.
  static void setDevice(const std::string& name, const std::string& param) {
    std::string keys = "DEVICES/" + name;
    KORegPathHandle created = nullptr;
    ASSERT_EQ(0, KORegCreatePath(KOREG_ROOT, keys.c_str(), '/', 0, nullptr, &created));
    KORegClosePath(created);
    std::string path = keys + "/DeviceParam";
    // The length counts the terminating zero, hence size() + 1.
    ASSERT_EQ(0, KORegDirectSetValue(path.c_str(), 0, KOREG_TYPE_STRING, param.c_str(),
                                     static_cast<uint32_t>(param.size() + 1)));
  }
  // Must run before expectTree, which compares against the map filled here.
  void makeTree() {
    auto b = dir.path() / "src" / "b";
    fs::create_directories(b / "sub" / "deeper");
    fs::create_directories(b / "emptydir");
    // The entries cover different cases: 100004 bytes, which do not end on a 512-byte tar block, a
    // name of 120 characters, longer than the 100-byte name field of a tar header, and a file
    // without data. The empty directory has no map entry, so expectTree checks it separately.
    tree = {{"top.txt", "top level"},
            {"sub/data.bin", std::string(100000, '\x5a') + "tail"},
            {"sub/deeper/" + std::string(120, 'L'), "long-named file"},
            {"sub/empty", ""}};
    // Each temporary stream closes at the end of its statement, so the data is on disk before
    // anything is packed.
    for (const auto& [name, data] : tree) std::ofstream(b / name, std::ios::binary) << data;
  }
  // Checks that each file made by makeTree is there with its data; additional files under root are
  // not looked for.
  void expectTree(const fs::path& root) {
    for (const auto& [name, data] : tree) EXPECT_EQ(data, slurp(root / name)) << name;
    EXPECT_TRUE(fs::is_directory(root / "emptydir"));
  }
  fs::path out(const std::string& rel) const { return dir.path() / "out" / rel; }

  testsupport::TempDir dir{"kozip"};
  std::map<std::string, std::string> tree;
};

TEST_F(KoZip, DirectoryTreeRoundTripsThroughTarGzAndTar) {
  makeTree();
  // The test does not create "arch" under the output device, so packing has to succeed without
  // that directory being there beforehand.
  for (std::string archive : {"arch/t.tar.gz", "arch/t.tar"}) {
    ASSERT_EQ(KOZIP_OK, koZipArchive("ZOUT", archive.c_str(), "ZSRC", "b", nullptr)) << archive;
    std::string list = testsupport::runTool("tar -tf '" + out(archive).string() + "'").value_or("");
    // Position 0 means the first entry is the source directory itself. That is why the unpacked
    // tree is expected under target/b and not directly in the target.
    EXPECT_EQ(0u, list.find("b/\n")) << list;
    // extension() returns only the last suffix, so the targets are "c-.gz" and "c-.tar" and the
    // two rounds do not mix.
    std::string target = "c-" + fs::path(archive).extension().string();
    ASSERT_EQ(KOZIP_OK, koZipExtract("ZOUT", archive.c_str(), "ZOUT", target.c_str())) << archive;
    // Opens up whatever modes extraction left, so that the files can be read back.
    testsupport::runTool("chmod -R u+rwx '" + out(target).string() + "'");
    expectTree(out(target) / "b");
  }
  EXPECT_TRUE(testsupport::runTool("gzip -t '" + out("arch/t.tar.gz").string() + "'"));
}

TEST_F(KoZip, CompressionLevelZeroGivesAStoredStream) {
  std::string data;
  // 20000 times 13 characters gives 260000 bytes of highly repetitive text.
  for (int i = 0; i < 20000; ++i) data += "compressible ";
  std::ofstream(dir.path() / "src" / "f.txt") << data;
  ASSERT_EQ(KOZIP_OK, koZipArchive("ZOUT", "f0.gz", "ZSRC", "f.txt", "/COMPRESSION_LEVEL=0"));
  ASSERT_EQ(KOZIP_OK, koZipArchive("ZOUT", "f9.gz", "ZSRC", "f.txt", nullptr));
  // Stored blocks keep the data as it is and add block headers, and gzip adds its own header and
  // trailer, so the file must exceed 260000 bytes. With no options it must stay below 26000.
  EXPECT_GT(fs::file_size(out("f0.gz")), data.size());
  EXPECT_LT(fs::file_size(out("f9.gz")), data.size() / 10);
  std::string listing = testsupport::runTool("gzip -lN '" + out("f0.gz").string() + "'").value_or("");
  EXPECT_NE(std::string::npos, listing.find("f.txt")) << listing;
  EXPECT_EQ(data, testsupport::runTool("gzip -dc '" + out("f0.gz").string() + "'").value_or(""));
  // The stored name is used when unpacking.
  ASSERT_EQ(KOZIP_OK, koZipExtract("ZOUT", "f0.gz", "ZOUT", "un"));
  EXPECT_EQ(data, slurp(out("un/f.txt")));
}

TEST_F(KoZip, GzWithoutStoredNameUnpacksToTheArchiveNameAndStoredPathsAreCutToTheirLastName) {
  std::string plain = dir.write("plain", "no name stored");
  // Option -n leaves the name out of the header, so the unpacked name can only come from the
  // archive: "thing.dat.gz" gives "thing.dat".
  ASSERT_TRUE(testsupport::runTool("gzip -cn '" + plain + "' > '" + out("thing.dat.gz").string() + "'"));
  ASSERT_EQ(KOZIP_OK, koZipExtract("ZOUT", "thing.dat.gz", "ZOUT", "t1"));
  EXPECT_EQ("no name stored", slurp(out("t1/thing.dat")));

  // A header naming "../../escaped" must not write outside the target.
  std::string bytes = *testsupport::runTool("gzip -cn '" + plain + "'");
  bytes[3] = 0x08;  // FNAME
  // Without optional fields a gzip header is 10 bytes long, so offset 10 is where the name
  // belongs, ended by a zero and followed by the compressed data.
  bytes.insert(10, std::string("../../escaped") + '\0');
  std::ofstream(out("evil.gz"), std::ios::binary) << bytes;
  // The target lies two levels deep, so "../../escaped" taken literally would end up directly in
  // the output directory, which is checked below.
  ASSERT_EQ(KOZIP_OK, koZipExtract("ZOUT", "evil.gz", "ZOUT", "t2/inner"));
  EXPECT_EQ("no name stored", slurp(out("t2/inner/escaped")));
  EXPECT_FALSE(fs::exists(out("escaped")));
  EXPECT_FALSE(fs::exists(dir.path() / "escaped"));
}

TEST_F(KoZip, EntriesThatLeaveTheTargetAreRefused) {
  auto staging = dir.path() / "staging";
  fs::create_directories(staging / "x");
  std::ofstream(staging / "x" / "f") << "payload";
  struct Case {
    const char* what;
    std::string tarArgs;
  };
  const Case cases[] = {
      {"dotdot", "-C '" + (staging / "x").string() + "' --transform='s,^,../../,' f"},
      {"inner dotdot", "-C '" + (staging / "x").string() + "' --transform='s,^,a/../../,' f"},
      {"absolute", "-P -C / '" + (staging / "x" / "f").string().substr(1) + "' --transform='s,^,/,'"},
  };
  for (const Case& c : cases) {
    std::string archive = out(std::string(c.what) + ".tar").string();
    // Option -P stops tar from stripping leading slashes and ".." parts from the names.
    ASSERT_TRUE(testsupport::runTool("tar --format=gnu -P -cf '" + archive + "' " + c.tarArgs + " 2>&1")) << c.what;
    std::string listing = testsupport::runTool("tar -tPf '" + archive + "'").value_or("");
    // Makes sure the archive really holds such a name; otherwise a refusal would prove nothing
    // about the path check.
    ASSERT_TRUE(listing.find("..") != std::string::npos || listing[0] == '/') << c.what << ": " << listing;
    // From out/deep/t-dotdot, "../../f" leads to out/f, while "a/../../f" leads to out/deep/f. The
    // checks after the loop look in both places.
    std::string target = std::string("deep/t-") + c.what;
    EXPECT_EQ(KOZIP_E_FAILED, koZipExtract("ZOUT", (std::string(c.what) + ".tar").c_str(), "ZOUT", target.c_str()))
        << c.what;
  }
  EXPECT_FALSE(fs::exists(out("f")));
  EXPECT_FALSE(fs::exists(out("deep/f")));
  EXPECT_FALSE(fs::exists(dir.path() / "f"));
}

TEST_F(KoZip, StatusCodes) {
  makeTree();
  // The file has to exist, so that its kind and not its absence decides the status.
  std::ofstream(out("some.zip")) << "x";
  struct Case {
    const char* what;
    uint16_t status;
  };
  // The calls run in the order of the rows while the array is being built, before any status is
  // compared.
  const Case cases[] = {
      {"no device", koZipArchive("", "a.tar", "ZSRC", "b", nullptr)},
      {"no path", koZipExtract("ZOUT", nullptr, "ZOUT", "x")},
      {"unknown device", koZipArchive("NODEV", "a.tar", "ZSRC", "b", nullptr)},
      {"unknown kind", koZipArchive("ZOUT", "a.zip", "ZSRC", "b", nullptr)},
      {"unknown kind on extract", koZipExtract("ZOUT", "some.zip", "ZOUT", "x")},
      {"missing source", koZipArchive("ZOUT", "a.tar", "ZSRC", "nothing", nullptr)},
      {"missing archive", koZipExtract("ZOUT", "none.tar.gz", "ZOUT", "x")},
      {"directory into .gz", koZipArchive("ZOUT", "a.gz", "ZSRC", "b", nullptr)},
      {"source ending in a separator", koZipArchive("ZOUT", "a.tar", "ZSRC", "b/", nullptr)},
      {"path too long", koZipArchive("ZOUT", (std::string(300, 'p') + ".tar").c_str(), "ZSRC", "b", nullptr)},
      {"bad gzip mode", koZipArchive("ZOUT", "m.tar.gz", "ZSRC", "b", "/OTHER=1")},
  };
  // Paired with the cases by index, so a new case needs its status at the same position. A
  // directory packed into a plain .gz counts as not found.
  const uint16_t expected[] = {KOZIP_E_NO_NAME,   KOZIP_E_NO_NAME,   KOZIP_E_NO_DEVICE, KOZIP_E_KIND,
                               KOZIP_E_KIND,      KOZIP_E_NOT_FOUND, KOZIP_E_NOT_FOUND, KOZIP_E_NOT_FOUND,
                               KOZIP_E_FAILED,    KOZIP_E_FAILED,    KOZIP_E_OPEN};
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(expected[i], cases[i].status) << cases[i].what;
}

}  // namespace
