// The drawn mouse cursor and the mouse areas: the script player hides the
// system pointer over its window and draws its own cursor into the screen
// buffer, with the image of the area under it; the MOUSE commands.
#include <algorithm>
#include <cstring>

#include "commands.h"
#include "input.h"
#include "interp.h"
#include "params.h"
#include "screen.h"
#include "screen_hooks.h"
#include "videowin.h"

namespace script {

namespace {

constexpr int32_t kArrowWidth = 10, kArrowHeight = 19;
// Marks for the template's parts, not palette entries; ColourArrow replaces them with the colours
// it picks.
constexpr uint8_t kOutline = 0x88, kFill = 0xFF;

// The arrow: O outline, # fill, . transparent.
constexpr const char* kArrowTemplate[kArrowHeight] = {
    "O.........", "OO........", "O#O.......", "O##O......", "O###O.....", "O####O....", "O#####O...",
    "O######O..", "O#######O.", "O########O", "O#####OOOO", "O##O##O...", "O#O.O##O..", "OO..O##O..",
    ".....O##O.", ".....O##O.", "......O##O", "......O##O", ".......OO.",
};

uint8_t TemplateValue(char c) { return c == 'O' ? kOutline : c == '#' ? kFill : 0; }

// The image shown now (the arrow while none was chosen).
const ScriptBitmap& CurrentImage(const ScriptState& s) {
  // A negative image number or an empty slot falls back to the arrow, so callers need no check for
  // a missing bitmap.
  if (s.mouse.image >= 0 && s.bitmaps[s.mouse.image]) return *s.bitmaps[s.mouse.image];
  return s.mouse.arrow;
}

// Negative coordinates become 0, then the image is kept inside the client
// area (at 0 when it is larger than the client area).
void ClampCursor(ScriptState& s) {
  const ScriptBitmap& image = CurrentImage(s);
  // An image without pixels counts as one pixel, which keeps the position itself inside the client
  // area.
  const int64_t w = std::max<int64_t>(image.width, 1), h = std::max<int64_t>(image.height, 1);
  MouseState& m = s.mouse;
  // The outer maximum is applied last, so 0 wins for an oversized image. With a client width of
  // 640, an image 10 wide asked for at 700 goes to 630, and one 700 wide goes to 0.
  m.cursorX = int32_t(std::max<int64_t>(0, std::min<int64_t>(std::max(m.cursorX, 0), ScreenClientWidth() - w)));
  m.cursorY = int32_t(std::max<int64_t>(0, std::min<int64_t>(std::max(m.cursorY, 0), ScreenClientHeight() - h)));
}

// Colours the arrow from the palette's darkest and brightest entries.
void ColourArrow(ScriptState& s) {
  MouseState& m = s.mouse;
  const uint8_t dark = DarkestIndex(s.screen.palette), bright = BrightestIndex(s.screen.palette);
  // The transparent index must differ from both colours, or parts of the arrow would vanish. Dark
  // 0 and bright 255 give 1, dark 1 and bright 255 give 0, dark 0 and bright 1 give 2.
  m.arrowTransparent = (dark != 1 && bright != 1) ? 1 : (dark != 0 && bright != 0) ? 0 : 2;
  m.arrow.width = kArrowWidth;
  m.arrow.height = kArrowHeight;
  m.arrow.pixels.resize(size_t(kArrowWidth) * kArrowHeight);
  for (int32_t y = 0; y < kArrowHeight; ++y)
    for (int32_t x = 0; x < kArrowWidth; ++x) {
      const uint8_t v = TemplateValue(kArrowTemplate[y][x]);
      m.arrow.pixels[size_t(y) * kArrowWidth + x] = v == kOutline ? dark : v == kFill ? bright : m.arrowTransparent;
    }
}

}  // namespace

void ScreenCopy(const ScriptBitmap& picture, int64_t x, int64_t y, bool toScreen, const CopyMode& mode) {
  const Surface screen = ScreenSurface();
  const Surface image = BitmapSurface(picture);
  if (!screen.top || !image.top) return;
  // The rectangle is clipped in screen coordinates, and the picture's start is found by
  // subtracting x and y: a picture 10 wide at x = -3 is copied from its column 3 on, 7 columns
  // wide, to screen column 0.
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(x + image.width, screen.width);
  const int64_t bottom = std::min<int64_t>(y + image.height, screen.height);
  if (left >= right || top >= bottom) return;
  if (toScreen) {
    CopyBlock(screen, left, top, image, left - x, top - y, right - left, bottom - top, mode);
    ScreenBlit(left, top, right - left, bottom - top);
  } else {
    // Reading from the screen ignores mode: a background must hold every pixel, the transparent
    // colour included.
    CopyBlock(image, left - x, top - y, screen, left, top, right - left, bottom - top, CopyMode{});
  }
}

namespace {

// The background has the size of the image it was saved for, so it must be dropped whenever the
// image changes; the next draw then makes a new one.
void DropBackground(MouseState& m) {
  m.backgroundSaved = false;
  m.background = ScriptBitmap{};
}

// The screen family's requests: the cursor steps aside before drawing, is
// forgotten when the screen changes, and lets go of a bitmap being freed.
void HideForDrawing(ScriptState& s, bool whole, int64_t x, int64_t y, int64_t width, int64_t height);
void ScreenChanged(ScriptState& s, bool opened);
void BitmapDetached(ScriptState& s, const ScriptBitmap* bitmap);
// The variable exists for its initialiser, which registers the three hooks when the program's
// statics are set up, without a call from elsewhere.
const bool registered = (SetCursorHideHook(HideForDrawing), AddScreenChangeHook(ScreenChanged),
                         AddBitmapDetachHook(BitmapDetached), true);

}  // namespace

// ---- cursor

void MouseStart(ScriptState& s) {
  s.mouse.present = PlatformPointerPresent();
  PlatformPointerHideOverWindows(true);
  ColourArrow(s);
  ResetMouse(s);
}

void ResetMouse(ScriptState& s) {
  // drawnX = -1 means that no cursor is on the screen; RestoreCursorBackground then copies nothing
  // back.
  s.mouse.drawnX = -1;
  // Any stamp unlike the current count makes DrawMouseCursor colour the arrow anew; at count 0 the
  // subtraction wraps and still differs.
  s.mouse.arrowStamp = s.screen.paletteChanges - 1;
}

bool PollCursor(ScriptState& s) {
  MouseState& m = s.mouse;
  int x = 0, y = 0;
  const uint32_t window = VideoState().window;
  // Only the upper limits are tested here; ClampCursor brings negative coordinates to 0.
  if (window && PlatformPointerPosition(window, &x, &y) && x < ScreenClientWidth() && y < ScreenClientHeight()) {
    m.cursorX = x;
    m.cursorY = y;
    ClampCursor(s);
  } else {
    // Outside the client area the drawn cursor is erased and the position becomes -1, at which
    // SwitchCursor and DrawMouseCursor do nothing.
    RestoreCursorBackground(s);
    m.cursorX = m.cursorY = -1;
  }
  // Restoring the background sets drawnX to -1, so a cursor hidden for drawing is reported for
  // redraw even when the pointer has not moved.
  return m.cursorX != m.drawnX || m.cursorY != m.drawnY;
}

void RestoreCursorBackground(ScriptState& s) {
  MouseState& m = s.mouse;
  if (m.drawnX == -1) return;
  // The background bitmap is kept for the next draw, which fills it again. A second call finds
  // drawnX at -1 and does nothing, so it cannot put stale pixels over newer drawing.
  if (m.backgroundSaved) ScreenCopy(m.background, m.drawnX, m.drawnY, true, CopyMode{});
  m.drawnX = -1;
}

void DrawMouseCursor(ScriptState& s) {
  MouseState& m = s.mouse;
  if (m.cursorX == -1 || m.cursorY == -1 || !ScreenBuffer()) return;
  if (m.image == kCursorNone) m.image = kCursorArrow;
  if (s.screen.paletteChanges != m.arrowStamp) {
    m.arrowStamp = s.screen.paletteChanges;
    ColourArrow(s);
  }
  if (m.cursorX == m.drawnX && m.cursorY == m.drawnY) return;
  // The old cursor must be gone before the new background is read; where the two positions
  // overlap, its pixels would otherwise be saved as background and left behind.
  RestoreCursorBackground(s);
  const ScriptBitmap& image = CurrentImage(s);
  if (!m.backgroundSaved) {
    std::unique_ptr<ScriptBitmap> made = MakeBitmap(image.width, image.height);
    // Without memory for the background the cursor stays undrawn, since it could not be erased
    // again; drawnX is -1 by now, so a later draw tries once more.
    if (!made) return;
    m.background = std::move(*made);
    m.backgroundSaved = true;
  }
  ScreenCopy(m.background, m.cursorX, m.cursorY, false, CopyMode{});
  CopyMode trans;
  trans.kind = CopyMode::kTrans;
  // Script bitmaps have colour 0 as their transparent colour; the arrow has the index chosen by
  // ColourArrow.
  trans.colour = m.image == kCursorArrow ? m.arrowTransparent : 0;
  ScreenCopy(image, m.cursorX, m.cursorY, true, trans);
  m.drawnX = m.cursorX;
  m.drawnY = m.cursorY;
}

void SwitchCursor(ScriptState& s, int slot) {
  MouseState& m = s.mouse;
  // While the pointer is outside, the old image stays selected.
  if (m.cursorX == -1 || m.cursorY == -1 || slot == m.image) return;
  // With no image chosen the arrow is shown anyway, so there is nothing to switch.
  if (slot == kCursorArrow && m.image == kCursorNone) return;
  if (m.backgroundSaved) {
    // The old image's background goes back; the next draw makes one of the
    // new image's size.
    RestoreCursorBackground(s);
    DropBackground(m);
  }
  m.image = slot;
  const ScriptBitmap& image = CurrentImage(s);
  // A wider image may reach over the edge where the old one fitted: at 630 in a client width of
  // 640, an image 32 wide is moved to 608.
  if (m.cursorX + int64_t(image.width) > ScreenClientWidth())
    m.cursorX = int32_t(std::max<int64_t>(0, ScreenClientWidth() - image.width));
  if (m.cursorY + int64_t(image.height) > ScreenClientHeight())
    m.cursorY = int32_t(std::max<int64_t>(0, ScreenClientHeight() - image.height));
}

namespace {

void HideForDrawing(ScriptState& s, bool whole, int64_t x, int64_t y, int64_t width, int64_t height) {
  const MouseState& m = s.mouse;
  if (!m.present || !VideoState().window) return;
  if (!whole) {
    if (m.cursorX == -1 || m.cursorY == -1 || m.image == kCursorNone) return;
    const ScriptBitmap& image = CurrentImage(s);
    const int64_t cx = m.cursorX, cy = m.cursorY;
    // The rectangles are half-open, so touching edges do not count: a cursor 10 wide at 100 stays
    // on the screen while something is drawn from column 110 on.
    if (!(x < cx + int64_t(image.width) && cx < x + width && y < cy + int64_t(image.height) && cy < y + height))
      return;
  }
  RestoreCursorBackground(s);
}

void ScreenChanged(ScriptState& s, bool opened) {
  if (opened) {
    MouseScreenReset(s);
  } else {
    // The buffer goes: what was under the cursor goes with it.
    ResetMouse(s);
  }
}

void BitmapDetached(ScriptState& s, const ScriptBitmap* bitmap) {
  MouseState& m = s.mouse;
  int slot = -1;
  // The slot is found by the bitmap's address, so the hook has to run while the bitmap is still in
  // its slot.
  for (size_t i = 0; i < kBitmapSlots; ++i)
    if (s.bitmaps[i].get() == bitmap) slot = int(i);
  if (slot < 0) return;
  if (m.image == slot) {
    // The freed image may still be on the screen: the picture goes back first.
    RestoreCursorBackground(s);
    DropBackground(m);
    m.image = kCursorArrow;
  }
  // Areas of pushed levels are changed too, so that a later pop does not bring back the number of
  // a freed bitmap.
  for (MouseArea& area : m.areas)
    if (area.slot == slot) area.slot = kCursorArrow;
}

}  // namespace

int NextClick() {
  VideoWindowState& v = VideoState();
  // Each call takes one click, and waiting left clicks go before right ones whatever order they
  // came in.
  if (v.leftClicks > 0) {
    --v.leftClicks;
    return 1;
  }
  if (v.rightClicks > 0) {
    --v.rightClicks;
    return 2;
  }
  return 0;
}

// ---- areas

int MouseAreaAt(const ScriptState& s) {
  const MouseState& m = s.mouse;
  // Searching from the end lets the newest of overlapping areas win; stopping at areaBase hides
  // the areas of pushed levels.
  for (size_t i = m.areas.size(); i > m.areaBase; --i) {
    const MouseArea& a = m.areas[i - 1];
    // Right and bottom are exclusive: x 10 with width 5 covers 10 to 14, and a width of 0 is never
    // hit.
    if (a.left <= m.cursorX && m.cursorX < a.right && a.top <= m.cursorY && m.cursorY < a.bottom)
      return static_cast<int>(i - 1);
  }
  return -1;
}

bool AddMouseArea(ScriptState& s, const std::string& name, int64_t x, int64_t y, int32_t width, int32_t height,
                  int slot) {
  MouseState& m = s.mouse;
  // The limit counts the areas of all levels together, since they share one list.
  if (m.areas.size() >= kMouseAreas) return false;
  MouseArea a;
  a.name = name.substr(0, kAreaNameChars);
  a.left = x;
  a.top = y;
  a.right = x + width;
  a.bottom = y + height;
  a.slot = slot;
  m.areas.push_back(a);
  // The new area may lie under a resting cursor. WaitInput switches images only when PollCursor
  // reports a change, so the image is chosen here.
  const int under = MouseAreaAt(s);
  SwitchCursor(s, under >= 0 ? m.areas[under].slot : kCursorArrow);
  return true;
}

bool PushMouseAreas(ScriptState& s) {
  MouseState& m = s.mouse;
  if (m.areaStack.size() >= kMouseAreaLevels) return false;
  HideCursor(s);
  // Pushing removes nothing: with 3 areas and base 0 it stores (3, 0) and sets the base to 3, so
  // the new level starts empty. The pop cuts the list back to 3 and sets the base to 0.
  m.areaStack.emplace_back(m.areas.size(), m.areaBase);
  m.areaBase = m.areas.size();
  return true;
}

void PopMouseAreas(ScriptState& s) {
  MouseState& m = s.mouse;
  if (m.areaStack.empty()) return;
  HideCursor(s);
  m.areas.resize(m.areaStack.back().first);
  m.areaBase = m.areaStack.back().second;
  m.areaStack.pop_back();
}

void MouseScreenReset(ScriptState& s) {
  MouseState& m = s.mouse;
  m.areas.resize(m.areaBase);
  m.image = kCursorArrow;
  DropBackground(m);
  // An arrow that already has pixels is recoloured by the next draw, because ResetMouse makes its
  // stamp differ.
  if (m.arrow.pixels.empty()) ColourArrow(s);
  ResetMouse(s);
}

// ---- commands

void CmdMouseAdd(ScriptState& s) {
  const std::string name = ReadNonEmpty(s);
  // Declarators are evaluated from left to right, which keeps the parameters in script order; as
  // arguments of one call they could be read in any order.
  const int32_t x = ReadNumber(s), y = ReadNumber(s), width = ReadNumber(s), height = ReadNumber(s);
  const std::string bitmap = ReadText(s);
  const int slot = BitmapNumber(s, bitmap, true);
  // Areas are kept in buffer coordinates, like the cursor, so the origin is added once here and a
  // later change of it does not move them.
  if (!AddMouseArea(s, name, int64_t(x) + s.screen.originX, int64_t(y) + s.screen.originY, width, height,
                    slot < 0 ? kCursorArrow : slot))
    CommandError(s, "  Could not add mouse area in command:\r\n    ");
}

void CmdMouseArea(ScriptState& s) {
  const std::string result = ReadVar(s);
  // The answer rests on the stored cursor position; the pointer is not polled here.
  const int area = MouseAreaAt(s);
  SetVar(s, result, area >= 0 ? s.mouse.areas[area].name : std::string());
}

void CmdMouseRemove(ScriptState& s) {
  const std::string name = ReadNonEmpty(s);
  MouseState& m = s.mouse;
  // One command removes one area, the newest of that name in the current level; an unknown name is
  // no error.
  for (size_t i = m.areas.size(); i > m.areaBase; --i) {
    if (m.areas[i - 1].name != name) continue;
    m.areas.erase(m.areas.begin() + static_cast<std::ptrdiff_t>(i - 1));
    return;
  }
}

void CmdMouseRemoveAll(ScriptState& s) {
  SkipLeadingBlanks(s);
  // Areas below areaBase belong to pushed levels and stay for their pop.
  s.mouse.areas.resize(s.mouse.areaBase);
}

void CmdMousePushAndRemoveAll(ScriptState& s) {
  SkipLeadingBlanks(s);
  if (!PushMouseAreas(s)) CommandError(s, "  Could not add mouse area in command:\r\n    ");
}

void CmdMousePop(ScriptState& s) {
  SkipLeadingBlanks(s);
  PopMouseAreas(s);
}

namespace {
// A position taken into the 32-bit cursor (the clamp to the window follows).
int32_t ToInt32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
}  // namespace

// Positions and the origin are added in 64 bits, so that no sum overflows.
void CmdMouseSetXY(ScriptState& s) {
  const int32_t sx = ReadNumber(s);
  const int32_t sy = ReadNumber(s);
  const int32_t x = ToInt32(int64_t(sx) + s.screen.originX), y = ToInt32(int64_t(sy) + s.screen.originY);
  // The position is stored at once, so a command that follows sees it without waiting for a poll.
  s.mouse.cursorX = x;
  s.mouse.cursorY = y;
  ClampCursor(s);
  if (VideoState().window) PlatformPointerWarp(VideoState().window, x, y);
}

void CmdMouseX(ScriptState& s) {
  // The origin added by CmdMouseSetXY is taken off again: buffer column 130 with origin 100 reads
  // as 30.
  SetVar(s, ReadVar(s), std::to_string(int64_t(s.mouse.cursorX) - s.screen.originX));
}

void CmdMouseY(ScriptState& s) {
  SetVar(s, ReadVar(s), std::to_string(int64_t(s.mouse.cursorY) - s.screen.originY));
}

void CmdMousePresent(ScriptState& s) { SetVarNumber(s, ReadVar(s), s.mouse.present ? 1 : 0); }

void CmdMouseMode(ScriptState& s) { s.mouse.modeValue = ReadNumber(s); }

}  // namespace script
