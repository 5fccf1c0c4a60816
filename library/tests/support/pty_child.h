// A program run in a pseudo-terminal, as a user runs it in a terminal
// window: it is the session leader with the terminal as its controlling
// one, stdin, stdout and stderr on it, so Ctrl-C typed there is a SIGINT and
// /dev/tty is the terminal. The test waits for texts on the screen (never
// for a time), types, sends signals and collects the exit status; every
// wait has a generous hang guard instead of a verdict by speed.
#pragma once
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

class PtyChild {
 public:
  PtyChild() = default;
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;
  ~PtyChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  // Starts argv[0] (a path) with the arguments in dir; env entries
  // "NAME=value" are set, "NAME=" unsets NAME. False when no terminal could
  // be made.
  bool Start(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env = {}) {
    winsize ws{};
    ws.ws_row = 30;
    ws.ws_col = 120;
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ < 0) return false;
    if (pid_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      for (const std::string& e : env) {
        const size_t eq = e.find('=');
        if (eq + 1 == e.size()) unsetenv(e.substr(0, eq).c_str());
        else putenv(const_cast<char*>(e.c_str()));
      }
      std::vector<char*> args;
      for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(nullptr);
      execv(args[0], args.data());
      _exit(127);
    }
    return true;
  }

  // Reads the screen until it holds text after position from (default: all
  // the screen so far); false when the program ends or the guard runs out
  // first.
  bool WaitFor(const std::string& text, size_t from = 0, std::chrono::seconds guard = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + guard;
    while (screen_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || !ReadSome(200)) return false;
    }
    return true;
  }

  // Types bytes on the keyboard ("n\r", "\x03" for Ctrl-C).
  void Type(const std::string& keys) {
    if (write(master_, keys.data(), keys.size()) < 0) return;
  }

  void Signal(int sig) { kill(pid_, sig); }

  // Reads the rest of the screen and reaps the program: its exit status, or
  // 128 + the signal; -1 when it has not ended within the guard (it is
  // killed then).
  int Finish(std::chrono::seconds guard = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + guard;
    int status = 0;
    for (;;) {
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) break;
      if (std::chrono::steady_clock::now() > end) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return -1;
      }
      ReadSome(50);
    }
    pid_ = -1;
    while (ReadSome(0)) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  // Everything written to the terminal so far, control sequences included.
  const std::string& Screen() const { return screen_; }

 private:
  // Appends what the terminal has within ms; false at its end (EIO once the
  // program and its children closed it) or when nothing came.
  bool ReadSome(int ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return ms > 0;  // nothing yet: keep waiting
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    screen_.append(buf, size_t(n));
    return true;
  }

  pid_t pid_ = -1;
  int master_ = -1;
  std::string screen_;
};

}  // namespace testsupport
