// Inflate plus tar extraction of a 50 MB archive: the runtime's gz and tar
// layers against "gzip -dc | tar x" of the host.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "update/gzfile.h"
#include "update/tar_stream.h"

namespace fs = std::filesystem;

namespace {

// Builds one archive with the host's tar, then times unpacking it by the runtime and by host tools
// into separate directories. On the runtime's side kGzOps feeds the archive through gzopen and
// gzread into the tar reader, and kEntries takes the directories and files out of it. The
// callbacks get their state back through a void pointer, such as the archive path or the target
// directory. Clearing the target is inside both timed loops, so it weighs on both results.
constexpr int kFiles = 50;
constexpr size_t kFileBytes = 1 << 20;

// Text-like data that compresses about as well as logs and sources do.
std::string fileData(int seed) {
  std::string s;
  s.reserve(kFileBytes);
  uint32_t x = static_cast<uint32_t>(seed) * 2654435761u + 1;
  while (s.size() < kFileBytes) {
    x = x * 1103515245u + 12345u;
    s += "line " + std::to_string(x >> 12) + " value=" + std::to_string((x >> 4) & 0xffff) + "\n";
  }
  // The last line is cut so that the file has exactly 1048576 bytes.
  s.resize(kFileBytes);
  return s;
}

struct Fixture {
  fs::path root;
  fs::path archive;
  Fixture() {
    root = fs::temp_directory_path() / ("tar-gz-bench-" + std::to_string(std::rand()));
    fs::create_directories(root / "src" / "tree");
    for (int i = 0; i < kFiles; ++i)
      std::ofstream(root / "src" / "tree" / ("f" + std::to_string(i)), std::ios::binary) << fileData(i);
    archive = root / "a.tar.gz";
    std::string cmd = "tar -C '" + (root / "src").string() + "' -czf '" + archive.string() + "' tree";
    if (std::system(cmd.c_str()) != 0) std::abort();
  }
  ~Fixture() { fs::remove_all(root); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void* openGz(void* argument) { return gzopen(static_cast<const char*>(argument), "rb"); }
int32_t readGz(void* s, void* bytes, uint32_t length) { return gzread(static_cast<gzFile>(s), bytes, length); }
bool closeGz(void* s) { return gzclose(static_cast<gzFile>(s)) == Z_OK; }
const TarStreamOps kGzOps = {openGz, readGz, closeGz};

bool makeDir(void* argument, const char* name) {
  std::error_code ec;
  // A directory that already exists is no error here.
  fs::create_directories(*static_cast<fs::path*>(argument) / name, ec);
  return !ec;
}
void* openOut(void* argument, const char* name, uint64_t) {
  return std::fopen((*static_cast<fs::path*>(argument) / name).c_str(), "wb");
}
int32_t writeOut(void* file, const void* bytes, uint32_t length) {
  return static_cast<int32_t>(std::fwrite(bytes, 1, length, static_cast<FILE*>(file)));
}
// Closing flushes the stdio buffer, so a write that fails late may show up only here.
bool closeOut(void* file) { return std::fclose(static_cast<FILE*>(file)) == 0; }
const TarEntryOps kEntries = {makeDir, openOut, writeOut, closeOut};

void BM_FerrantGzTarExtract(benchmark::State& state) {
  Fixture& f = fixture();
  fs::path target = f.root / "ours";
  for (auto _ : state) {
    fs::remove_all(target);
    fs::create_directories(target);
    // This copy outlives the reader, because openGz receives its characters as the argument.
    std::string archive = f.archive.string();
    TarStream* reader = tarReaderOpen(&kGzOps, archive.data(), 20);
    bool ok = reader && tarReaderExtract(reader, &kEntries, &target);
    // The close stands first in the condition so that it runs even when extraction failed.
    if (!tarReaderClose(reader) || !ok) state.SkipWithError("extraction failed");
  }
  // Counts unpacked bytes, 50 * 1048576 = 52428800 per iteration, not the compressed size.
  state.SetBytesProcessed(state.iterations() * int64_t{kFiles} * int64_t{kFileBytes});
}
BENCHMARK(BM_FerrantGzTarExtract)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HostGzipPipeTar(benchmark::State& state) {
  Fixture& f = fixture();
  fs::path target = f.root / "host";
  for (auto _ : state) {
    fs::remove_all(target);
    fs::create_directories(target);
    std::string cmd = "gzip -dc '" + f.archive.string() + "' | tar -x -C '" + target.string() + "'";
    if (std::system(cmd.c_str()) != 0) state.SkipWithError("host tools failed");
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kFiles} * int64_t{kFileBytes});
}
BENCHMARK(BM_HostGzipPipeTar)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
