#pragma once
// Time zones for tests: select a zone in-process (TZ + tzset) for one
// scope, and ask the host's `date` program what it makes of a moment or a
// local time in a zone, as an independent oracle for conversions.
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/stat.h>

namespace testsupport {

// True when the zone's rules file is installed (tzdata).
inline bool zoneInstalled(const std::string& zone) {
  if (zone == "UTC") return true;
  struct stat st;
  return stat(("/usr/share/zoneinfo/" + zone).c_str(), &st) == 0;
}

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~ScopedTimeZone() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> old_;
};

// Output of `TZ=<zone> date <arguments>` without its line end; nothing when
// date fails (unknown zone, a local time that does not exist, ...).
inline std::optional<std::string> dateOracle(const std::string& zone, const std::string& arguments) {
  std::string command = "TZ='" + zone + "' date " + arguments + " 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
  if (pclose(pipe) != 0 || out.empty()) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

}  // namespace testsupport
