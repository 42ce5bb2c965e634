#pragma once
// Host programs as independent oracles (openssl, base64, iconv): bytes go
// to a private temporary file, the program's standard output comes back
// as bytes. A test that finds a program missing should fail, not skip:
// scripts/setup installs them.
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace testsupport {

// A temporary file holding given bytes, removed with the object.
class TempFile {
 public:
  explicit TempFile(std::string_view bytes) {
    char name[] = "/tmp/ferrant-oracle-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return;
    path_ = name;
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    close(fd);
    ok_ = done == bytes.size();
  }
  ~TempFile() {
    if (!path_.empty()) unlink(path_.c_str());
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  bool ok() const { return ok_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool ok_ = false;
};

// The standard output of a shell command, or nothing when it could not
// run or ended with a non-zero status.
inline std::optional<std::string> runTool(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char chunk[4096];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) out.append(chunk, n);
  if (pclose(pipe) != 0) return std::nullopt;
  return out;
}

// runTool on a command that reads the file of `input` (its path is
// appended to the command).
inline std::optional<std::string> runToolOn(const std::string& command, std::string_view input) {
  TempFile file(input);
  if (!file.ok()) return std::nullopt;
  return runTool(command + " '" + file.path() + "' 2>/dev/null");
}

}  // namespace testsupport
