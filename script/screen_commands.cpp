// The SCREEN commands and SYSTEMDISPLAYRESOLUTION.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "interp.h"
#include "params.h"
#include "screen.h"
#include "screen_hooks.h"
#include "text.h"
#include "videowin.h"

namespace script {

namespace {

// Screens larger than this are refused like a window that cannot open.
constexpr int64_t kMaxScreenSide = 16384;
// The limit is 67,108,864 pixels, so both sides may pass kMaxScreenSide and the screen still be
// refused: 16384 x 4096 just fits, 16384 x 4097 does not.
constexpr int64_t kMaxScreenPixels = int64_t(1) << 26;

constexpr const char* kZeroDimension = "  Zero dimension in command:\r\n    ";

// Script (x, y) in buffer coordinates.
int64_t BufferX(const ScriptState& s, int32_t x) { return int64_t(x) + s.screen.originX; }
// The sum is made in 64 bits, so a coordinate near the 32-bit limits plus the origin cannot wrap
// round into the picture.
int64_t BufferY(const ScriptState& s, int32_t y) { return int64_t(y) + s.screen.originY; }

// A line coordinate at or beyond the edge, negative included, goes to the last column or row.
int64_t ClampToEdge(int64_t v, int64_t size) { return v < 0 || v >= size ? size - 1 : v; }

}  // namespace

// Stores 1 in the script's variable when the screen opened and 0 when it was refused. The size
// checks come before the hooks and the window call, so a refused size leaves an open screen, its
// origin and its palette as they were.
void CmdScreenGraphics(ScriptState& s) {
  const std::string var = ReadVar(s);
  const int32_t width = ReadNumber(s);
  const int32_t height = ReadNumber(s);
  HideCursor(s);
  if (width == 0 || height == 0) CommandError(s, kZeroDimension);
  if (width < 0 || height < 0 || width > kMaxScreenSide || height > kMaxScreenSide ||
      int64_t(width) * height > kMaxScreenPixels) {
    SetVarNumber(s, var, 0);
    return;
  }
  // Runs while the old buffer still exists, so the hooks can let go of it before VideoWindowOpen
  // replaces it.
  if (VideoState().window) RunScreenChangeHooks(s, false);  // the buffer may be replaced
  if (!VideoWindowOpen(s.screen.style, s.screen.windowY, s.screen.windowX, uint32_t(height), uint32_t(width))) {
    SetVarNumber(s, var, 0);
    return;
  }
  // Entries locked by an earlier command keep their colours here, because LoadPalette writes only
  // unlocked ones; NewPalette then hands the mix to the new buffer.
  LoadPalette(s, DefaultPalette());
  NewPalette(s);
  ResetTextColours(s);
  // Centres the picture in the client area: 640 wide in a client 800 wide gives originX 80.
  s.screen.originX = static_cast<int32_t>((ScreenClientWidth() - width) / 2);
  s.screen.originY = static_cast<int32_t>((ScreenClientHeight() - height) / 2);
  s.text.cursorX = s.screen.originX;
  s.text.cursorY = s.screen.originY;
  // Comes after the origin and the text cursor are set, so that hooks renewing their view find the
  // new screen's final state.
  RunScreenChangeHooks(s, true);
  SetVarNumber(s, var, 1);
}

void CmdScreenText(ScriptState& s) {
  CloseScreen(s);
  // Clears the centring offset too, which would otherwise still be added to coordinates.
  s.text.cursorX = s.text.cursorY = 0;
  s.screen.originX = s.screen.originY = 0;
  SkipLeadingBlanks(s);
}

void CmdScreenSettings(ScriptState& s) {
  const int32_t n = ReadNumber(s);
  uint32_t code;
  if (n == 0)
    code = 24;
  else if (n >= 1 && n <= 4)
    code = uint32_t(n + 21) | kStyleFrames;
  else
    return;
  // Replaces only the type and frames bits; caption and border bits survive. Argument 0 gives type
  // 24 without frames, 1 to 4 give 22 to 25 with frames. The style is used by the next
  // SCREENGRAPHICS, an open window is not changed.
  s.screen.style = (s.screen.style & ~(kStyleTypeMask | kStyleFrames)) | code;
}

// Each value touches only its own bits: 0 leaves kStyleNoCaption alone, 2 leaves kStyleThinBorder
// alone, and other numbers change nothing.
void CmdScreenWindowBorder(ScriptState& s) {
  const int32_t n = ReadNumber(s);
  if (n == 0) s.screen.style &= ~(kStyleNoModalFrame | kStyleThinBorder);
  if (n == 1) s.screen.style |= kStyleNoModalFrame | kStyleThinBorder;
  if (n == 2) s.screen.style |= kStyleNoModalFrame | kStyleNoCaption;
}

// An open window gets the title at once and the style is left alone. Without one, the caption bit
// is set or cleared for the next SCREENGRAPHICS, an empty title meaning no caption.
void CmdScreenWindowTitle(ScriptState& s) {
  const std::string title = ReadText(s);
  VideoState().toolTitle = title;
  if (VideoState().window) {
    VideoWindowSetTitle(title.c_str());
  } else if (title.empty()) {
    s.screen.style |= kStyleNoCaption;
  } else {
    s.screen.style &= ~kStyleNoCaption;
  }
}

void CmdScreenWindowPos(ScriptState& s) {
  const int32_t x = ReadNumber(s);
  const int32_t y = ReadNumber(s);
  // Kept even when nothing can be moved now, since SCREENGRAPHICS opens its window at this
  // position.
  s.screen.windowX = x;
  s.screen.windowY = y;
  const VideoWindowState& v = VideoState();
  const FlivoBuffer* b = ScreenBuffer();
  if (!b || b->FullScreen) return;
  // With -1 in either coordinate the window is moved directly, x rounded down to a multiple of 4:
  // 10 becomes 8 and -1 becomes -4.
  if (x != -1 && y != -1) {
    VideoWindowMove(x, y, v.clientWidth, v.clientHeight);
  } else {
    // -1 is a position here, not a request to centre.
    PlatformWindowMove(v.window, int(x & ~int32_t(3)), int(y), int(v.clientWidth), int(v.clientHeight));
  }
}

void CmdScreenWindowAutoPause(ScriptState& s) { s.autoPause = ReadNumber(s) != 0; }

void CmdScreenWindowHasFocus(ScriptState& s) {
  const std::string var = ReadVar(s);
  SetVarNumber(s, var, VideoWindowFocused() ? 1 : 0);
}

void CmdScreenWindowHwnd(ScriptState& s) {
  const std::string var = ReadVar(s);
  SetVarNumber(s, var, int32_t(VideoState().window & 0xFFFF));
}

void CmdScreenWindowHpal(ScriptState& s) {
  RequireWindow(s);
  // The result runs from 1 to 65535 and then repeats: 65534 changes give 65535, 65535 changes give
  // 1.
  const std::string var = ReadVar(s);
  // A nonzero number that changes with every palette the screen is given.
  SetVarNumber(s, var, int32_t(s.screen.paletteChanges % 0xFFFF + 1));
}

void CmdScreenWidth(ScriptState& s) {
  const std::string var = ReadVar(s);
  // The client area's width, which can differ from the picture's; 80 is the answer without a
  // window, as 25 is for the height.
  SetVarNumber(s, var, VideoState().window ? int32_t(ScreenClientWidth()) : 80);
}

void CmdScreenHeight(ScriptState& s) {
  const std::string var = ReadVar(s);
  SetVarNumber(s, var, VideoState().window ? int32_t(ScreenClientHeight()) : 25);
}

void CmdScreenInfo(ScriptState& s) {
  const std::string var = ReadVar(s);
  char name[64] = "";
  if (ScreenBuffer()) FlivoBufferString(name, ScreenBuffer()->BufferType);
  SetVar(s, var, name);
}

void CmdScreenAdjustXY(ScriptState& s) {
  const int32_t x = ReadNumber(s);
  const int32_t y = ReadNumber(s);
  // Replaces the origin rather than adding to it. After 80, 60 the script's pixel (10, 5) is
  // buffer pixel (90, 65).
  s.screen.originX = x;
  s.screen.originY = y;
  s.text.cursorX = x;
  s.text.cursorY = y;
}

void CmdScreenClear(ScriptState& s) {
  RequireWindow(s);
  const int32_t colour = ReadNumber(s);
  HideCursor(s);
  VideoWindowClear(uint32_t(colour));
}

void CmdScreenFadeOutClear(ScriptState& s) {
  RequireWindow(s);
  const int32_t colour = ReadNumber(s);
  FadeOut(s);
  HideCursor(s);
  VideoWindowClear(uint32_t(colour));
}

void CmdScreenFadeSpeed(ScriptState& s) { s.screen.fadeStepTime = uint32_t(ReadNumber(s)); }

void CmdScreenSetPixel(ScriptState& s) {
  RequireWindow(s);
  const int32_t x = ReadNumber(s);
  const int32_t y = ReadNumber(s);
  const int32_t colour = ReadNumber(s);
  const Surface screen = ScreenSurface();
  const int64_t bx = BufferX(s, x), by = BufferY(s, y);
  if (!screen.Inside(bx, by)) return;
  // The cursor must go before the pixel is written, and the blit comes last so the window shows
  // the finished buffer.
  HideCursorIn(s, bx, by, 1, 1);
  screen.Row(by)[bx] = uint8_t(colour);
  ScreenBlit(bx, by, 1, 1);
}

void CmdScreenGetPixel(ScriptState& s) {
  RequireWindow(s);
  const std::string var = ReadVar(s);
  const int32_t x = ReadNumber(s);
  const int32_t y = ReadNumber(s);
  const Surface screen = ScreenSurface();
  const int64_t bx = BufferX(s, x), by = BufferY(s, y);
  // Outside the buffer the answer is 0, which a script cannot tell from a pixel of colour 0.
  SetVarNumber(s, var, screen.Inside(bx, by) ? screen.Row(by)[bx] : 0);
}

void CmdScreenLine(ScriptState& s) {
  RequireWindow(s);
  const auto v = ReadNumbers<5>(s);
  const Surface screen = ScreenSurface();
  // Without a buffer the sizes are 0 and ClampToEdge would return -1.
  if (!screen.top) return;
  // On a 640 wide buffer, x of -5 and x of 700 both become 639.
  const int64_t x1 = ClampToEdge(BufferX(s, v[0]), screen.width), y1 = ClampToEdge(BufferY(s, v[1]), screen.height);
  const int64_t x2 = ClampToEdge(BufferX(s, v[2]), screen.width), y2 = ClampToEdge(BufferY(s, v[3]), screen.height);
  const int64_t left = std::min(x1, x2), top = std::min(y1, y2);
  // Both end points belong to the line, hence the 1: from 10 to 10 is one column.
  const int64_t width = std::max(x1, x2) - left + 1, height = std::max(y1, y2) - top + 1;
  HideCursorIn(s, left, top, width, height);
  DrawLine(screen, x1, y1, x2, y2, uint8_t(v[4]));
  ScreenBlit(left, top, width, height);
}

void CmdScreenBox(ScriptState& s) {
  RequireWindow(s);
  const auto v = ReadNumbers<5>(s);
  const int64_t x = BufferX(s, v[0]), y = BufferY(s, v[1]);
  const int64_t width = v[2], height = v[3];
  HideCursorIn(s, x, y, width, height);
  // Passed unclipped, as DrawBoxOutline skips pixels off the surface and ScreenBlit clips its
  // rectangle.
  DrawBoxOutline(ScreenSurface(), x, y, x + width - 1, y + height - 1, uint8_t(v[4]));
  // The outline of a negative size lies left of or above (x, y).
  const int64_t left = std::min(x, x + width - 1), top = std::min(y, y + height - 1);
  // With x 100 and width -3 the far corner is 96, so 5 columns from 96 to 100 are shown.
  ScreenBlit(left, top, std::abs(width - 1) + 1, std::abs(height - 1) + 1);
}

void CmdScreenFilledBox(ScriptState& s) {
  RequireWindow(s);
  const auto v = ReadNumbers<5>(s);
  const Surface screen = ScreenSurface();
  const int64_t x = BufferX(s, v[0]), y = BufferY(s, v[1]);
  // A corner left of or above the buffer counts as beyond it.
  if (!screen.Inside(x, y) || v[2] <= 0 || v[3] <= 0) return;
  // Only the right and bottom are cut: x 600 with width 100 on a 640 wide buffer fills 40 columns.
  const int64_t width = std::min<int64_t>(v[2], screen.width - x);
  const int64_t height = std::min<int64_t>(v[3], screen.height - y);
  HideCursorIn(s, x, y, width, height);
  FillRect(screen, x, y, width, height, uint8_t(v[4]));
  ScreenBlit(x, y, width, height);
}

void CmdScreenPaletteLock(ScriptState& s) {
  const int32_t first = ReadNumber(s);
  const int32_t count = ReadNumber(s);
  const int32_t flag = ReadNumber(s);
  if (first < 0 || first >= 256 || count <= 0) return;
  // Added in 64 bits so a huge count cannot overflow; first 250 with count 10 ends at 256, locking
  // entries 250 to 255.
  const int32_t end = int32_t(std::min<int64_t>(int64_t(first) + count, 256));
  for (int32_t i = first; i < end; ++i) s.screen.locked[size_t(i)] = flag != 0;
}

void CmdScreenForcePaletteZeroBlack(ScriptState& s) {
  const int32_t flag = ReadNumber(s);
  // Writes the three bytes directly, so it works on a locked entry as well. Flag 0 only unlocks
  // the entry and does not bring an earlier colour back.
  if (flag != 0) std::fill_n(s.screen.palette.begin(), 3, uint8_t(0));
  FlivoBufferNewPalette(ScreenBuffer(), s.screen.palette.data(), 0);
  s.screen.locked[0] = flag != 0;
}

void CmdScreenGetBrightestPaletteIndex(ScriptState& s) {
  const std::string var = ReadVar(s);
  SetVarNumber(s, var, BrightestIndex(s.screen.palette));
}

void CmdScreenGetDarkestPaletteIndex(ScriptState& s) {
  const std::string var = ReadVar(s);
  SetVarNumber(s, var, DarkestIndex(s.screen.palette));
}

void CmdSystemDisplayResolution(ScriptState& s) { FlivoSetSystemRes(uint32_t(ReadNumber(s))); }

}  // namespace script
