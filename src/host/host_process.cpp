/*
 * Wraps the host's process calls and reads other processes through /proc. Spawning forks a child
 * that either becomes the program or sends its errno back through a pipe; the pid handed out is
 * then polled by the wait, which also collects the child. The listing combines link reading with
 * the state check to drop ended processes. Raising and dropping the priority share a saved nice
 * value and a flag.
 */
#include "host/host_process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/host_clock.h"

namespace {

std::string readLink(const std::string& path) {
  char buf[PATH_MAX];
  ssize_t n = readlink(path.c_str(), buf, sizeof buf);
  // readlink neither terminates the text nor reports truncation, so a result that fills the buffer
  // counts as cut and gives an empty string.
  if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) return {};
  std::string s(buf, static_cast<size_t>(n));
  // A replaced executable still names the program that runs.
  constexpr std::string_view kDeleted = " (deleted)";
  if (s.size() > kDeleted.size() && s.ends_with(kDeleted)) s.resize(s.size() - kDeleted.size());
  return s;
}

// The state letter of /proc/<pid>/stat; '\0' when unreadable. The command
// name in parentheses may itself hold ") ", so the state follows the last ')'.
char processState(HostPid pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  FILE* f = std::fopen(path, "re");
  if (!f) return '\0';
  char buf[512];
  size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  buf[n] = '\0';
  // For "12 (a) b) S 1" the last ')' is the one after b, and the letter two places on is S.
  const char* close = std::strrchr(buf, ')');
  return close && close[1] == ' ' ? close[2] : '\0';
}

int savedNice = 0;
bool raised = false;

}  // namespace

HostPid hostProcessId() { return static_cast<HostPid>(getpid()); }

std::string hostExecutablePath() { return readLink("/proc/self/exe"); }

std::string hostCurrentDirectory() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? std::string(buf) : std::string();
}

bool hostSetCurrentDirectory(const std::string& path) { return chdir(path.c_str()) == 0; }

bool hostProcessSpawn(const std::string& path, const std::vector<std::string>& args, const std::string& dir,
                      HostPid* pid) {
  // Built before the fork: the child may only make async-signal-safe calls.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(path.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The child reports a failed chdir or exec through this pipe; a
  // successful exec closes it unwritten.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return false;
  pid_t child = fork();
  if (child < 0) {
    close(report[0]);
    close(report[1]);
    return false;
  }
  if (child == 0) {
    setpgid(0, 0);
    // The report pipe's write end stays open here, since a failed chdir or exec still has to write
    // to it.
    for (int fd = 3; fd < 1024; ++fd)
      if (fd != report[1]) close(fd);
    // A relative path is resolved from dir, because chdir comes first.
    if (chdir(dir.c_str()) == 0) execv(path.c_str(), argv.data());
    int error = errno;
    if (write(report[1], &error, sizeof error) < 0) _exit(127);
    _exit(127);
  }
  // While the parent held this write end, the read below would never see end of file after a
  // successful exec.
  close(report[1]);
  int error = 0;
  ssize_t n;
  do {
    n = read(report[0], &error, sizeof error);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n > 0) {
    int status = 0;
    // Collects the failed child so that it does not stay behind as a zombie.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return false;
  }
  *pid = static_cast<HostPid>(child);
  return true;
}

HostWaitResult hostProcessWait(HostPid pid, uint32_t timeoutMs, int* exitCode) {
  // Widened before multiplying: 5000 ms is 5000000000 ns, more than 32 bits hold.
  uint64_t deadline = hostMonotonicNs() + uint64_t{timeoutMs} * 1000000;
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // A child ended by SIGKILL (9) yields 137.
    if (r == pid) {
      *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return HostWaitResult::Exited;
    }
    if (r < 0 && errno != EINTR) return HostWaitResult::Failed;
    if (hostMonotonicNs() >= deadline) return HostWaitResult::Running;
    hostSleepUs(5000);
  }
}

// kill takes 0 and negative ids as process groups or everyone, so only positive ids pass.
bool hostProcessTerminate(HostPid pid) { return pid > 0 && kill(pid, SIGKILL) == 0; }

bool hostProcessIsRunning(HostPid pid) {
  char state = processState(pid);
  return state != '\0' && state != 'Z' && state != 'X';
}

std::vector<HostProcessInfo> hostProcessList() {
  std::vector<HostProcessInfo> out;
  DIR* d = opendir("/proc");
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    char* end = nullptr;
    long pid = std::strtol(e->d_name, &end, 10);
    // Entries such as "self" leave end on a letter and are skipped.
    if (*end != '\0' || pid <= 0) continue;
    std::string base = std::string("/proc/") + e->d_name;
    HostProcessInfo info{static_cast<HostPid>(pid), readLink(base + "/exe"), readLink(base + "/cwd")};
    if (info.exe.empty() || info.cwd.empty() || !hostProcessIsRunning(info.pid)) continue;
    out.push_back(std::move(info));
  }
  closedir(d);
  return out;
}

void hostProcessExit(int code) {
  std::fflush(nullptr);
  _exit(code);
}

bool hostProcessRaisePriority() {
  // getpriority may rightly return -1, so only errno tells a failure.
  errno = 0;
  int current = getpriority(PRIO_PROCESS, 0);
  if (errno != 0) return false;
  if (setpriority(PRIO_PROCESS, 0, current - 10) != 0) return false;
  savedNice = current;
  raised = true;
  return true;
}

void hostProcessDropPriority() {
  if (!raised) return;
  setpriority(PRIO_PROCESS, 0, savedNice);
  raised = false;
}
