// The operations the scheduler calls in the layers above it. They are
// installed before siosInit and survive its reset.
#include <atomic>

#include "cyclicsystem/sios_state.h"
#include "exception/exc.h"

namespace {

SiosImageTableOps g_imageOps;
// Tells an absent table from an installed one with null entries: siosImageOps answers null only in
// the first case, and siosInit then refuses.
bool g_imageOpsSet;
SiosWatchdogOps g_watchdogOps;
std::atomic<SiosTaskClassRelease> g_release;
std::atomic<SiosExcRaise> g_raise{ExcThrowAsync};

}  // namespace

extern "C" void siosSetImageTableOps(const SiosImageTableOps* ops) {
  g_imageOpsSet = ops != nullptr;
  g_imageOps = ops ? *ops : SiosImageTableOps{};
}

extern "C" void siosSetWatchdogOps(const SiosWatchdogOps* ops) { g_watchdogOps = ops ? *ops : SiosWatchdogOps{}; }

extern "C" void siosSetTaskClassRelease(SiosTaskClassRelease release) { g_release.store(release); }

extern "C" SiosExcRaise siosSetExcRaise(SiosExcRaise raise) {
  // Null is mapped to ExcThrowAsync before the exchange, so g_raise never holds null and callers
  // may call the result of siosExcRaise unchecked. The old value goes back to the caller, who can
  // reinstall it later.
  return g_raise.exchange(raise ? raise : ExcThrowAsync);
}

const SiosImageTableOps* siosImageOps() { return g_imageOpsSet ? &g_imageOps : nullptr; }
const SiosWatchdogOps* siosWatchdogOps() { return &g_watchdogOps; }
SiosTaskClassRelease siosTaskClassRelease() { return g_release.load(); }
SiosExcRaise siosExcRaise() { return g_raise.load(); }
