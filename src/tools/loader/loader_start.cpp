/*
 * Creates the shared objects of an instance, spawns ferrant on them and supervises it until it
 * ends. One loop does all the work in turn: it polls the child, serves a line of input, watches
 * for stop requests and prints the new ring slots. The Supervisor carries the state between
 * passes, and stopRequested is never cleared once set.
 */
#include "tools/loader/loader_start.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/host_clock.h"
#include "host/host_console.h"
#include "host/host_event.h"
#include "host/host_process.h"
#include "host/host_stop_signal.h"
#include "tools/loader/loader_control.h"
#include "tools/loader/loader_record.h"
#include "tools/loader/loader_ring.h"

namespace {

constexpr uint32_t kLoopMs = 100;
// Half a second in nanoseconds, the unit of hostMonotonicNs.
constexpr uint64_t kStopRepeatNs = 500 * 1000000ull;

std::string ferrantPath() {
  std::filesystem::path self = hostExecutablePath();
  return (self.parent_path() / "ferrant").string();
}

const char* whyNot(LoaderInstanceStatus s) {
  switch (s) {
    case LoaderInstanceStatus::NoNameFile: return "no " SIM_INSTANCE_NAME_FILE " in the instance directory";
    case LoaderInstanceStatus::Running: return "the instance is running already";
    case LoaderInstanceStatus::NotRunning: return "the instance is not running";
    default: return "the host refused the instance's shared objects";
  }
}

// State of the supervising loop. With lastStopSetNs at 0 the first stop request counts as overdue,
// so the event is set in that same pass.
struct Supervisor {
  LoaderInstance* instance;
  HostPid child;
  bool stopRequested = false;
  bool terminated = false;
  uint64_t lastStopSetNs = 0;
  uint32_t signalsSeen = 0;
  bool inputOpen = true;
};

// Answers at most one input line per pass, so a stream of commands cannot hold up the poll of the
// child.
void serveInput(Supervisor* s) {
  std::string line;
  HostConsoleRead r = hostConsoleReadLine(kLoopMs, &line);
  if (r == HostConsoleRead::Closed) {
    // Started without a terminal: only signals and the end event remain.
    s->inputOpen = false;
    return;
  }
  if (r != HostConsoleRead::Line) return;
  LoaderReply reply = loaderControl({s->instance->record, s->instance->stopEvent}, line);
  std::printf("%s%s\n", reply.ok ? "" : "error: ", reply.text.c_str());
  std::fflush(stdout);
  if (reply.stopRequested) {
    s->stopRequested = true;
    // Stamping the time here makes watchStopSources wait a full interval before it sets the event
    // itself.
    s->lastStopSetNs = hostMonotonicNs();
  }
}

// Gathers signals and the end event into stopRequested, then keeps setting the stop event while
// ferrant lives.
void watchStopSources(Supervisor* s) {
  uint32_t signals = hostStopSignalCount();
  if (signals != s->signalsSeen) {
    // Must be tested before stopRequested is set below, or the first signal would already
    // terminate. Count 0 to 1 only requests the stop and 1 to 2 terminates; a jump from 0 to 2
    // within one pass counts as one change. A stop asked for on stdin or by the end event also
    // makes the next signal terminate.
    if (s->stopRequested && !s->terminated) {
      std::fprintf(stderr, "ferrantloader: terminating ferrant\n");
      s->terminated = hostProcessTerminate(s->child);
    }
    s->stopRequested = true;
    s->signalsSeen = signals;
  }
  if (hostEventWait(s->instance->endEvent, 0)) s->stopRequested = true;
  uint64_t now = hostMonotonicNs();
  if (s->stopRequested && now - s->lastStopSetNs >= kStopRepeatNs) {
    hostEventSet(s->instance->stopEvent);
    s->lastStopSetNs = now;
  }
}

}  // namespace

int loaderStart(const LoaderStartOptions& options) {
  std::error_code ec;
  // Made absolute before the working directory changes, since a relative path would then point
  // elsewhere.
  std::string dir = std::filesystem::canonical(options.dir, ec).string();
  // The loader works from the instance directory, as ferrant does, so that
  // ferrantstop of that directory knows both as programs of the instance.
  if (ec || !hostSetCurrentDirectory(dir)) {
    std::fprintf(stderr, "ferrantloader: no instance directory %s\n", options.dir.c_str());
    return 1;
  }
  LoaderInstance instance;
  LoaderInstanceStatus st = loaderInstanceCreate(dir, options.time, &instance);
  if (st != LoaderInstanceStatus::Ok) {
    std::fprintf(stderr, "ferrantloader: %s\n", whyNot(st));
    return 1;
  }
  hostStopSignalsInstall();
  std::vector<std::string> args;
  if (options.diag) args.push_back("-DIAG");
  Supervisor s{&instance, 0};
  // The count at this moment is the baseline; only signals after it count as stop requests.
  s.signalsSeen = hostStopSignalCount();
  if (!hostProcessSpawn(ferrantPath(), args, dir, &s.child)) {
    std::fprintf(stderr, "ferrantloader: cannot start %s\n", ferrantPath().c_str());
    // The objects were created before the spawn so that ferrant can find them; without a child
    // they must be removed again.
    loaderInstanceRelease(&instance, true);
    return 1;
  }
  loaderSetInstanceUp(instance.record, true);
  std::fprintf(stderr, "ferrantloader: instance in %s up, ferrant pid %d\n", dir.c_str(), static_cast<int>(s.child));

  int exitCode = 1;
  // Each pass is paced by the input read or, once input has closed, by the sleep; without that
  // sleep the loop would spin.
  for (;;) {
    HostWaitResult w = hostProcessWait(s.child, 0, &exitCode);
    if (w == HostWaitResult::Exited) break;
    if (w == HostWaitResult::Failed) {
      // Set again because the wait was handed exitCode and this result carries no exit code of the
      // child.
      exitCode = 1;
      break;
    }
    if (s.inputOpen) serveInput(&s);
    else hostSleepUs(kLoopMs * 1000);
    watchStopSources(&s);
    loaderRingServe(instance.record);
  }
  loaderSetInstanceUp(instance.record, false);
  loaderInstanceRelease(&instance, true);
  std::fprintf(stderr, "ferrantloader: ferrant ended with exit code %d\n", exitCode);
  return exitCode;
}
