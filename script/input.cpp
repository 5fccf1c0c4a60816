// Keyboard input: key names, the key and click wait, the question box, and
// the INPUT commands.
#include <cstdio>

#include "clock/clock.h"
#include "commands.h"
#include "flivo.h"
#include "input.h"
#include "interp.h"
#include "params.h"
#include "screen_hooks.h"
#include "videowin.h"

namespace script {

namespace {

// One idle turn of an input wait: a scripted "w" entry may come now.
void InputIdle(ScriptState& s) {
  // When the platform wants input, the turn ends without the sleep in WaitTurn, so the caller's
  // loop pumps again at once.
  if (PlatformVideoInputWanted()) return;
  WaitTurn(s);
}

// Nothing waits in the key queue or the click counters.
bool NothingQueued() {
  // The counters are read as the last pump left them; nothing is pumped here.
  const VideoWindowState& v = VideoState();
  return v.keyCount == 0 && v.leftClicks == 0 && v.rightClicks == 0;
}

// The click (if any) as WaitInput names it; false when none was counted.
bool TakeClick(const ScriptState& s, std::string* name) {
  // NextClick has already taken the click off its counter, so a caller that ignores the name loses
  // the click.
  const int click = NextClick();
  if (click == 0) return false;
  if (click == 2) {
    *name = "RIGHT MOUSE";
  } else {
    // Only a left click is matched with the areas, at the cursor position of the latest poll.
    const int area = MouseAreaAt(s);
    *name = area >= 0 ? s.mouse.areas[area].name : "LEFT MOUSE";
  }
  return true;
}

}  // namespace

std::string KeyName(uint8_t code) {
  static const char* const kMoveKeys[] = {"PAGEUP", "PAGEDOWN", "END", "HOME", "LEFT", "UP", "RIGHT", "DOWN"};
  switch (code) {
    case 8:
    case 127: return "BACKSPACE";
    case 9: return "TAB";
    case 10:
    case 13: return "ENTER";
    case 27: return "ESCAPE";
    case 32: return "SPACE";
    case kKeyShiftTab: return "BACKTAB";
    case kKeyInsert: return "INSERT";
    case kKeyDelete: return "DELETE";
    default: break;
  }
  // kMoveKeys stands in the order of the key codes, so the distance from kKeyPageUp is the index.
  if (code >= kKeyPageUp && code < kKeyPageUp + 8) return kMoveKeys[code - kKeyPageUp];
  static const char* const kPrefixes[] = {"F", "SHIFT F", "CONTROL F", "ALT F"};
  if (code >= kKeyF1 && code < kKeyF1 + 40) {
    // Four groups of ten codes: kKeyF1 + 33 gives group 3 and number 33 % 10 + 1 = 4, hence "ALT
    // F4".
    const int group = (code - kKeyF1) / 10;
    return kPrefixes[group] + std::to_string((code - kKeyF1) % 10 + 1);
  }
  return std::string(1, static_cast<char>(code));
}

bool KeyAvailable(ScriptState& s) {
  VideoWindowPump();
  return VideoState().keyCount > 0;
}

uint8_t ReadKey(ScriptState& s) {
  for (;;) {
    // A negative code from VideoKeyTake counts as no key, and the wait goes on.
    const int code = KeyAvailable(s) ? VideoKeyTake() : -1;
    if (code >= 0) return static_cast<uint8_t>(code);
    InputIdle(s);
  }
}

std::string WaitInput(ScriptState& s, int32_t timeoutMs) {
  // The elapsed time is an unsigned difference, so a clock that wraps during the wait does no
  // harm: from 0xFFFFFFF0 to 0x10 are 32 ms.
  const uint32_t start = PlatformTimeMs();
  for (;;) {
    VideoWindowPump();
    if (NothingQueued() && PlatformVideoInputWanted()) VideoWindowPump();
    // Keys go before clicks, and both before the time-out, so a time-out of 0 still takes input
    // that is already queued.
    if (KeyAvailable(s)) return KeyName(ReadKey(s));
    FlivoSoundCheck();
    if (s.mouse.present && VideoState().window) {
      // The image is switched before the draw and the click is named after it, so picture and area
      // name both follow the position just polled.
      if (PollCursor(s)) {
        const int area = MouseAreaAt(s);
        SwitchCursor(s, area >= 0 ? s.mouse.areas[area].slot : kCursorArrow);
      }
      DrawMouseCursor(s);
      std::string click;
      if (TakeClick(s, &click)) return click;
    }
    // A time-out below -1 (a deadline already passed) has run out at once.
    if (timeoutMs != -1 && (timeoutMs < 0 || PlatformTimeMs() - start >= static_cast<uint32_t>(timeoutMs)))
      return "DELAY";
    WaitTurn(s);
  }
}

int32_t AskBox(ScriptState& s, int32_t type, const std::string& text) {
  HideCursor(s);
  // Bit 2 asks for OK and Cancel, bits 4 and 8 for Yes and No: type 6 sets both and gives three
  // buttons, type 0 leaves the single OK.
  const bool okCancel = (type & 2) != 0, yesNo = (type & 12) != 0;
  static const char* const kYesNoCancel[] = {"Yes", "No", "Cancel"};
  static const char* const kOkCancel[] = {"OK", "Cancel"};
  static const char* const kYesNo[] = {"Yes", "No"};
  static const char* const kOk[] = {"OK"};
  // Each answer list runs parallel to its button list; a change in one needs the same change in
  // the other.
  static const int32_t kYesNoCancelAnswers[] = {4, 8, 2}, kOkCancelAnswers[] = {1, 2}, kYesNoAnswers[] = {4, 8},
                       kOkAnswers[] = {1};
  const char* const* buttons = kOk;
  const int32_t* answers = kOkAnswers;
  int count = 1;
  PlatformBoxIcon icon = PlatformBoxIcon::Information;
  if (okCancel && yesNo) {
    buttons = kYesNoCancel, answers = kYesNoCancelAnswers, count = 3, icon = PlatformBoxIcon::Question;
  } else if (okCancel) {
    buttons = kOkCancel, answers = kOkCancelAnswers, count = 2, icon = PlatformBoxIcon::Exclamation;
  } else if (yesNo) {
    buttons = kYesNo, answers = kYesNoAnswers, count = 2, icon = PlatformBoxIcon::Question;
  }
  const VideoWindowState& v = VideoState();
  const int pressed =
      PlatformVideoQuestionBox(v.window, v.toolTitle.c_str(), text.c_str(), icon, buttons, count);
  // A result outside the list counts as the last button: Cancel, No for a Yes/No box, or OK when
  // it stands alone.
  return answers[pressed >= 0 && pressed < count ? pressed : count - 1];
}

// ---- commands

void CmdInputChar(ScriptState& s) {
  RequireWindow(s);
  const std::string result = ReadVar(s);
  // -1 waits without a time-out, so "DELAY" cannot be the result here.
  SetVar(s, result, WaitInput(s, -1));
}

void CmdInputCharOrDelay(ScriptState& s) {
  RequireWindow(s);
  const std::string result = ReadVar(s);
  const int32_t ms = ReadNumber(s);
  SetVar(s, result, WaitInput(s, ms));
}

void CmdInputMsgWin(ScriptState& s) {
  // The parameters are taken from the command text in order, so the variable's name is read first
  // although it is set last.
  const std::string result = ReadVar(s);
  ReadNumber(s);  // x and y do not place the box
  ReadNumber(s);
  const int32_t type = ReadNumber(s);
  const std::string text = ReadText(s);
  SetVarNumber(s, result, AskBox(s, type, text));
}

}  // namespace script
