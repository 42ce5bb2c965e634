#pragma once
// A private directory below the host's temporary directory, removed with
// everything in it when the object goes. Unique per object, so tests that
// run in parallel never share files.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <system_error>

namespace testsupport {

class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    std::random_device random;
    std::error_code ec;
    for (;;) {
      path_ = std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(random()) + std::to_string(random()));
      if (std::filesystem::create_directory(path_, ec)) break;
      if (ec) throw std::filesystem::filesystem_error("cannot create a test directory", path_, ec);
    }
  }
  ~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // Writes `content` byte for byte to the file `name` in the directory and
  // answers its path.
  std::string write(const std::string& name, const std::string& content) const {
    std::filesystem::path file = path_ / name;
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    return file.string();
  }

 private:
  std::filesystem::path path_;
};

}  // namespace testsupport
