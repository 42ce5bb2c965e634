/*
 * Gathers bytes from standard input in a pending buffer and hands them out line by line. A call
 * serves a buffered line first and otherwise polls and reads once, so Timeout can also mean that
 * only part of a line has come.
 */
#include "host/host_console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace {

std::string g_pending;
bool g_skipping = false;  // inside the remainder of an over-long line
bool g_closed = false;

// Moves one finished line out of the pending bytes, if there is one.
bool takeLine(std::string* line) {
  for (;;) {
    size_t nl = g_pending.find('\n');
    if (nl == std::string::npos) {
      if (g_pending.size() < kHostConsoleLineMax) return false;
      // The tail of a line already cut is dropped as it arrives, which keeps the buffer bounded.
      if (g_skipping) {
        g_pending.clear();
        return false;
      }
      *line = g_pending.substr(0, kHostConsoleLineMax);
      g_pending.clear();
      g_skipping = true;
      return true;
    }
    std::string text = g_pending.substr(0, nl);
    g_pending.erase(0, nl + 1);
    if (g_skipping) {
      g_skipping = false;
      continue;
    }
    if (!text.empty() && text.back() == '\r') text.pop_back();
    // With 1000 bytes pending, a read of 512 can complete a line over the limit; its end is
    // already here, so nothing is left to skip.
    if (text.size() > kHostConsoleLineMax) text.resize(kHostConsoleLineMax);
    *line = std::move(text);
    return true;
  }
}

}  // namespace

HostConsoleRead hostConsoleReadLine(uint32_t timeoutMs, std::string* line) {
  if (takeLine(line)) return HostConsoleRead::Line;
  if (g_closed) {
    if (g_pending.empty() || g_skipping) return HostConsoleRead::Closed;
    *line = std::move(g_pending);
    g_pending.clear();
    return HostConsoleRead::Line;
  }
  pollfd p{STDIN_FILENO, POLLIN, 0};
  int r = poll(&p, 1, static_cast<int>(timeoutMs));
  if (r < 0 && errno == EINTR) return HostConsoleRead::Timeout;
  if (r == 0) return HostConsoleRead::Timeout;
  char buf[512];
  ssize_t n = r > 0 ? read(STDIN_FILENO, buf, sizeof buf) : -1;
  if (n <= 0) {
    if (n < 0 && errno == EINTR) return HostConsoleRead::Timeout;
    g_closed = true;
    // Recurses once at most, since g_closed is now set.
    return hostConsoleReadLine(0, line);
  }
  g_pending.append(buf, static_cast<size_t>(n));
  return takeLine(line) ? HostConsoleRead::Line : HostConsoleRead::Timeout;
}
