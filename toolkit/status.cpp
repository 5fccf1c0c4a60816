// Status window state machine, progress callback, questions, messages, the
// final report and the start-up steps shared by every converting tool.
#include <cstring>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "framework.h"
#include "notify/notify.h"
#include "outfile/outfile.h"
#include "status/status.h"

// Nothing here clears it: once set, ProgressReport keeps returning true and ToolExitCode cannot
// return success.
volatile bool CancelFlag = false;

namespace {

StatusWindow g_status;
std::vector<std::string> g_names;  // the command line's file names
bool g_helpAsked = false;
bool g_asking = false;  // a question is open: events wait until it is answered
// The first line of the first error box of the run: the report carries it,
// so that the front end's history tells why a tool failed.
std::string g_firstError;

const char* const kCancelQuestion = "Do you want to cancel?";

// Copies at most max bytes of text, not splitting a UTF-8 character.
void CopyCut(char* dest, const char* text, size_t max) {
  size_t n = std::strlen(text ? text : "");
  if (n > max) {
    // A byte of the form 10xxxxxx at the cut means the cut falls inside a character. "abc" plus a
    // two-byte character, cut at 4, backs up to 3 and keeps "abc". The destination needs max + 1
    // bytes for the NUL.
    n = max;
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  std::memcpy(dest, text, n);
  dest[n] = 0;
}

void Redraw() {
  if (g_status.window) PlatformStatusDraw(g_status.statusText, g_status.banner);
}

void DestroyWindow() {
  if (!g_status.window) return;
  PlatformStatusDestroy();
  g_status.window = false;
}

// The three flags serve different readers: closing stops further questions, cancelAgreed selects
// the exit code and CancelFlag stops the work.
void AgreeCancel() {
  g_status.closing = true;
  g_status.cancelAgreed = true;
  CancelFlag = true;
}

void AskCancel() {
  // Once closing is set, no second question is asked.
  if (!g_status.closing && StatusAsk(true, kCancelQuestion)) AgreeCancel();
}

void HandleEvent(StatusEvent event) {
  if (g_status.outputInPlace && event != StatusEvent::Restored && event != StatusEvent::Minimised &&
      event != StatusEvent::None) {
    // Nothing left to cancel: the request only ends the wait for "&Done".
    ++g_status.userActions;
    // With closing set, a later request to cancel asks nothing.
    g_status.closing = true;
    if (event == StatusEvent::Close) DestroyWindow();
    return;
  }
  switch (event) {
    case StatusEvent::Close:
      ++g_status.userActions;
      AskCancel();
      // The window goes only when the cancel was agreed, now or earlier; after a "No" it stays and
      // the work goes on.
      if (g_status.closing) DestroyWindow();
      break;
    case StatusEvent::Button:
    case StatusEvent::Interrupt:
      ++g_status.userActions;
      AskCancel();
      break;
    case StatusEvent::Terminate:
      ++g_status.userActions;
      // A termination is not put to the user: it counts as an agreed cancel at once.
      if (!g_status.closing) AgreeCancel();
      break;
    case StatusEvent::Restored:
      if (g_status.frontEnd)
        NotifyRequest(g_status.frontEnd, kNotifyRestore, 0, nullptr, 0, nullptr);
      break;
    case StatusEvent::Minimised:
    case StatusEvent::None:
      break;
  }
}

void SendReport() {
  std::string report = std::string(g_status.caption) + " - " + g_status.banner + "\r\n  " + g_status.statusText;
  // The first error is added only when the status text does not already say the same.
  if (!g_firstError.empty() && g_firstError != g_status.statusText) report += "\r\n  " + g_firstError;
  // The terminating NUL travels with the text, as cbData = length + 1 did.
  NotifyRequest(g_status.frontEnd, kNotifyCopyData, StatusReportId, report.c_str(),
                static_cast<uint32_t>(report.size() + 1), nullptr);
}

}  // namespace

const StatusWindow& StatusState() { return g_status; }

const std::vector<std::string>& ToolNames() { return g_names; }

bool ToolHelpAsked() { return g_helpAsked; }

bool ToolStartUp(int argc, char** argv, char* line, size_t size) {
  g_names.clear();
  g_helpAsked = false;
  if (!SplitArguments(argc, argv, line, size, &g_names, &g_helpAsked)) return false;
  // The number is read before the flag because "/#-5" fits both forms; the flag reader would take
  // "/#" and leave "-5" on the line.
  g_status.frontEnd = static_cast<uint32_t>(GetSwitchNumber(0, '#', line));
  g_status.noWait = GetSwitchFlag('#', line);
  StatusWindowPump();
  return true;
}

bool StatusOpen(const char* banner, const char* caption) {
  CopyCut(g_status.banner, banner ? banner : "", kStatusChars);
  CopyCut(g_status.caption, caption ? caption : "", kCaptionChars);
  if (!PlatformStatusCreate(g_status.caption, g_status.frontEnd != 0)) return false;
  // opened outlives window: it stays set when the user closes the window, and StatusClose goes by
  // it to send the report.
  g_status.opened = g_status.window = true;
  // Clears what an earlier window left behind, so that its cancel or finished output does not
  // affect this one.
  g_status.closing = g_status.cancelAgreed = g_status.outputInPlace = false;
  g_status.userActions = 0;
  g_status.nextProgress = 0;
  CopyCut(g_status.statusText, "Loading...", kStatusChars);
  StatusWindowPump();
  return true;
}

void StatusWindowPump() {
  // Without this, an event arriving while a question or message is open could start a second
  // question on top of it.
  if (g_asking) return;
  for (StatusEvent e = PlatformStatusPoll(); e != StatusEvent::None; e = PlatformStatusPoll()) HandleEvent(e);
}

void StatusText(const char* text) {
  if (!g_status.window) return;
  // The window is first shown when there is a text for it. A minimised window is left as it is.
  if (!PlatformStatusVisible() && !PlatformStatusMinimised()) {
    StatusWindowPump();
    // Handling events can destroy the window, so the test is repeated after each pump.
    if (!g_status.window) return;
    PlatformStatusShow();
    StatusWindowPump();
    if (!g_status.window) return;
  }
  CopyCut(g_status.statusText, text ? text : "", kStatusChars);
  Redraw();
  StatusWindowPump();
}

bool StatusAsk(bool noIsDefault, const char* question) {
  question = question ? question : "";
  const char* caption = g_status.window ? g_status.caption : "";
  if (g_status.window) {
    CopyCut(g_status.statusText, question, kStatusChars);
    Redraw();
  }
  // Held only around the platform call; events that waited meanwhile are handled by the pump at
  // the end.
  g_asking = true;
  bool yes = PlatformStatusAsk(caption, question, noIsDefault);
  g_asking = false;
  // A question cut short by a termination got no answer to show.
  if (g_status.window && !PlatformStatusEnding()) {
    std::string answered = std::string(question) + (yes ? " Yes." : " No.");
    CopyCut(g_status.statusText, answered.c_str(), kStatusChars);
    Redraw();
  }
  StatusWindowPump();
  return yes;
}

void StatusMessage(bool isError, const char* text) {
  // Only the first error of the run is kept, cut at its first line break: "Error: a\r\nb" is
  // stored as "Error: a". Later errors are often mere consequences.
  if (isError && g_firstError.empty() && text) {
    const std::string all = text;
    g_firstError = all.substr(0, all.find_first_of("\r\n"));
  }
  g_asking = true;
  PlatformStatusMessage(g_status.window ? g_status.caption : "", text ? text : "", isError);
  g_asking = false;
  StatusWindowPump();
}

int ShowToolHelp(const std::string& problem, const char* const* texts, const bool* errors, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    // The problem goes in front of the first text alone, parted from it by a blank line.
    const std::string text = i == 0 && !problem.empty() ? problem + "\r\n\r\n" + texts[i] : std::string(texts[i]);
    if (problem.empty()) {
      // The help asked for: information, on stdout from a shell.
      g_asking = true;
      PlatformStatusHelp(g_status.window ? g_status.caption : "", text.c_str());
      g_asking = false;
      StatusWindowPump();
    } else {
      StatusMessage(errors[i], text.c_str());
    }
  }
  // Help shown because of a problem counts as a failed run: the flag is set, and StatusClose gets
  // false and so does not wait for "&Done".
  if (!problem.empty()) CancelFlag = true;
  StatusClose(problem.empty());
  return problem.empty() ? kExitSuccess : kExitSyntax;
}

void StatusWarning(const char* text) {
  PlatformStatusWarning(text ? text : "");
  StatusWindowPump();
}

void WarnCutInput(const char* name, const char* what, uint64_t held, uint64_t claimed, const char* unit) {
  static std::set<std::string> warned;
  // Warns once per name and kind of data while the process runs. The line break keeps the two
  // parts of the key apart, so "ab" with "c" differs from "a" with "bc".
  if (!warned.insert(std::string(what) + "\n" + name).second) return;
  const std::string text = std::string("Warning: ") + name + " ends before its " + what + " (" +
                           std::to_string(held) + " of " + std::to_string(claimed) + " " + unit +
                           "); only what it holds is used.";
  StatusWarning(text.c_str());
}

// Returns true when the caller should stop. An error always does; for the other types the answer
// is CancelFlag.
bool ProgressReport(int32_t type, const char* text) {
  switch (type) {
    case ProgressCancel:
      CancelFlag = true;
      break;
    case ProgressError:
      StatusMessage(true, text);
      CancelFlag = true;
      return true;
    case ProgressNow:
      StatusText(text);
      // The time is read after the text is drawn, so slow drawing does not use up the 250 ms
      // pause.
      g_status.nextProgress = PlatformTimeMs() + 250;
      break;
    default:
      // A text that comes too early is dropped, not kept for later, but the caller still learns of
      // a cancel. ProgressNow skips this test.
      if (PlatformTimeMs() < g_status.nextProgress) break;
      StatusText(text);
      g_status.nextProgress = PlatformTimeMs() + 250;
      break;
  }
  return CancelFlag;
}

void StatusClose(bool success) {
  // The report goes out whenever the tool had its window, also after the user
  // closed it to cancel, so that a workbench waiting for it never hangs. A
  // number that names no listener is ignored.
  if (g_status.opened && g_status.frontEnd) SendReport();
  // Cleared only after SendReport has read it, so that the next run starts without it.
  g_firstError.clear();
  if (g_status.window && !g_status.noWait && success && PlatformStatusVisible() && PlatformStatusWaitsForDone()) {
    g_status.closing = true;
    // HandleEvent counts every user request, so a changed count ends the wait. Closing is already
    // set, so such a request raises no cancel question.
    uint8_t seen = g_status.userActions;
    PlatformStatusSetButton("&Done");
    while (g_status.window && g_status.userActions == seen) HandleEvent(PlatformStatusWait(100));
  }
  DestroyWindow();
  g_status.opened = false;
}

int ToolRunGuarded(int (*run)(int, char**), int argc, char** argv) {
  try {
    return run(argc, argv);
  } catch (const std::bad_alloc&) {
    // Running out of memory is reported as a failure, not a cancel. Other exceptions pass through
    // to the caller.
    CancelFlag = true;
    StatusMessage(true, "Error: ran out of memory!");
    StatusClose(false);
    return kExitFailure;
  }
}

void StatusOutputInPlace() {
  // From here on HandleEvent no longer offers a cancel, so call this only when the output is
  // complete.
  g_status.outputInPlace = true;
  PlatformSignalsDecided(kExitSuccess);
}

int ToolExitCode(bool success) {
  // An agreed cancel comes first, since it also sets CancelFlag and would otherwise be reported as
  // a failure.
  if (g_status.cancelAgreed) return kExitCancelled;
  if (!success || CancelFlag) return kExitFailure;
  return kExitSuccess;
}
