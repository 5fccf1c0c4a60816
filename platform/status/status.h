// The converting tools' status window, message boxes and questions.
//
// Three back ends, chosen when the window is created:
// - Window: a small SDL2 window (status line, banner, push button) drawn with
//   the 8x16 code page 437 font, SDL message boxes for questions and
//   messages. Used when the tool was started from the workbench, a display
//   is present and FLIVO_HEADLESS is not set, in programs that link the
//   window library platform_status_window (the media toolkit does).
// - Terminal: stderr is a terminal; the status line is redrawn in place,
//   questions are asked on the terminal.
// - Plain: texts as lines on stderr; questions take their default answer.
// FLIVO_STATUS=window|terminal|plain forces a back end (window still falls
// back when SDL cannot open one).
//
// Scripted answers: FLIVO_TEST_ANSWERS="yes,no,..." (or
// PlatformStatusScriptAnswers) answers the next questions in order, before
// any back end is asked; when the list runs out the back end answers.
//
// Signals: while a status exists, SIGINT, SIGTERM and SIGHUP are caught and
// turned into events: SIGTERM and SIGHUP are a Terminate (an agreed cancel,
// never a question: a service, a script or a closed terminal sent them);
// SIGINT is an Interrupt (ask whether to cancel) on a terminal and a
// Terminate in the other back ends. Any of them at a terminal question ends
// the question with its default answer and becomes a Terminate, so a second
// Ctrl-C ends the run.
//
// This layer holds no state machine of its own: the caller keeps the texts
// and decides what an event means.
#pragma once
#include <cstdint>

enum class StatusBackend { None, Plain, Terminal, Window };

enum class StatusEvent {
  None,
  Close,       // close box
  Button,      // push button, Esc or Enter
  Interrupt,   // Ctrl-C on a terminal: ask whether to cancel
  Terminate,   // SIGTERM, SIGHUP, or a signal with nobody to ask: cancel without asking
  Minimised,
  Restored,    // back from minimised
};

// Which back end a status opened now would get.
StatusBackend PlatformStatusChoose(bool fromFrontEnd);
// Creates the (hidden) status; false when none could be created.
bool PlatformStatusCreate(const char* caption, bool fromFrontEnd);
StatusBackend PlatformStatusCurrent();
void PlatformStatusShow();
bool PlatformStatusVisible();
bool PlatformStatusMinimised();
// Redraws with this status text and banner (nothing while hidden).
void PlatformStatusDraw(const char* text, const char* banner);
// Label of the push button; '&' marks the mnemonic.
void PlatformStatusSetButton(const char* label);
// Next pending event, without waiting.
StatusEvent PlatformStatusPoll();
// Waits up to ms for an event (the "&Done" wait); StatusEvent::None on timeout.
StatusEvent PlatformStatusWait(uint32_t ms);
// True when this back end waits for its button at the end (only the window:
// a terminal or a log keeps the final text in view by itself).
bool PlatformStatusWaitsForDone();
void PlatformStatusDestroy();

// Yes/No question; noDefault makes No the default. True for Yes. On a
// terminal the question and its answer stay on screen. Works with
// or without a status (without one the back end is chosen as for a tool
// not started from the workbench, unless a display and the window are
// forced).
bool PlatformStatusAsk(const char* caption, const char* question, bool noDefault);
// Error or information message.
void PlatformStatusMessage(const char* caption, const char* text, bool isError);
// A help text asked for: an information box in the status window; otherwise
// (a run from a shell) on stdout, so that it can be piped into a pager.
void PlatformStatusHelp(const char* caption, const char* text);
// A warning that does not stop the run: a line on stderr whatever the back
// end (the window shows no box for it, so nothing waits for a click).
void PlatformStatusWarning(const char* text);

// True when a termination (SIGTERM, SIGHUP, or a signal at a question) is
// waiting to be polled: a question just answered was cut short by it.
bool PlatformStatusEnding();

// Test hooks: answers as for FLIVO_TEST_ANSWERS (null clears), and events
// delivered by the next polls before any real one.
void PlatformStatusScriptAnswers(const char* list);
void PlatformStatusInjectEvent(StatusEvent event);
