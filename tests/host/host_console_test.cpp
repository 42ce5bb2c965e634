// Line input from stdin: line ends, over-long lines and the end of input.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "host/host_console.h"

namespace {

// Puts a pipe in place of standard input and checks what the line reader returns. The first test
// writes everything and closes the write end before reading, so the end of input must follow the
// last line. The second keeps the write end open, so silence means a timeout.
TEST(HostConsole, LinesLongLinesAndEnd) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
  close(fds[0]);
  std::string input = "a\r\nbb\n" + std::string(3000, 'x') + "\nlast";
  ASSERT_EQ(write(fds[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(fds[1]);

  std::string line;
  std::vector<std::string> lines;
  HostConsoleRead r;
  // Bounds the loop should Closed never come.
  int guard = 0;
  while ((r = hostConsoleReadLine(1000, &line)) != HostConsoleRead::Closed && ++guard < 100) {
    if (r == HostConsoleRead::Line) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "a");
  // The rest of the long line is dropped, not returned as a further line.
  EXPECT_EQ(lines[1], "bb");
  EXPECT_EQ(lines[2], std::string(kHostConsoleLineMax, 'x'));
  // Text without a line end still counts as a line.
  EXPECT_EQ(lines[3], "last");
  EXPECT_EQ(hostConsoleReadLine(0, &line), HostConsoleRead::Closed);
}

TEST(HostConsole, NoInputTimesOut) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(dup2(fds[0], STDIN_FILENO), STDIN_FILENO);
  std::string line;
  EXPECT_EQ(hostConsoleReadLine(20, &line), HostConsoleRead::Timeout);
  close(fds[1]);
}

}  // namespace
