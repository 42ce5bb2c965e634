// The gz layer against the gzip tool, and its extensions: byte limit,
// streaming writer, header access.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "support/temp_dir.h"
#include "support/tool_oracle.h"
#include "update/gzfile.h"

namespace {

// Repeatable data: each seventh byte is pseudo-random, the rest are letters from 'a' to 'm', so it
// compresses but not to almost nothing. It starts with 0xDC and 'b', which is not the gzip magic
// 1F 8B; the pass-through test depends on that.
std::string sample(size_t n) {
  std::string s;
  uint32_t x = 12345;
  for (size_t i = 0; i < n; ++i) {
    x = x * 1103515245u + 12345u;
    s.push_back(static_cast<char>(i % 7 == 0 ? (x >> 16) : 'a' + i % 13));
  }
  return s;
}

std::string readAll(gzFile gz) {
  std::string out;
  char piece[3000];
  int n;
  while ((n = gzread(gz, piece, sizeof piece)) > 0) out.append(piece, static_cast<size_t>(n));
  // gzread ends the loop with 0 at the end of the data and with a negative value on an error, so
  // this check tells a complete read from a broken one.
  EXPECT_EQ(0, n) << gzerror(gz, nullptr);
  return out;
}

std::string writeGz(const std::string& path, const std::string& data, const char* mode, gz_header* header = nullptr) {
  gzFile gz = gzopen(path.c_str(), mode);
  EXPECT_NE(nullptr, gz);
  if (!gz) return path;
  // The header has to be set before the first write, because it precedes the compressed data in
  // the file.
  if (header) {
    EXPECT_EQ(0, gzSetHeader(gz, header));
  }
  // Uneven pieces, so that small and large writes both occur.
  for (size_t at = 0; at < data.size();) {
    size_t n = std::min<size_t>(data.size() - at, at % 2 ? 17 : 70000);
    EXPECT_EQ(static_cast<int>(n), gzwrite(gz, data.data() + at, static_cast<unsigned>(n)));
    at += n;
  }
  // gzclose writes out what deflate still holds and the trailer; before it the file is not
  // complete.
  EXPECT_EQ(Z_OK, gzclose(gz));
  return path;
}

TEST(GzFile, WrittenFilesPassGzipAndDecompressToTheInput) {
  testsupport::TempDir dir("gz");
  // With size 0 no gzwrite happens at all, and closing alone must still leave a valid gzip file.
  for (size_t size : {size_t{0}, size_t{1}, size_t{300000}}) {
    std::string data = sample(size);
    std::string path = writeGz((dir.path() / "f.gz").string(), data, "wb9");
    EXPECT_TRUE(testsupport::runTool("gzip -t '" + path + "'")) << size;
    // The "<failed>" text keeps a failed tool run apart from the empty output that size 0 expects.
    EXPECT_EQ(data, testsupport::runTool("gzip -dc '" + path + "'").value_or("<failed>")) << size;
  }
}

TEST(GzFile, StoredNameShowsInGzipListingAndReadsBack) {
  testsupport::TempDir dir("gz");
  gz_header header{};
  char name[] = "original.bin";
  header.name = reinterpret_cast<Bytef*>(name);
  header.os = 3;
  std::string path = writeGz((dir.path() / "n.gz").string(), "hello header", "wb", &header);
  // With -N the listing shows the stored name; without it gzip would derive "n" from the file
  // name.
  std::string listing = testsupport::runTool("gzip -lN '" + path + "'").value_or("");
  EXPECT_NE(std::string::npos, listing.find("original.bin")) << listing;

  gzFile gz = gzopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, gz);
  char stored[64] = {};
  gz_header got{};
  got.name = reinterpret_cast<Bytef*>(stored);
  // The last byte of the zeroed buffer is held back, so the name is terminated even if it fills
  // the rest.
  got.name_max = sizeof stored - 1;
  EXPECT_EQ(0, gzGetHeader(gz, &got));
  EXPECT_STREQ("original.bin", stored);
  char first = 0;
  // Fetching the header must not use up data: the first byte read afterwards is still the 'h'.
  ASSERT_EQ(1, gzread(gz, &first, 1));
  EXPECT_EQ('h', first);
  EXPECT_EQ("ello header", readAll(gz));
  EXPECT_EQ(Z_OK, gzclose(gz));
}

TEST(GzFile, ReadsFilesOfTheGzipToolWithStoredNamesAndSeveralMembers) {
  testsupport::TempDir dir("gz");
  std::string a = dir.write("a", sample(5000));
  std::string b = dir.write("b", "second member");
  std::string path = (dir.path() / "ab.gz").string();
  ASSERT_TRUE(testsupport::runTool("gzip -cN '" + a + "' > '" + path + "' && gzip -c '" + b + "' >> '" + path + "'"));
  gzFile gz = gzopen(path.c_str(), "r");
  ASSERT_NE(nullptr, gz);
  EXPECT_EQ(sample(5000) + "second member", readAll(gz));
  // Rewinding goes back to the first member, not to the start of the second.
  EXPECT_EQ(0, gzrewind(gz));
  EXPECT_EQ(sample(5000) + "second member", readAll(gz));
  gzclose(gz);
}

TEST(GzFile, AttachedStreamWithByteLimitReadsExactlyOneMemberBeforeJunk) {
  testsupport::TempDir dir("gz");
  std::string data = sample(40000);
  std::string member = (dir.path() / "m.gz").string();
  writeGz(member, data, "w");
  std::string bytes = *testsupport::runTool("cat '" + member + "'");
  std::string junk = "JUNK-NOT-GZIP\x1f\x8b-more";
  std::string file = dir.write("combined", "prefix" + bytes + junk);

  int fd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  // The stream starts where the descriptor stands, here behind the 6 bytes of "prefix".
  ASSERT_EQ(6, lseek(fd, 6, SEEK_SET));
  gzFile gz = gz_attach(fd, 6, static_cast<int64_t>(bytes.size()), 0);
  ASSERT_NE(nullptr, gz);
  EXPECT_EQ(data, readAll(gz));
  // A value that is no zlib code, so that Z_OK below can only come from gzerror.
  int code = -99;
  gzerror(gz, &code);
  EXPECT_EQ(Z_OK, code);
  // The limit kept the stream off the junk, and rewinding restores it.
  EXPECT_EQ(static_cast<off_t>(6 + bytes.size()), lseek(fd, 0, SEEK_CUR));
  // Rewinding returns to offset 6, where the stream was attached, and not to the start of the
  // file.
  EXPECT_EQ(0, gzrewind(gz));
  EXPECT_EQ(data, readAll(gz));
  EXPECT_EQ(Z_OK, gzclose_attached(gz));
  // Still the caller's descriptor.
  EXPECT_EQ(0, close(fd));
}

TEST(GzFile, InputThatIsNoGzipDataIsPassedThrough) {
  testsupport::TempDir dir("gz");
  std::string plain = sample(20000);
  std::string file = dir.write("plain", plain);
  int fd = open(file.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  gzFile gz = gz_attach(fd, 6, -1, 512);
  ASSERT_NE(nullptr, gz);
  EXPECT_EQ(plain, readAll(gz));
  gz_header header{};
  EXPECT_EQ(Z_STREAM_ERROR, gzGetHeader(gz, &header));
  // The first readAll had reached the end, so a second full copy shows that the failed gzGetHeader
  // went back to the start.
  EXPECT_EQ(plain, readAll(gz));
  gzclose_attached(gz);
  close(fd);
}

TEST(GzFile, DamagedFilesStopWithZlibsErrorTexts) {
  testsupport::TempDir dir("gz");
  std::string good = *testsupport::runTool("printf 'some text to compress, some text' | gzip -c");
  struct Case {
    const char* what;
    std::string bytes;
    int code;
    const char* text;
  };
  std::string badCrc = good;
  // A gzip file ends with 4 bytes of CRC and 4 of length. size - 6 falls into the CRC and size - 2
  // into the length; XOR makes sure that the byte changes.
  badCrc[badCrc.size() - 6] ^= 0x40;
  std::string badLength = good;
  badLength[badLength.size() - 2] ^= 0x01;
  std::string badMethod = good;
  // Byte 2 of the header is the method, where 8 is deflate; byte 3 holds the flags, and 0x20 is a
  // reserved bit. The truncated case loses the 8-byte trailer and the last 4 bytes of deflate
  // data.
  badMethod[2] = 7;
  std::string badFlags = good;
  badFlags[3] = static_cast<char>(0x20);
  const Case cases[] = {
      {"crc", badCrc, Z_DATA_ERROR, "incorrect data check"},
      {"length", badLength, Z_DATA_ERROR, "incorrect length check"},
      {"method", badMethod, Z_DATA_ERROR, "unknown compression method"},
      {"flags", badFlags, Z_DATA_ERROR, "unknown header flags set"},
      {"truncated", good.substr(0, good.size() - 12), Z_DATA_ERROR, "unexpected end of file"},
  };
  for (const Case& c : cases) {
    std::string path = dir.write(c.what, c.bytes);
    gzFile gz = gzopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, gz);
    char piece[256];
    int n;
    // Some data may still come out before the damage is noticed, so what counts is the value that
    // ends the loop.
    while ((n = gzread(gz, piece, sizeof piece)) > 0) {
    }
    EXPECT_EQ(-1, n) << c.what;
    int code = 0;
    std::string text = gzerror(gz, &code);
    EXPECT_EQ(c.code, code) << c.what;
    EXPECT_EQ(path + ": " + c.text, text) << c.what;
    EXPECT_EQ(-1, gzread(gz, piece, sizeof piece)) << "errors stop further reads: " << c.what;
    gzclose(gz);
  }
}

struct Sink {
  std::string bytes;
  int shortAfter = -1;  // the call from which the callback takes one byte less
  int calls = 0;
};

int collect(const void* data, unsigned length, void* user) {
  auto* sink = static_cast<Sink*>(user);
  // With -1 the callback takes everything and calls stays 0. With shortAfter = 2, two calls are
  // stored and the third reports one byte less and stores nothing.
  if (sink->shortAfter >= 0 && sink->calls++ >= sink->shortAfter) return static_cast<int>(length) - 1;
  sink->bytes.append(static_cast<const char*>(data), length);
  return static_cast<int>(length);
}

TEST(GzFile, StreamingWriterHandsAGzipStreamToItsCallback) {
  testsupport::TempDir dir("gz");
  Sink sink;
  gzFile gz = gz_streaming(collect, 0, &sink);
  ASSERT_NE(nullptr, gz);
  std::string data = sample(100000);
  EXPECT_EQ(static_cast<int>(data.size()), gzwrite_stream(gz, data.data(), static_cast<unsigned>(data.size())));
  // Closing hands the remaining output and the trailer to the callback, so sink.bytes is a whole
  // gzip stream only from here on.
  EXPECT_EQ(0, gzclose_stream(gz));
  EXPECT_EQ(data, testsupport::runToolOn("gzip -dc", sink.bytes).value_or("<failed>"));
  // Level 0: stored blocks, so the stream is a little longer than the data.
  EXPECT_GT(sink.bytes.size(), data.size());
}

TEST(GzFile, StreamingWriterWhoseCallbackTakesLessFails) {
  std::string data = sample(200000);
  {
    Sink sink;
    sink.shortAfter = 0;
    gzFile gz = gz_streaming(collect, 1, &sink);
    ASSERT_NE(nullptr, gz);
    // This much data makes output reach the callback during the write, so gzwrite itself reports
    // the failure with 0. In the block below, 5 bytes stay buffered and the failure shows only at
    // the close.
    EXPECT_EQ(0, gzwrite(gz, data.data(), static_cast<unsigned>(data.size())));
    EXPECT_EQ(-1, gzclose_stream(gz));
  }
  {
    Sink sink;
    sink.shortAfter = 0;
    gzFile gz = gz_streaming(collect, 6, &sink);
    ASSERT_NE(nullptr, gz);
    EXPECT_EQ(5, gzwrite(gz, "small", 5));  // still inside deflate
    EXPECT_EQ(-1, gzclose_stream(gz));
  }
  EXPECT_EQ(Z_STREAM_ERROR, gzclose_stream(nullptr));
}

TEST(GzFile, OpenModesAndWrongUse) {
  testsupport::TempDir dir("gz");
  std::string path = (dir.path() / "m.gz").string();
  EXPECT_EQ(nullptr, gzopen(path.c_str(), "r+"));
  // A mode needs one of r, w or a; "b9" names none.
  EXPECT_EQ(nullptr, gzopen(path.c_str(), "b9"));
  EXPECT_EQ(nullptr, gzopen((dir.path() / "missing.gz").string().c_str(), "rb"));
  writeGz(path, "one ", "wb");
  writeGz(path, "two", "ab");
  gzFile gz = gzopen(path.c_str(), "rb");
  ASSERT_NE(nullptr, gz);
  // The append mode added a second gzip member, which reads back joined to the first.
  EXPECT_EQ("one two", readAll(gz));
  EXPECT_EQ(0, gzwrite(gz, "x", 1));
  EXPECT_EQ(Z_OK, gzclose(gz));
  gzFile writer = gzopen(path.c_str(), "wb");
  ASSERT_NE(nullptr, writer);
  char c;
  EXPECT_EQ(-1, gzread(writer, &c, 1));
  EXPECT_EQ(-1, gzrewind(writer));
  // The refused call must leave the writer open, as the gzclose after it still has to succeed and
  // finish a valid file.
  EXPECT_EQ(Z_STREAM_ERROR, gzclose_attached(writer));
  EXPECT_EQ(Z_OK, gzclose(writer));
  EXPECT_TRUE(testsupport::runTool("gzip -t '" + path + "'"));
}

}  // namespace
