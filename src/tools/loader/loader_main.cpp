/*
 * Turns the command line into one action: init writes an instance directory, start runs an
 * instance until its process ends, and the other commands open a running instance, hand it one
 * control line and close it again. Each handler gets the arguments after the command word and
 * answers the exit code. A wrong command or argument count ends in usage with 2, before an
 * instance is touched.
 */
#include "tools/loader/loader_main.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "tools/loader/loader_control.h"
#include "tools/loader/loader_start.h"

namespace {

constexpr const char* kUsage =
    "usage: ferrantloader init DIR NAME\n"
    "       ferrantloader start DIR [-tick USEC] [-step N] [-speed F] [-diag]\n"
    "       ferrantloader run|halt|status|stop DIR\n"
    "       ferrantloader step DIR N\n"
    "       ferrantloader speed DIR F\n"
    "       ferrantloader restart DIR cold|warm|powerfail\n";

int usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

// Succeeds only when the whole text is one number. from_chars stops at the first foreign
// character, so "100x" leaves ptr before end and fails, as do an empty text and a number out of
// the range of T.
template <typename T>
bool parseWhole(std::string_view text, T* value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

int init(const std::vector<std::string_view>& a) {
  if (a.size() != 2) return usage();
  if (a[1].size() >= SIM_INSTANCE_NAME_SIZE) {
    std::fprintf(stderr, "ferrantloader: an instance name has at most %d bytes\n", SIM_INSTANCE_NAME_SIZE - 1);
    return 1;
  }
  if (!loaderWriteInstanceDirectory(std::string(a[0]), std::string(a[1]))) {
    std::fprintf(stderr, "ferrantloader: cannot write the instance directory %.*s\n", static_cast<int>(a[0].size()),
                 a[0].data());
    return 1;
  }
  return 0;
}

int start(const std::vector<std::string_view>& a) {
  if (a.empty()) return usage();
  LoaderStartOptions o;
  o.dir = a[0];
  for (size_t i = 1; i < a.size(); ++i) {
    // An option that needs a value but stands last matches no branch above the final else, so it
    // counts as malformed.
    bool hasValue = i + 1 < a.size();
    bool good = true;
    if (a[i] == "-diag") {
      o.diag = true;
    } else if (a[i] == "-tick" && hasValue) {
      good = parseWhole(a[++i], &o.time.tickUsec) && o.time.tickUsec > 0;
    } else if (a[i] == "-step" && hasValue) {
      good = parseWhole(a[++i], &o.time.stepCounter) && o.time.stepCounter >= -1;
    } else if (a[i] == "-speed" && hasValue) {
      // from_chars also reads "inf" and "nan" as floats; isfinite keeps them out of the time
      // settings.
      good = parseWhole(a[++i], &o.time.speedFactor) && std::isfinite(o.time.speedFactor) && o.time.speedFactor > 0;
    } else {
      good = false;
    }
    if (!good) return usage();
  }
  return loaderStart(o);
}

// One control line against the instance a running loader holds.
int control(std::string_view command, const std::vector<std::string_view>& a) {
  // The argument is only counted here and passed on as text; the reply of loaderControl decides
  // between exit codes 0 and 1.
  bool takesArgument = command == "step" || command == "speed" || command == "restart";
  if (a.size() != (takesArgument ? 2u : 1u)) return usage();
  LoaderInstance instance;
  std::string dir(a[0]);
  LoaderInstanceStatus st = loaderInstanceOpen(dir, &instance);
  if (st != LoaderInstanceStatus::Ok) {
    std::fprintf(stderr, "ferrantloader: %s: %s\n", dir.c_str(),
                 st == LoaderInstanceStatus::NoNameFile ? "no " SIM_INSTANCE_NAME_FILE : "the instance is not running");
    return 1;
  }
  std::string line(command);
  if (takesArgument) line += " " + std::string(a[1]);
  LoaderReply reply = loaderControl({instance.record, instance.stopEvent}, line);
  // Released before the reply is examined, so both outcomes close the instance; false leaves the
  // named objects to the loader that runs it.
  loaderInstanceRelease(&instance, false);
  if (!reply.ok) {
    std::fprintf(stderr, "ferrantloader: %s\n", reply.text.c_str());
    return 1;
  }
  if (command == "status") std::printf("%s\n", reply.text.c_str());
  return 0;
}

}  // namespace

int loaderMain(int argc, char** argv) {
  if (argc < 2) return usage();
  std::string_view command = argv[1];
  std::vector<std::string_view> rest(argv + 2, argv + argc);
  if (command == "init") return init(rest);
  if (command == "start") return start(rest);
  for (std::string_view c : {"run", "halt", "step", "speed", "status", "stop", "restart"}) {
    if (command == c) return control(command, rest);
  }
  return usage();
}
