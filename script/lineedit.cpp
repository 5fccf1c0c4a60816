// The line editor and the input box: INPUTSTR and INPUTSTRWIN.
#include <algorithm>
#include <new>

#include "commands.h"
#include "input.h"
#include "interp.h"
#include "params.h"
#include "screen.h"
#include "screen_hooks.h"
#include "text.h"

namespace script {

namespace {

// The editor counts in one byte.
constexpr int32_t kMaxLine = 255;

int32_t LineMaximum(int32_t maximum) { return std::clamp(maximum, 0, kMaxLine); }

}  // namespace

std::string LineEdit(ScriptState& s, int32_t maximum, const std::string& defaultText) {
  maximum = LineMaximum(maximum);
  std::string typed;
  for (;;) {
    const uint8_t code = ReadKey(s);
    if (code == 8) {
      if (!typed.empty()) {
        PrintText(s, "\b");
        typed.pop_back();
      }
    } else if (code == 13 && !typed.empty()) {
      PrintText(s, "\n");
      return typed;
    } else if (code == 13 || code == 27) {
      // The typed characters stay on the screen; the default follows them.
      const std::string result = defaultText.substr(0, size_t(maximum));
      PrintText(s, result);
      PrintText(s, "\n");
      return result;
    } else if (code >= 32 && typed.size() < size_t(maximum)) {
      typed += char(code);
      PrintText(s, std::string(1, char(code)));
    }
  }
}

std::string InputWindow(ScriptState& s, int64_t x, int64_t y, int32_t maximum, const std::string& prompt) {
  maximum = LineMaximum(maximum);
  const int64_t cw = s.text.font.cellWidth, ch = s.text.font.cellHeight;
  const int64_t promptLength = int64_t(prompt.size());
  const int64_t boxWidth = cw * (std::max<int64_t>(maximum, promptLength) + 4), boxHeight = ch * 6;
  PlaceOnScreen(s, &x, &y, boxWidth, boxHeight);
  // Only the part of the box that lies on the screen is saved and drawn (a
  // box can be far wider than any bitmap: a long prompt in a font of wide
  // cells); the box is drawn in its own coordinates moved by (dx, dy).
  const Surface screen = ScreenSurface();
  const int64_t left = std::clamp<int64_t>(x, 0, screen.width), top = std::clamp<int64_t>(y, 0, screen.height);
  const int64_t right = std::clamp<int64_t>(x + boxWidth, left, screen.width);
  const int64_t bottom = std::clamp<int64_t>(y + boxHeight, top, screen.height);
  const int64_t dx = x - left, dy = y - top;
  std::unique_ptr<ScriptBitmap> saved = MakeBitmap(right - left, bottom - top);
  std::unique_ptr<ScriptBitmap> box = MakeBitmap(right - left, bottom - top);
  if (!saved || !box) throw std::bad_alloc();
  HideCursor(s);
  ScreenCopy(*saved, left, top, false, CopyMode{});

  const Surface surface = BitmapSurface(*box);
  std::fill(box->pixels.begin(), box->pixels.end(), s.text.backColour);
  DrawBoxOutline(surface, dx + 1, dy + 1, dx + boxWidth - 2, dy + boxHeight - 2, s.text.foreColour);
  DrawFontText(s, prompt, surface, dx + (boxWidth - promptLength * cw) / 2, dy + ch * 3 / 2);
  const int64_t field = (boxWidth - maximum * cw) / 2;
  const int64_t fieldLeft = field - cw / 2, fieldTop = 4 * ch - 4;
  DrawBoxOutline(surface, dx + fieldLeft, dy + fieldTop, dx + fieldLeft + (maximum + 1) * cw - 1,
                 dy + fieldTop + ch + 4 - 1, s.text.foreColour);
  ScreenCopy(*box, left, top, true, CopyMode{});

  // The text stands inside the field's frame, one free row above and below
  // (at 4 x cell height it would reach the frame's bottom line, which each
  // typed character's cell would wipe).
  s.text.cursorX = x + field;
  s.text.cursorY = y + fieldTop + 2;
  const std::string result = LineEdit(s, maximum, std::string());
  HideCursor(s);
  ScreenCopy(*saved, left, top, true, CopyMode{});
  return result;
}

void CmdInputStr(ScriptState& s) {
  RequireWindow(s);
  const std::string result = ReadVar(s);
  const int32_t maximum = ReadNumber(s);
  const std::string prompt = ReadText(s);
  HideCursor(s);
  PrintText(s, prompt);
  SetVar(s, result, LineEdit(s, maximum, std::string()));
}

void CmdInputStrWin(ScriptState& s) {
  RequireWindow(s);
  const std::string result = ReadVar(s);
  int64_t x = ReadNumber(s), y = ReadNumber(s);
  const int32_t maximum = ReadNumber(s);
  const std::string prompt = ReadText(s);
  if (x != -1) x += s.screen.originX;
  if (y != -1) y += s.screen.originY;
  SetVar(s, result, InputWindow(s, x, y, maximum, prompt));
}

}  // namespace script
