// Tar archives against GNU tar and bsdtar, and the reader on archives of
// GNU tar in its v7, ustar and gnu formats.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include <cstring>

#include "support/temp_dir.h"
#include "support/tool_oracle.h"
#include "update/tar_header.h"
#include "update/tar_stream.h"

namespace {

// An archive in memory, written or read in pieces of at most `piece` bytes.
struct Memory {
  std::string bytes;
  // Read position only; writing appends to the end.
  size_t at = 0;
  // Small values force short reads and writes, so the caller has to repeat or gather them.
  size_t piece = 100000;
  bool failWrite = false;
};

// The caller's object serves as the stream itself, so nothing is allocated here and closing has
// nothing to release.
void* openMemory(void* argument) { return argument; }
// Returns the number of bytes taken, which may be less than length, or -1 when failure is switched
// on.
int32_t writeMemory(void* stream, void* data, uint32_t length) {
  auto* m = static_cast<Memory*>(stream);
  if (m->failWrite) return -1;
  uint32_t n = static_cast<uint32_t>(std::min<size_t>(length, m->piece));
  m->bytes.append(static_cast<const char*>(data), n);
  return static_cast<int32_t>(n);
}
// Once all bytes are handed out the minimum is 0, which tells the reader that the stream has
// ended.
int32_t readMemory(void* stream, void* data, uint32_t length) {
  auto* m = static_cast<Memory*>(stream);
  size_t n = std::min<size_t>({length, m->piece, m->bytes.size() - m->at});
  std::memcpy(data, m->bytes.data() + m->at, n);
  m->at += n;
  return static_cast<int32_t>(n);
}
bool closeMemory(void*) { return true; }
const TarStreamOps kWriteOps = {openMemory, writeMemory, closeMemory};
const TarStreamOps kReadOps = {openMemory, readMemory, closeMemory};

// File data for the writer: a text, handed out in pieces of 777 bytes.
struct Source {
  std::string data;
  size_t at = 0;
};
void* openSource(void* argument) { return argument; }
int32_t readSource(void* file, void* bytes, uint32_t length) {
  auto* s = static_cast<Source*>(file);
  // 777 is no multiple of 512, so the pieces cross the block boundaries of the archive. At the end
  // of the data this gives 0.
  size_t n = std::min<size_t>({length, 777, s->data.size() - s->at});
  std::memcpy(bytes, s->data.data() + s->at, n);
  s->at += n;
  return static_cast<int32_t>(n);
}
bool closeSource(void*) { return true; }
const TarFileOps kSourceOps = {openSource, readSource, closeSource};

// What the reader found: directories as "name/", files with their data.
struct Found {
  std::map<std::string, std::string> entries;
  // Points into the map; std::map keeps its elements in place when others are added, so it stays
  // valid while a file is being written.
  std::string* current = nullptr;
};
bool foundDir(void* argument, const char* name) {
  // The added slash keeps directories apart from files with empty data. The sample expects
  // "d150/", so the reader must pass the name without its slash.
  static_cast<Found*>(argument)->entries[std::string(name) + "/"] = "";
  return true;
}
void* foundFile(void* argument, const char* name, uint64_t) {
  auto* f = static_cast<Found*>(argument);
  // Indexing creates the entry right away, so a file for which no data follows still appears, with
  // an empty string.
  f->current = &f->entries[name];
  return f;
}
int32_t foundWrite(void* file, const void* bytes, uint32_t length) {
  static_cast<Found*>(file)->current->append(static_cast<const char*>(bytes), length);
  return static_cast<int32_t>(length);
}
bool foundClose(void*) { return true; }
const TarEntryOps kFoundOps = {foundDir, foundFile, foundWrite, foundClose};

// The pattern repeats every 97 bytes, which does not divide 512, so neighbouring blocks differ and
// a lost or swapped block shows up in the comparison.
std::string content(size_t n, char seed) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s.push_back(static_cast<char>(seed + i * 31 % 97));
  return s;
}

// 5 + 140 + 4 makes 149 characters, 150 with the terminating zero; too long for the 100-byte name
// field.
const std::string kName150 = "d150/" + std::string(140, 'x') + ".bin";
// 99 characters leave room for a terminating zero in the name field, while the 100 of the next
// name fill it completely.
const std::string kName99 = std::string(95, 'n') + ".txt";
const std::string kName100 = std::string(96, 'm') + ".txt";

// The archive may only be used after tarWriterClose has succeeded, so the writer is closed before
// the bytes are returned.
Memory writeSample() {
  Memory archive;
  archive.piece = 3000;  // the writer must repeat partial writes
  TarStream* w = tarWriterOpen(&kWriteOps, &archive, 5);
  EXPECT_NE(nullptr, w);
  EXPECT_TRUE(tarWriterAddDir(w, "d150"));
  // The sizes cover the padding cases: 20000 bytes are 39 blocks and 32 bytes, 512 fill one block
  // exactly, 5 need nearly a whole block of padding, and 0 has no data block.
  Source a{content(20000, 'a')}, b{content(512, 'b')}, c{"short"}, d{""};
  EXPECT_TRUE(tarWriterAddFile(w, kName150.c_str(), a.data.size(), &kSourceOps, &a));
  EXPECT_TRUE(tarWriterAddFile(w, kName99.c_str(), b.data.size(), &kSourceOps, &b));
  EXPECT_TRUE(tarWriterAddFile(w, kName100.c_str(), c.data.size(), &kSourceOps, &c));
  EXPECT_TRUE(tarWriterAddFile(w, "empty", 0, &kSourceOps, &d));
  EXPECT_TRUE(tarWriterClose(w));
  return archive;
}

// Has to be kept in step with writeSample: same names, same sizes and seeds.
std::map<std::string, std::string> expectedSample() {
  return {{"d150/", ""},
          {kName150, content(20000, 'a')},
          {kName99, content(512, 'b')},
          {kName100, "short"},
          {"empty", ""}};
}

Found readArchive(const std::string& bytes, bool* ok) {
  Memory m{bytes};
  m.piece = 1000;  // the reader must gather partial reads
  Found found;
  TarStream* r = tarReaderOpen(&kReadOps, &m, 0);
  EXPECT_NE(nullptr, r);
  *ok = tarReaderExtract(r, &kFoundOps, &found);
  // Closing must succeed even when extraction was refused, since the damaged archives pass through
  // here too.
  EXPECT_TRUE(tarReaderClose(r));
  return found;
}

TEST(TarStream, WrittenArchiveHasTheLayoutOfItsHeaders) {
  Memory archive = writeSample();
  // n = 20 blocks at least, whatever was asked for.
  EXPECT_EQ(0u, archive.bytes.size() % (20 * 512));
  const auto* first = reinterpret_cast<const unsigned char*>(archive.bytes.data());
  EXPECT_EQ(std::string("d150/"), std::string(reinterpret_cast<const char*>(first)));
  // Octal 40000 marks a directory and 200 gives the owner write permission.
  EXPECT_EQ(std::string(" 40200 "), std::string(reinterpret_cast<const char*>(first) + 100));
  // The type is that of a plain file, so only the slash at the end of the name, and the mode, tell
  // that this is a directory.
  EXPECT_EQ('0', first[156]);
  EXPECT_EQ(0, std::memcmp(first + 257, "\0\0\0\0\0\0", 6)) << "no ustar magic";
  // The checksum field covers bytes 148 to 155, and its last byte is a blank.
  EXPECT_EQ(' ', first[155]);
  uint64_t sum = 0;
  ASSERT_TRUE(tarParseOctal(reinterpret_cast<const char*>(first) + 148, 8, &sum));
  EXPECT_EQ(sum, tarHeaderChecksum(first));
  // The 150-character name: a long-name entry first.
  const auto* longName = first + 512;
  EXPECT_STREQ(kTarLongLinkName, reinterpret_cast<const char*>(longName));
  EXPECT_EQ('L', longName[156]);
  uint64_t size = 0;
  ASSERT_TRUE(tarParseOctal(reinterpret_cast<const char*>(longName) + 124, 12, &size));
  // The terminating zero is counted: 149 + 1 = 150. The name itself starts in the block after this
  // header.
  EXPECT_EQ(kName150.size() + 1, size);
  EXPECT_EQ(kName150, std::string(reinterpret_cast<const char*>(longName) + 512));
}

TEST(TarStream, ReaderGetsBackWhatTheWriterWrote) {
  bool ok = false;
  Found found = readArchive(writeSample().bytes, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(expectedSample(), found.entries);
}

std::string listNames(const std::string& listing) {
  // The last field of each verbose line is the name.
  std::istringstream in(listing);
  std::string line, names;
  while (std::getline(in, line)) {
    size_t at = line.find(" d150/");
    if (at == std::string::npos) at = line.rfind(' ');
    // The sample's names contain no blanks, so a name can be taken from the blank before it to the
    // end of the line, whatever columns the tool prints first.
    names += line.substr(at + 1) + "\n";
  }
  return names;
}

TEST(TarStream, GnuTarAndBsdtarListAndExtractTheWrittenArchive) {
  testsupport::TempDir dir("tar");
  std::string archive = dir.write("sample.tar", writeSample().bytes);
  std::string expected = "d150/\n" + kName150 + "\n" + kName99 + "\n" + kName100 + "\nempty\n";
  std::vector<std::string> tools = {"tar"};
  // bsdtar is optional: without it, only tar is tested.
  if (testsupport::runTool("command -v bsdtar >/dev/null")) tools.push_back("bsdtar");
  for (const std::string& tool : tools) {
    // Error output is merged into the listing, so a warning from the tool would also make the
    // comparison fail.
    auto listing = testsupport::runTool(tool + " -tvf '" + archive + "' 2>&1");
    ASSERT_TRUE(listing) << tool;
    EXPECT_EQ(expected, listNames(*listing)) << tool << "\n" << *listing;
    auto out = dir.path() / ("x-" + tool);
    std::filesystem::create_directory(out);
    ASSERT_TRUE(testsupport::runTool(tool + " -xf '" + archive + "' -C '" + out.string() + "' 2>&1")) << tool;
    // Mode 0100000 gives no read permission: open them up for the check.
    ASSERT_TRUE(testsupport::runTool("chmod -R u+rwx '" + out.string() + "'"));
    for (const auto& [name, data] : expectedSample()) {
      if (name.back() == '/') {
        EXPECT_TRUE(std::filesystem::is_directory(out / name)) << tool << " " << name;
        continue;
      }
      std::ifstream in(out / name, std::ios::binary);
      std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      EXPECT_EQ(data, got) << tool << " " << name;
    }
  }
}

TEST(TarStream, ReaderExtractsArchivesOfGnuTarInEachFormat) {
  testsupport::TempDir dir("tar");
  auto tree = dir.path() / "src";
  std::filesystem::create_directories(tree / "sub" / "deeper");
  // 60 + 1 + 60 gives 121 characters, and the file inside brings the path to 152. The ustar format
  // splits such a path into prefix and name, whereas the gnu format puts a long-name entry before
  // it.
  std::string longDir = std::string(60, 'p') + "/" + std::string(60, 'q');
  std::filesystem::create_directories(tree / longDir);
  std::map<std::string, std::string> files = {{"a.txt", "alpha"},
                                              {"sub/b.bin", content(70000, 'b')},
                                              {"sub/deeper/empty", ""},
                                              {longDir + "/" + std::string(30, 'f'), content(600, 'l')}};
  for (const auto& [name, data] : files) std::ofstream(tree / name, std::ios::binary) << data;
  // The link is there to show that the reader skips entry types it does not deliver and still
  // reads the rest.
  std::filesystem::create_symlink("a.txt", tree / "link");
  for (std::string format : {"v7", "ustar", "gnu"}) {
    std::string archive = (dir.path() / (format + ".tar")).string();
    // v7 cannot hold the long directory name: leave that part out there.
    std::string what = format == "v7" ? "a.txt sub link" : ".";
    ASSERT_TRUE(testsupport::runTool("cd '" + tree.string() + "' && tar --format=" + format + " -cf '" + archive +
                                     "' " + what + " 2>&1"))
        << format;
    std::ifstream in(archive, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool ok = false;
    Found found = readArchive(bytes, &ok);
    EXPECT_TRUE(ok) << format;
    for (const auto& [name, data] : files) {
      // rfind with position 0 is a prefix test: it skips the files below the long directory, which
      // were not packed for v7.
      if (format == "v7" && name.rfind(longDir, 0) == 0) continue;
      // Packing "." makes tar put "./" before each name; the v7 archive names its members
      // directly.
      std::string key = format == "v7" ? name : "./" + name;
      ASSERT_TRUE(found.entries.count(key)) << format << " " << key;
      EXPECT_EQ(data, found.entries[key]) << format << " " << key;
    }
    std::string subKey = format == "v7" ? "sub/" : "./sub/";
    EXPECT_TRUE(found.entries.count(subKey)) << format;
    EXPECT_FALSE(found.entries.count(format == "v7" ? "link" : "./link")) << "links are passed over";
  }
}

TEST(TarStream, ReaderRefusesDamagedArchives) {
  std::string good = writeSample().bytes;
  std::string badSum = good;
  // Changes one bit of the name and leaves the stored checksum as it was, so the two no longer
  // agree.
  badSum[0] ^= 1;
  std::string badData = good;
  badData[124] = 'z';  // size field
  // Three blocks hold the directory header, the long-name header and the name data, so the stream
  // stops where the header of the file itself should follow.
  std::string noEnd = good.substr(0, 512 * 3);
  std::string longName = good;
  // The long-name entry claims 600 bytes.
  const char* size600 = "00000001130 ";
  // Octal 1130 is 512 + 64 + 24 = 600.
  std::memcpy(&longName[512 + 124], size600, 12);
  // The checksum is defined with its own field read as blanks. It is computed anew here so that
  // the header stays valid and the claimed length alone is the reason for the refusal.
  std::memset(&longName[512 + 148], ' ', 8);
  char sum[8];
  std::snprintf(sum, sizeof sum, "%6o", tarHeaderChecksum(reinterpret_cast<unsigned char*>(&longName[512])));
  // Six digits and the terminating zero make seven bytes; the eighth keeps its blank.
  std::memcpy(&longName[512 + 148], sum, 7);
  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"checksum", badSum},
      {"size field", badData},
      {"not a multiple of 512", good.substr(0, good.size() - 100)},
      {"stream ends before the end marker", noEnd},
      {"empty stream", ""},
      {"long name over the limit", longName},
  };
  for (const Case& c : cases) {
    bool ok = true;
    readArchive(c.bytes, &ok);
    EXPECT_FALSE(ok) << c.what;
  }
}

TEST(TarStream, ReaderEndsAtTheFirstZeroBlock) {
  std::string bytes = writeSample().bytes;
  // After the end marker anything may follow in whole blocks.
  bytes += std::string(512, 'J');
  bool ok = false;
  Found found = readArchive(bytes, &ok);
  EXPECT_TRUE(ok);
  EXPECT_EQ(expectedSample(), found.entries);
}

TEST(TarStream, WriterFailsWhenTheStreamOrAFileFails) {
  Memory broken;
  TarStream* w = tarWriterOpen(&kWriteOps, &broken, 20);
  ASSERT_NE(nullptr, w);
  // Switched on only after opening, so that the failure falls into the writing.
  broken.failWrite = true;
  // 30 data blocks and a header exceed the 20 blocks asked for, so the writer cannot hold them all
  // back until closing and must meet the failure while adding the file. Closing has to report it
  // as well.
  Source big{content(30 * 512, 'z')};
  EXPECT_FALSE(tarWriterAddFile(w, "big", big.data.size(), &kSourceOps, &big));
  EXPECT_FALSE(tarWriterClose(w));

  Memory archive;
  w = tarWriterOpen(&kWriteOps, &archive, 20);
  ASSERT_NE(nullptr, w);
  // A file shorter than declared is padded with zeros to its size.
  Source shortFile{"abc"};
  EXPECT_TRUE(tarWriterAddFile(w, "short", 2000, &kSourceOps, &shortFile));
  // A name of kTarNameMax characters is already refused. The refusal leaves the writer usable:
  // closing succeeds and the archive reads back.
  EXPECT_FALSE(tarWriterAddDir(w, std::string(kTarNameMax, 'n').c_str()));
  EXPECT_TRUE(tarWriterClose(w));
  bool ok = false;
  Found found = readArchive(archive.bytes, &ok);
  EXPECT_TRUE(ok);
  // 3 bytes of data and 1997 zeros make up the declared 2000.
  EXPECT_EQ(std::string("abc") + std::string(1997, '\0'), found.entries["short"]);
}

}  // namespace
