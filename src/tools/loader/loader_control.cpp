/*
 * Carries out one control line against a running instance's shared record and stop event.
 * loaderControl splits the line, finds the command in a table, checks the argument count and calls
 * its handler, which checks the value before it writes anything. Run, halt, step and speed take
 * effect through the record alone, whereas stop and restart also need the event. Every outcome
 * comes back as a LoaderReply, so nothing is printed here.
 */
#include "tools/loader/loader_control.h"

#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <vector>

#include "host/host_event.h"
#include "host/host_localtime.h"
#include "tools/loader/loader_record.h"
#include "tools/loader/loader_ring.h"

namespace {

// Splits at runs of spaces and tabs; a blank line gives no words. The views point into the
// caller's line, which must outlive them.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

// The whole text must be the number: "5x" leaves ptr before the end and fails. from_chars also
// takes no leading blank or plus sign, and reports a value too large for T as an error.
template <typename T>
bool parseWhole(std::string_view text, T* value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end;
}

LoaderReply ok() { return {true, false, "ok"}; }
LoaderReply refuse(std::string why) { return {false, false, std::move(why)}; }

LoaderReply doRun(const LoaderTarget& t, std::string_view) {
  loaderSetStepCounter(t.record, 0);
  return ok();
}

LoaderReply doHalt(const LoaderTarget& t, std::string_view) {
  loaderSetStepCounter(t.record, -1);
  return ok();
}

LoaderReply doStep(const LoaderTarget& t, std::string_view arg) {
  int32_t n = 0;
  // A count below 1 is refused because the same word carries the other modes: 0 would run freely
  // and -1 would halt.
  if (!parseWhole(arg, &n) || n < 1) return refuse("step wants a count from 1 to 2147483647");
  loaderSetStepCounter(t.record, n);
  return ok();
}

LoaderReply doSpeed(const LoaderTarget& t, std::string_view arg) {
  float f = 0;
  // 0 runs the clock as fast as the host allows.
  if (!parseWhole(arg, &f) || !std::isfinite(f) || f < 0) return refuse("speed wants a factor of 0 or more");
  loaderSetSpeedFactor(t.record, f);
  return ok();
}

LoaderReply doStatus(const LoaderTarget& t, std::string_view) {
  return {true, false, loaderStatusLine(t.record) + "\n" + loaderBootModeLine(t.record)};
}

LoaderReply doStop(const LoaderTarget& t, std::string_view) {
  if (!t.stopEvent || !hostEventSet(t.stopEvent)) return refuse("the stop event cannot be set");
  // The second true is stopRequested, which tells the caller that the instance has been asked to
  // end.
  return {true, true, "ok"};
}

LoaderReply doRestart(const LoaderTarget& t, std::string_view arg) {
  constexpr struct {
    std::string_view kind;
    uint32_t command;
  } kKinds[] = {{"cold", 102}, {"warm", 103}, {"powerfail", 104}};
  for (const auto& k : kKinds) {
    if (arg != k.kind) continue;
    // Without the stop event the command would wait for some later stop.
    if (!t.stopEvent) return refuse("the stop event cannot be set");
    // The command goes into the record before the event is set; the other way round, the instance
    // could end before the command is there.
    loaderRingRequestRestart(t.record, k.command);
    return doStop(t, arg);
  }
  return refuse("restart wants cold, warm or powerfail");
}

// takesArgument lets loaderControl check the word count in one place, so a handler without an
// argument can ignore its second parameter.
struct Command {
  std::string_view name;
  bool takesArgument;
  LoaderReply (*apply)(const LoaderTarget&, std::string_view);
};

constexpr Command kCommands[] = {
    {"run", false, doRun},       {"halt", false, doHalt},     {"step", true, doStep},
    {"speed", true, doSpeed},    {"status", false, doStatus}, {"stop", false, doStop},
    {"restart", true, doRestart},
};

// "YYYY-MM-DD hh:mm:ss.mmm" of a file time, or "invalid" when the host
// cannot break the moment down.
std::string utcText(uint64_t fileTime) {
  // A file time counts 100 ns units from 1601, so the Unix epoch is subtracted in whole seconds. A
  // time 15,000,000 units after that epoch gives 1 second and 500 ms. Before 1970 the seconds turn
  // negative while the milliseconds still count forward, because both come from the unsigned
  // value.
  int64_t seconds = static_cast<int64_t>(fileTime / RTK_FILETIME_PER_SEC) -
                    static_cast<int64_t>(RTK_FILETIME_UNIX_EPOCH / RTK_FILETIME_PER_SEC);
  unsigned ms = static_cast<unsigned>((fileTime % RTK_FILETIME_PER_SEC) / RTK_FILETIME_PER_MS);
  HostTm tm;
  if (!hostGmTime(seconds, &tm)) return "invalid";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03u", tm.year + 1900, tm.mon + 1, tm.mday, tm.hour,
                tm.min, tm.sec, ms);
  return buf;
}

}  // namespace

std::string loaderStatusLine(const RtkTimeShared* r) {
  // The clock is read once so that the date and the raw number agree. The other fields are loaded
  // one by one, so the line of a running instance is no single snapshot.
  uint64_t clock = loaderReadClock(r);
  char buf[320];
  std::snprintf(buf, sizeof buf,
                "clock=%s UTC (%" PRIu64 ") usecTotal=%" PRIu32 " usecCounter=%" PRIu32 " tickUsec=%" PRIu32
                " stepCounter=%" PRId32 " speedFactor=%g passCounter=%" PRIu32 " up=%" PRIu32,
                utcText(clock).c_str(), clock, loaderLoadU32(&r->usecTotal), loaderLoadU32(&r->usecCounter),
                loaderLoadU32(&r->tickUsec), loaderGetStepCounter(r), static_cast<double>(loaderGetSpeedFactor(r)),
                loaderLoadU32(&r->passCounter), loaderGetInstanceUp(r));
  return buf;
}

std::string loaderBootModeLine(const RtkTimeShared* r) {
  constexpr struct {
    uint32_t mode;
    const char* name;
  } kModes[] = {{0x01, "warm restart"}, {0x02, "cold restart"}, {0x04, "reset"}, {0x20, "diagnosis"}, {0x40, "error"}};
  uint32_t mode = loaderGetBootMode(r);
  if (mode == 0) return "boot mode: not known yet";
  const char* name = "unknown";
  for (const auto& m : kModes) {
    // Compares the whole word, not single bits: 0x03 is "unknown", not warm and cold together.
    if (m.mode == mode) name = m.name;
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "boot mode: 0x%02" PRIX32 " (%s)", mode, name);
  return buf;
}

LoaderReply loaderControl(const LoaderTarget& target, std::string_view line) {
  std::vector<std::string_view> w = words(line);
  if (w.empty()) return refuse("empty command");
  for (const Command& c : kCommands) {
    if (w[0] != c.name) continue;
    // The command word counts too: "step 5" has two words and passes, "step" and "step 1 2" are
    // refused.
    if (w.size() != (c.takesArgument ? 2u : 1u)) {
      return refuse(std::string(c.name) + (c.takesArgument ? " wants one argument" : " takes no argument"));
    }
    return c.apply(target, c.takesArgument ? w[1] : std::string_view());
  }
  return refuse("unknown command \"" + std::string(w[0]) + "\" (run, halt, step N, speed F, status, stop, restart K)");
}
