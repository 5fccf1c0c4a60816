/*
 * Starts other programs with posix_spawn and collects their exit status without blocking in
 * waitpid. A child from SpawnProgram belongs to the caller, who polls it with ReapChild or
 * HasChildEnded or waits with WaitChild. Children from SpawnDetached are remembered in a list
 * here, which ReapDetachedChildren clears of those that have ended. Two helpers prepare an
 * argument list: one splits a command line, the other finds a program's full path.
 */
#include "spawn/spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

extern char** environ;

namespace {

// Gives -1 when the headers or the kernel lack the call; WaitChild then sleeps in short steps
// instead of polling.
int OpenPidFd(pid_t pid) {
#ifdef SYS_pidfd_open
  const long fd = syscall(SYS_pidfd_open, pid, 0);
  return fd < 0 ? -1 : static_cast<int>(fd);
#else
  return -1;
#endif
}

// Initialises attr so that the child starts with default signal handling
// and an empty signal mask, whatever the event loop has set up.
void DefaultSignals(posix_spawnattr_t* attr) {
  posix_spawnattr_init(attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(attr, &none);
  posix_spawnattr_setsigdefault(attr, &all);
  // The mask and the default set take effect only when their flags are set.
  posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

}  // namespace

bool SpawnProgram(const std::vector<std::string>& argv, const std::string& cwd, bool searchPath,
                  SpawnedChild* child, std::string* error) {
  if (argv.empty() || argv[0].empty()) {
    if (error) *error = "no program named";
    return false;
  }
  std::vector<char*> args;
  // The pointers lead into argv's own strings, which must stay unchanged until the spawn returns.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attr;
  DefaultSignals(&attr);

  // A bare name outside PATH search means a file in cwd, as a shell would
  // need "./name" for.
  std::string program = argv[0];
  const bool bare = program.find('/') == std::string::npos;
  if (bare && !searchPath) program = "./" + program;

  pid_t pid = -1;
  // The spawn calls return the error number itself, so rc and not errno goes to strerror.
  const int rc = bare && searchPath ? posix_spawnp(&pid, program.c_str(), &actions, &attr, args.data(), environ)
                                    : posix_spawn(&pid, program.c_str(), &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    if (error) *error = argv[0] + ": " + std::strerror(rc);
    return false;
  }
  if (child) {
    child->pid = pid;
    child->pidfd = OpenPidFd(pid);
  }
  return true;
}

// False means still running or already reaped. Success clears pid, so a later call cannot wait for
// a number the system may have given to another process.
bool ReapChild(SpawnedChild& child, int* exitCode) {
  if (child.pid <= 0) return false;
  int status = 0;
  pid_t r;
  do {
    r = waitpid(child.pid, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return false;
  // An exit with 3 gives 3, an end by signal 9 gives 128 + 9 = 137, and a failed wait gives -1.
  if (exitCode) *exitCode = r < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  if (child.pidfd >= 0) close(child.pidfd);
  child.pidfd = -1;
  child.pid = -1;
  return true;
}

bool HasChildEnded(const SpawnedChild& child) {
  if (child.pid <= 0) return true;
  siginfo_t info{};
  int r;
  do {
    // WNOWAIT leaves the status in place for ReapChild. With WNOHANG a child still running also
    // returns 0, and only the zeroed si_pid tells the two apart.
    r = waitid(P_PID, static_cast<id_t>(child.pid), &info, WEXITED | WNOHANG | WNOWAIT);
  } while (r < 0 && errno == EINTR);
  return r < 0 || info.si_pid != 0;
}

bool WaitChild(SpawnedChild& child, int timeoutMs, int* exitCode) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // Reaping comes before the deadline test, so a timeout of 0 still checks once.
    if (ReapChild(child, exitCode)) return true;
    if (child.pid <= 0 || std::chrono::steady_clock::now() >= deadline) return false;
    if (child.pidfd >= 0) {
      pollfd p{child.pidfd, POLLIN, 0};
      // The descriptor becomes readable when the child ends; the 10 ms cap brings the loop back to
      // the deadline.
      poll(&p, 1, 10);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

bool SpawnSplitCommandLine(const std::string& line, std::vector<std::string>* args) {
  args->clear();
  std::string token;
  bool inToken = false, quoted = false;
  for (char c : line) {
    // Quotes are dropped and may open inside a word: a"b c"d becomes the one argument ab cd.
    // Setting inToken lets "" stand for an empty argument.
    if (c == '"') {
      quoted = !quoted;
      inToken = true;
    } else if ((c == ' ' || c == '\t') && !quoted) {
      if (inToken) args->push_back(token);
      token.clear();
      inToken = false;
    } else {
      token += c;
      inToken = true;
    }
  }
  if (inToken) args->push_back(token);
  // False for an unclosed quote, though args then still holds the pieces found.
  return !quoted;
}

namespace {
std::vector<pid_t> g_detached;  // children started by SpawnDetached and not yet reaped
}

std::string SpawnFindProgram(const std::string& name, const std::vector<std::string>& firstFolders, int* errorNumber) {
  std::vector<std::string> folders = firstFolders;
  if (const char* path = std::getenv("PATH")) {
    std::string list = path;
    size_t from = 0;
    for (;;) {
      const size_t colon = list.find(':', from);
      folders.push_back(list.substr(from, colon == std::string::npos ? std::string::npos : colon - from));
      if (colon == std::string::npos) break;
      from = colon + 1;
    }
  }
  for (const auto& folder : folders) {
    // Empty and relative entries are skipped, so a result is an absolute path that does not depend
    // on the current directory.
    if (folder.empty() || folder[0] != '/') continue;
    const std::string candidate = folder + (folder.back() == '/' ? "" : "/") + name;
    struct stat st;
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return candidate;
  }
  if (errorNumber) *errorNumber = ENOENT;
  return {};
}

int SpawnDetached(const std::vector<std::string>& argv, int* errorNumber) {
  // Each launch first collects earlier children that have ended, so they do not pile up as
  // zombies.
  ReapDetachedChildren();
  if (argv.empty() || argv[0].empty()) {
    if (errorNumber) *errorNumber = ENOENT;
    return -1;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawnattr_t attr;
  DefaultSignals(&attr);
  pid_t pid = -1;
  // There is no PATH search here, so a bare name means a file in the current directory;
  // SpawnFindProgram can supply a full path.
  const int rc = posix_spawn(&pid, argv[0].c_str(), nullptr, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) {
    if (errorNumber) *errorNumber = rc;
    return -1;
  }
  g_detached.push_back(pid);
  return static_cast<int>(pid);
}

void ReapDetachedChildren() {
  g_detached.erase(std::remove_if(g_detached.begin(), g_detached.end(),
                                  [](pid_t pid) {
                                    int status = 0;
                                    pid_t r;
                                    do {
                                      r = waitpid(pid, &status, WNOHANG);
                                    } while (r < 0 && errno == EINTR);
                                    // Only 0, a child still running, keeps the entry; a negative
                                    // result means there is nothing left to wait for.
                                    return r != 0;  // ended and reaped, or not ours any more
                                  }),
                   g_detached.end());
}
