#pragma once
// The outside controls of a running instance, as one line each, shared by
// the loader's stdin protocol and its subcommands:
//   run        stepCounter 0 (the scheduler runs freely)
//   halt       stepCounter -1
//   step N     stepCounter N (N passes, then halted); 1 <= N <= 2^31-1
//   speed F    speedFactor F; F finite and > 0
//   status     the record as one line (clock as UTC date-time), then the
//              boot mode of the running start as a second line
//   stop       sets the stop event "FERRANTStop" + name
//   restart K  K = cold, warm or powerfail: the front end's restart command
//              (102, 103, 104) into the command word, then the stop event,
//              so that the instance ends and its next start has that kind
// Nothing here advances the clock: status shows what the record holds.
#include <string>
#include <string_view>

#include "kernel/rtk_time_shared.h"

struct HostEvent;

struct LoaderTarget {
  RtkTimeShared* record;
  HostEvent* stopEvent;  // null: stop is refused
};

struct LoaderReply {
  bool ok;
  bool stopRequested;
  std::string text;  // "ok", the status line or the reason of a refusal
};

LoaderReply loaderControl(const LoaderTarget& target, std::string_view line);
// One line: clock (UTC date-time and raw file time), usecTotal,
// usecCounter, tickUsec, stepCounter, speedFactor, passCounter, up word.
std::string loaderStatusLine(const RtkTimeShared* record);
// "boot mode: 0x02 (cold restart)"; "boot mode: not known yet" before the
// boot of the running start published one, "(unknown)" for a word that is
// no boot mode.
std::string loaderBootModeLine(const RtkTimeShared* record);
