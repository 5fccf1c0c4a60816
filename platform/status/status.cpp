// Back-end choice, scripted answers, signals, and the plain and terminal
// back ends. The window back end is in status_window.cpp.
#include "status/status.h"
#include "text/utf8.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>

#include "status/status_window.h"

namespace {

struct State {
  StatusBackend backend = StatusBackend::None;
  bool visible = false;
  bool bannerShown = false;
  bool lineOpen = false;  // a terminal status line is on screen without a newline
  std::string caption;
  std::string lastText;
  std::string lastBanner;
  std::vector<bool> answers;
  size_t nextAnswer = 0;
  bool answersLoaded = false;
  std::deque<StatusEvent> injected;
  struct sigaction oldInt {}, oldTerm {}, oldHup {};
  bool signalsInstalled = false;
};

State& S() {
  static State s;
  return s;
}

volatile sig_atomic_t g_sigInt = 0, g_sigTerm = 0, g_sigHup = 0;

void OnSignal(int sig) {
  if (sig == SIGINT) g_sigInt = 1;
  else if (sig == SIGTERM) g_sigTerm = 1;
  else if (sig == SIGHUP) g_sigHup = 1;
}

void InstallSignals() {
  State& s = S();
  if (s.signalsInstalled) return;
  g_sigInt = 0;
  g_sigTerm = 0;
  g_sigHup = 0;
  struct sigaction sa {};
  sa.sa_handler = OnSignal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  sigaction(SIGINT, &sa, &s.oldInt);
  sigaction(SIGTERM, &sa, &s.oldTerm);
  sigaction(SIGHUP, &sa, &s.oldHup);
  s.signalsInstalled = true;
}

void RestoreSignals() {
  State& s = S();
  if (!s.signalsInstalled) return;
  sigaction(SIGINT, &s.oldInt, nullptr);
  sigaction(SIGTERM, &s.oldTerm, nullptr);
  sigaction(SIGHUP, &s.oldHup, nullptr);
  s.signalsInstalled = false;
}

// SIGTERM and SIGHUP end the run at once (a service, a script or a closed
// terminal asks, nobody is there to answer); Ctrl-C asks on a terminal.
StatusEvent SignalEvent() {
  if (g_sigHup || g_sigTerm) {
    g_sigHup = 0;
    g_sigTerm = 0;
    return StatusEvent::Terminate;
  }
  if (g_sigInt) {
    g_sigInt = 0;
    return S().backend == StatusBackend::Terminal ? StatusEvent::Interrupt : StatusEvent::Terminate;
  }
  return StatusEvent::None;
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

bool Headless() {
  return EnvSet("FLIVO_HEADLESS") || (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY") &&
                                      !EnvSet("SDL_VIDEODRIVER"));
}

void ParseAnswers(const char* list) {
  State& s = S();
  s.answers.clear();
  s.nextAnswer = 0;
  if (!list) return;
  std::string item;
  for (const char* p = list;; ++p) {
    if (*p == ',' || *p == 0) {
      if (!item.empty()) {
        char c = item[0];
        s.answers.push_back(c == 'y' || c == 'Y' || c == '1');
      }
      item.clear();
      if (*p == 0) break;
    } else if (*p != ' ') {
      item += *p;
    }
  }
}

// The next scripted answer, if any.
bool ScriptedAnswer(bool* yes) {
  State& s = S();
  if (!s.answersLoaded) {
    ParseAnswers(std::getenv("FLIVO_TEST_ANSWERS"));
    s.answersLoaded = true;
  }
  if (s.nextAnswer >= s.answers.size()) return false;
  *yes = s.answers[s.nextAnswer++];
  return true;
}

void Err(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fflush(stderr);
}

int TerminalColumns() {
  winsize ws{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1) return ws.ws_col;
  return 80;
}

void TerminalLine(const std::string& text) {
  State& s = S();
  Err("\r\x1b[K" + CutUtf8Characters(text, static_cast<size_t>(TerminalColumns() - 1)));
  s.lineOpen = true;
}

void ShowBannerOnce(const char* banner) {
  State& s = S();
  if (s.bannerShown) return;
  s.bannerShown = true;
  std::string line = s.caption + " - " + (banner ? banner : "");
  if (s.backend == StatusBackend::Terminal) Err("\r\x1b[K" + line + "\n");
  else Err(line + "\n");
}

// Waits for one line from the terminal fd, or for SIGINT, SIGTERM or SIGHUP,
// whichever comes first. The signals are blocked while their flags are
// tested and let through only inside ppoll, so one that arrives just before
// the wait still ends it. *signalled is set when a signal ended the wait.
std::string ReadAnswerLine(int fd, bool* ended, bool* signalled) {
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigaddset(&block, SIGHUP);
  sigprocmask(SIG_BLOCK, &block, &old);
  std::string line;
  *ended = *signalled = false;
  for (;;) {
    if (g_sigInt || g_sigTerm || g_sigHup) {
      *signalled = true;
      break;
    }
    pollfd p{fd, POLLIN, 0};
    const int ready = ppoll(&p, 1, nullptr, &old);
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    char c;
    const ssize_t n = read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n != 1) break;  // end of file, or the terminal is gone
    if (c == '\n') {
      *ended = true;
      break;
    }
    if (line.size() < 64) line += c;
  }
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return line;
}

// Asks a yes/no question on the controlling terminal; the default on an
// empty line, at end of file or when there is no terminal. The question
// stays on screen with its answer (" Yes." or " No."): as the status line
// when one is shown (the next status text replaces it), else as a line of
// its own. A signal at the question ends it with the default answer, and
// leaves the run to end: Ctrl-C there counts as termination (the second
// Ctrl-C, or one at the overwrite question, ends the run).
bool TerminalAsk(const char* question, bool noDefault) {
  State& s = S();
  Err(std::string("\r\x1b[K") + question + (noDefault ? " [y/N] " : " [Y/n] "));
  int fd = open("/dev/tty", O_RDONLY | O_NOCTTY | O_CLOEXEC);
  bool yes = !noDefault;
  bool ended = false, signalled = false;
  if (fd >= 0) {
    const std::string line = ReadAnswerLine(fd, &ended, &signalled);
    close(fd);
    size_t i = line.find_first_not_of(" \t\r");
    if (!signalled && i != std::string::npos) {
      if (line[i] == 'y' || line[i] == 'Y') yes = true;
      else if (line[i] == 'n' || line[i] == 'N') yes = false;
    }
  }
  if (signalled) {
    // Whatever the signal, nobody is to be asked again: the run ends.
    if (g_sigInt) {
      g_sigInt = 0;
      g_sigTerm = 1;
    }
    Err("\n");
    s.lineOpen = false;
    return false;
  }
  // The typed line's newline moved the cursor down: go back onto the
  // question's line and write it again with the answer.
  Err(std::string(ended ? "\x1b[1A" : "") + "\r\x1b[K" + question + (yes ? " Yes." : " No."));
  s.lineOpen = true;
  if (!s.visible) {
    Err("\n");
    s.lineOpen = false;
  }
  return yes;
}

}  // namespace

StatusBackend PlatformStatusChoose(bool fromFrontEnd) {
  const char* forced = std::getenv("FLIVO_STATUS");
  bool tty = isatty(STDERR_FILENO) == 1;
  if (forced && std::strcmp(forced, "plain") == 0) return StatusBackend::Plain;
  if (forced && std::strcmp(forced, "terminal") == 0) return StatusBackend::Terminal;
  bool window = forced && std::strcmp(forced, "window") == 0;
  if (StatusWindowLinked() && !EnvSet("FLIVO_HEADLESS") && (window || (fromFrontEnd && !Headless())))
    return StatusBackend::Window;
  return tty ? StatusBackend::Terminal : StatusBackend::Plain;
}

bool PlatformStatusCreate(const char* caption, bool fromFrontEnd) {
  PlatformStatusDestroy();
  State& s = S();
  s.caption = caption ? caption : "";
  s.visible = s.bannerShown = s.lineOpen = false;
  s.lastText.clear();
  s.lastBanner.clear();
  StatusBackend b = PlatformStatusChoose(fromFrontEnd);
  if (b == StatusBackend::Window && !StatusWindowCreate(s.caption.c_str()))
    b = isatty(STDERR_FILENO) == 1 ? StatusBackend::Terminal : StatusBackend::Plain;
  s.backend = b;
  InstallSignals();
  return true;
}

StatusBackend PlatformStatusCurrent() { return S().backend; }

void PlatformStatusShow() {
  State& s = S();
  if (s.backend == StatusBackend::None || s.visible) return;
  s.visible = true;
  if (s.backend == StatusBackend::Window) StatusWindowShow();
}

bool PlatformStatusVisible() {
  State& s = S();
  if (s.backend == StatusBackend::Window) return StatusWindowVisible();
  return s.backend != StatusBackend::None && s.visible;
}

bool PlatformStatusMinimised() {
  return S().backend == StatusBackend::Window && StatusWindowMinimised();
}

void PlatformStatusDraw(const char* text, const char* banner) {
  State& s = S();
  std::string t = text ? text : "";
  switch (s.backend) {
    case StatusBackend::Window:
      StatusWindowDraw(t.c_str(), banner ? banner : "");
      break;
    case StatusBackend::Terminal:
      if (!s.visible) break;
      ShowBannerOnce(banner);
      TerminalLine(t);
      break;
    case StatusBackend::Plain:
      if (!s.visible) break;
      ShowBannerOnce(banner);
      if (t != s.lastText) Err(t + "\n");
      break;
    case StatusBackend::None:
      break;
  }
  s.lastText = t;
  s.lastBanner = banner ? banner : "";
}

void PlatformStatusSetButton(const char* label) {
  if (S().backend == StatusBackend::Window) StatusWindowSetButton(label ? label : "");
}

StatusEvent PlatformStatusPoll() {
  State& s = S();
  if (!s.injected.empty()) {
    StatusEvent e = s.injected.front();
    s.injected.pop_front();
    return e;
  }
  if (s.backend == StatusBackend::None) return StatusEvent::None;
  StatusEvent e = SignalEvent();
  if (e != StatusEvent::None) return e;
  if (s.backend == StatusBackend::Window) return StatusWindowPoll(0);
  return StatusEvent::None;
}

StatusEvent PlatformStatusWait(uint32_t ms) {
  StatusEvent e = PlatformStatusPoll();
  if (e != StatusEvent::None) return e;
  if (S().backend == StatusBackend::Window) return StatusWindowPoll(ms);
  usleep(ms * 1000u);
  return PlatformStatusPoll();
}

bool PlatformStatusWaitsForDone() { return S().backend == StatusBackend::Window; }

void PlatformStatusDestroy() {
  State& s = S();
  if (s.backend == StatusBackend::Window) StatusWindowDestroy();
  if (s.backend == StatusBackend::Terminal && s.lineOpen) Err("\n");
  s.lineOpen = false;
  s.visible = false;
  s.backend = StatusBackend::None;
  RestoreSignals();
}

bool PlatformStatusAsk(const char* caption, const char* question, bool noDefault) {
  State& s = S();
  question = question ? question : "";
  bool yes = false;
  bool scripted = ScriptedAnswer(&yes);
  StatusBackend b = s.backend != StatusBackend::None ? s.backend : PlatformStatusChoose(false);
  if (!scripted) {
    if (b == StatusBackend::Window) return StatusWindowAsk(caption ? caption : "", question, noDefault);
    if (b == StatusBackend::Terminal) return TerminalAsk(question, noDefault);
    yes = !noDefault;
  }
  // Without a visible status line the question and its answer go to the log.
  if (b != StatusBackend::Window && !(s.visible && s.backend != StatusBackend::None)) {
    if (s.lineOpen) Err("\n");
    s.lineOpen = false;
    Err(std::string(question) + (yes ? " Yes." : " No.") + "\n");
  }
  return yes;
}

void PlatformStatusMessage(const char* caption, const char* text, bool isError) {
  State& s = S();
  text = text ? text : "";
  StatusBackend b = s.backend != StatusBackend::None ? s.backend : PlatformStatusChoose(false);
  if (b == StatusBackend::Window) {
    StatusWindowMessage(caption ? caption : "", text, isError);
    return;
  }
  if (b == StatusBackend::Terminal) {
    Err(std::string("\r\x1b[K") + text + "\n");
    s.lineOpen = false;
    if (s.visible && s.backend == StatusBackend::Terminal) TerminalLine(s.lastText);
    return;
  }
  Err(std::string(text) + "\n");
}

void PlatformStatusHelp(const char* caption, const char* text) {
  State& s = S();
  StatusBackend b = s.backend != StatusBackend::None ? s.backend : PlatformStatusChoose(false);
  if (b == StatusBackend::Window) {
    StatusWindowMessage(caption ? caption : "", text ? text : "", false);
    return;
  }
  if (b == StatusBackend::Terminal && s.lineOpen) {
    Err("\r\x1b[K");
    s.lineOpen = false;
  }
  std::string plain;
  for (const char* p = text ? text : ""; *p; ++p)
    if (*p != '\r') plain += *p;
  std::fputs((plain + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void PlatformStatusWarning(const char* text) {
  State& s = S();
  if (s.backend == StatusBackend::Terminal) {
    Err(std::string("\r\x1b[K") + (text ? text : "") + "\n");
    s.lineOpen = false;
    if (s.visible) TerminalLine(s.lastText);
    return;
  }
  Err(std::string(text ? text : "") + "\n");
}

bool PlatformStatusEnding() { return g_sigTerm || g_sigHup; }

void PlatformStatusScriptAnswers(const char* list) {
  ParseAnswers(list);
  S().answersLoaded = true;
}

void PlatformStatusInjectEvent(StatusEvent event) { S().injected.push_back(event); }
