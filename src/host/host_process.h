#pragma once
// Host processes: identity of the calling process, starting and ending
// other programs, and the listing of running processes (read from /proc).
// Process ids are the host's; a listed process may end at any moment, so
// every answer about another process is a snapshot.
#include <cstdint>
#include <string>
#include <vector>

using HostPid = int32_t;

HostPid hostProcessId();
// Full path of the calling program's executable; empty when unknown.
std::string hostExecutablePath();
std::string hostCurrentDirectory();
bool hostSetCurrentDirectory(const std::string& path);

// Starts `path` with `args` (argv[1..]) in the working directory `dir`, in
// a process group of its own, so that a terminal's Ctrl-C reaches only the
// caller, which decides how its child ends. Nothing but stdin, stdout and
// stderr is inherited. False when the program cannot be started (also when
// it cannot be executed: the child then ends with 127 at once).
bool hostProcessSpawn(const std::string& path, const std::vector<std::string>& args, const std::string& dir,
                      HostPid* pid);

enum class HostWaitResult { Exited, Running, Failed };
// Waits at most `timeoutMs` (0: poll) for a child of the caller to end and
// collects it. `exitCode` gets its exit status, or 128 + signal number when
// a signal ended it.
HostWaitResult hostProcessWait(HostPid pid, uint32_t timeoutMs, int* exitCode);

// Ends a process at once (it cannot catch or ignore this). False when the
// process does not exist or may not be ended by the caller.
bool hostProcessTerminate(HostPid pid);
// True while the process exists and has not ended (a process that ended
// but was not collected by its parent counts as ended).
bool hostProcessIsRunning(HostPid pid);

struct HostProcessInfo {
  HostPid pid;
  std::string exe;  // executable path, without a " (deleted)" mark
  std::string cwd;  // working directory
};
// The running processes whose executable and working directory the caller
// may read; the others are left out.
std::vector<HostProcessInfo> hostProcessList();

// Ends the calling process with `code` after flushing stdio, without
// running static destructors or exit handlers: other threads may still be
// using the objects those would tear down.
[[noreturn]] void hostProcessExit(int code);

// Best effort: raises the calling thread's scheduling priority (threads it
// creates afterwards inherit it). False when the host does not permit it.
bool hostProcessRaisePriority();
// Returns the calling thread to the priority it had before the raise.
void hostProcessDropPriority();
