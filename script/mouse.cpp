// The drawn mouse cursor and the mouse areas: the script player hides the
// system pointer over its window and draws its own cursor into the screen
// buffer, with the image of the area under it; the MOUSE commands.
#include <algorithm>
#include <cstring>

#include "commands.h"
#include "input.h"
#include "interp.h"
#include "params.h"
#include "videowin.h"

namespace script {

namespace {

constexpr int32_t kArrowWidth = 10, kArrowHeight = 19;
constexpr uint8_t kOutline = 0x88, kFill = 0xFF;

// The arrow: O outline, # fill, . transparent.
constexpr const char* kArrowTemplate[kArrowHeight] = {
    "O.........", "OO........", "O#O.......", "O##O......", "O###O.....", "O####O....", "O#####O...",
    "O######O..", "O#######O.", "O########O", "O#####OOOO", "O##O##O...", "O#O.O##O..", "OO..O##O..",
    ".....O##O.", ".....O##O.", "......O##O", "......O##O", ".......OO.",
};

uint8_t TemplateValue(char c) { return c == 'O' ? kOutline : c == '#' ? kFill : 0; }

// An 8-bit picture to draw or fill: the arrow, a bitmap or the saved
// background.
struct Image {
  const uint8_t* pixels = nullptr;
  int32_t width = 0, height = 0, pitch = 0;
};

// ---- what the screen family provides (stand-ins until it is merged)

Image BitmapImage(const ScriptState&, int) { return {}; }
uint8_t ScreenDarkestIndex(const ScriptState&) { return 0; }
uint8_t ScreenBrightestIndex(const ScriptState&) { return 63; }
uint32_t ScreenPaletteChanges(const ScriptState&) { return 0; }
int32_t ScreenOriginX(const ScriptState&) { return 0; }
int32_t ScreenOriginY(const ScriptState&) { return 0; }

// ---- the screen as the cursor sees it

FlivoBuffer* Screen() { return VideoState().window ? VideoState().buffer : nullptr; }

uint8_t* ScreenRow(FlivoBuffer* b, int32_t y) {
  const uint32_t row = b->BottomUp ? b->BufferHeight - 1 - uint32_t(y) : uint32_t(y);
  return b->Pixels + size_t(row) * b->Pitch;
}

// Clips the rectangle (x, y, w, h) to the screen; false when nothing is left.
// *skipX, *skipY: how many columns and rows were cut at the left and top.
bool ClipToScreen(FlivoBuffer* b, int32_t* x, int32_t* y, int32_t* w, int32_t* h, int32_t* skipX, int32_t* skipY) {
  *skipX = std::max(0, -*x);
  *skipY = std::max(0, -*y);
  const int64_t x1 = std::min<int64_t>(int64_t(*x) + *w, b->BufferWidth);
  const int64_t y1 = std::min<int64_t>(int64_t(*y) + *h, b->BufferHeight);
  *x = std::max(*x, 0);
  *y = std::max(*y, 0);
  if (x1 <= *x || y1 <= *y) return false;
  *w = int32_t(x1 - *x);
  *h = int32_t(y1 - *y);
  return true;
}

// Draws the image at (x, y) of the screen, leaving the pixels of the colour
// transparent (-1: none) untouched, and shows the rectangle.
void ScreenPutImage(ScriptState& s, const Image& image, int32_t x, int32_t y, int transparent) {
  FlivoBuffer* b = Screen();
  int32_t w = image.width, h = image.height, skipX, skipY;
  if (!b || !image.pixels || !ClipToScreen(b, &x, &y, &w, &h, &skipX, &skipY)) return;
  for (int32_t row = 0; row < h; ++row) {
    const uint8_t* from = image.pixels + size_t(row + skipY) * image.pitch + skipX;
    uint8_t* to = ScreenRow(b, y + row) + x;
    for (int32_t col = 0; col < w; ++col)
      if (int(from[col]) != transparent) to[col] = from[col];
  }
  FlivoBufferBlit(b, 0, 0, 0, uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h));
}

// Copies the screen's w x h pixels at (x, y) into dest (pitch w); parts off
// the screen stay as they were.
void ScreenGetImage(ScriptState& s, uint8_t* dest, int32_t w, int32_t h, int32_t x, int32_t y) {
  FlivoBuffer* b = Screen();
  const int32_t pitch = w;
  int32_t skipX, skipY;
  if (!b || !ClipToScreen(b, &x, &y, &w, &h, &skipX, &skipY)) return;
  for (int32_t row = 0; row < h; ++row)
    std::memcpy(dest + size_t(row + skipY) * pitch + skipX, ScreenRow(b, y + row) + x, size_t(w));
}

Image ArrowImage(const ScriptState& s) {
  return {s.mouse.arrowPixels.data(), kArrowWidth, kArrowHeight, kArrowWidth};
}

// The image shown now (the arrow while none was chosen).
Image CurrentImage(const ScriptState& s) {
  if (s.mouse.image >= 0) return BitmapImage(s, s.mouse.image);
  return ArrowImage(s);
}

// Size used for clamping: an image of 0 x 0 counts as 1 x 1.
void ClampSize(const ScriptState& s, int32_t* w, int32_t* h) {
  const Image image = CurrentImage(s);
  *w = std::max(image.width, 1);
  *h = std::max(image.height, 1);
}

int32_t ClientWidth() { return static_cast<int32_t>(VideoState().clientWidth); }
int32_t ClientHeight() { return static_cast<int32_t>(VideoState().clientHeight); }

// Negative coordinates become 0, then the image is kept inside the client
// area (at 0 when it is larger than the client area).
void ClampCursor(ScriptState& s) {
  int32_t w, h;
  ClampSize(s, &w, &h);
  MouseState& m = s.mouse;
  m.cursorX = std::max(0, std::min(std::max(m.cursorX, 0), ClientWidth() - w));
  m.cursorY = std::max(0, std::min(std::max(m.cursorY, 0), ClientHeight() - h));
}

// Colours the arrow from the palette's darkest and brightest entries.
void ColourArrow(ScriptState& s) {
  MouseState& m = s.mouse;
  const uint8_t dark = ScreenDarkestIndex(s), bright = ScreenBrightestIndex(s);
  m.arrowTransparent = (dark != 1 && bright != 1) ? 1 : (dark != 0 && bright != 0) ? 0 : 2;
  m.arrowPixels.resize(size_t(kArrowWidth) * kArrowHeight);
  for (int32_t y = 0; y < kArrowHeight; ++y)
    for (int32_t x = 0; x < kArrowWidth; ++x) {
      const uint8_t v = TemplateValue(kArrowTemplate[y][x]);
      m.arrowPixels[size_t(y) * kArrowWidth + x] = v == kOutline ? dark : v == kFill ? bright : m.arrowTransparent;
    }
}

}  // namespace

// ---- cursor

void MouseStart(ScriptState& s) {
  s.mouse.present = PlatformPointerPresent();
  PlatformPointerHideOverWindows(true);
  ColourArrow(s);
  ResetMouse(s);
}

void ResetMouse(ScriptState& s) {
  s.mouse.drawnX = -1;
  s.mouse.arrowStamp = ScreenPaletteChanges(s) - 1;
}

bool PollCursor(ScriptState& s) {
  MouseState& m = s.mouse;
  int x = 0, y = 0;
  const uint32_t window = VideoState().window;
  if (window && PlatformPointerPosition(window, &x, &y) && x < ClientWidth() && y < ClientHeight()) {
    m.cursorX = x;
    m.cursorY = y;
    ClampCursor(s);
  } else {
    RestoreCursorBackground(s);
    m.cursorX = m.cursorY = -1;
  }
  return m.cursorX != m.drawnX || m.cursorY != m.drawnY;
}

void RestoreCursorBackground(ScriptState& s) {
  MouseState& m = s.mouse;
  if (m.drawnX == -1) return;
  if (m.backgroundSaved)
    ScreenPutImage(s, {m.background.data(), m.backgroundWidth, m.backgroundHeight, m.backgroundWidth}, m.drawnX,
                   m.drawnY, -1);
  m.drawnX = -1;
}

void DrawMouseCursor(ScriptState& s) {
  MouseState& m = s.mouse;
  if (m.cursorX == -1 || m.cursorY == -1 || !VideoState().window) return;
  if (m.image == kCursorNone) m.image = kCursorArrow;
  const uint32_t changes = ScreenPaletteChanges(s);
  if (changes != m.arrowStamp) {
    m.arrowStamp = changes;
    ColourArrow(s);
  }
  if (m.cursorX == m.drawnX && m.cursorY == m.drawnY) return;
  RestoreCursorBackground(s);
  const Image image = CurrentImage(s);
  if (!m.backgroundSaved) {
    m.backgroundWidth = image.width;
    m.backgroundHeight = image.height;
    m.background.assign(size_t(image.width) * image.height, 0);
    m.backgroundSaved = true;
  }
  ScreenGetImage(s, m.background.data(), m.backgroundWidth, m.backgroundHeight, m.cursorX, m.cursorY);
  ScreenPutImage(s, image, m.cursorX, m.cursorY, m.image == kCursorArrow ? m.arrowTransparent : 0);
  m.drawnX = m.cursorX;
  m.drawnY = m.cursorY;
}

void HideCursor(ScriptState& s) {
  if (s.mouse.present && VideoState().window) RestoreCursorBackground(s);
}

void HideCursorIn(ScriptState& s, int32_t x, int32_t y, int32_t width, int32_t height) {
  const MouseState& m = s.mouse;
  if (!m.present || !VideoState().window || m.cursorX == -1 || m.cursorY == -1 || m.image == kCursorNone) return;
  const Image image = CurrentImage(s);
  const int64_t cx = m.cursorX, cy = m.cursorY;
  if (int64_t(x) < cx + image.width && cx < int64_t(x) + width && int64_t(y) < cy + image.height &&
      cy < int64_t(y) + height)
    RestoreCursorBackground(s);
}

void SwitchCursor(ScriptState& s, int slot) {
  MouseState& m = s.mouse;
  if (m.cursorX == -1 || m.cursorY == -1 || slot == m.image) return;
  if (slot == kCursorArrow && m.image == kCursorNone) return;
  if (m.backgroundSaved) {
    // The old image's background goes back before the new image is current.
    RestoreCursorBackground(s);
    m.image = slot;
    m.backgroundSaved = false;
    m.background.clear();
  }
  m.image = slot;
  const Image image = CurrentImage(s);
  if (m.cursorX + image.width > ClientWidth()) m.cursorX = std::max(0, ClientWidth() - image.width);
  if (m.cursorY + image.height > ClientHeight()) m.cursorY = std::max(0, ClientHeight() - image.height);
}

void MouseBitmapFreed(ScriptState& s, int slot) {
  MouseState& m = s.mouse;
  if (m.image == slot) {
    // The freed image is still on the screen: put the picture back first.
    RestoreCursorBackground(s);
    m.image = kCursorArrow;
    m.backgroundSaved = false;
    m.background.clear();
  }
  for (MouseArea& area : m.areas)
    if (area.slot == slot) area.slot = kCursorArrow;
}

int NextClick() {
  VideoWindowState& v = VideoState();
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
  for (size_t i = m.areas.size(); i > m.areaBase; --i) {
    const MouseArea& a = m.areas[i - 1];
    if (a.left <= m.cursorX && m.cursorX < a.right && a.top <= m.cursorY && m.cursorY < a.bottom)
      return static_cast<int>(i - 1);
  }
  return -1;
}

bool AddMouseArea(ScriptState& s, const std::string& name, int32_t x, int32_t y, int32_t width, int32_t height,
                  int slot) {
  MouseState& m = s.mouse;
  if (m.areas.size() >= kMouseAreas) return false;
  MouseArea a;
  a.name = name.substr(0, kAreaNameChars);
  a.left = x;
  a.top = y;
  a.right = int64_t(x) + width;
  a.bottom = int64_t(y) + height;
  a.slot = slot;
  m.areas.push_back(a);
  const int under = MouseAreaAt(s);
  SwitchCursor(s, under >= 0 ? m.areas[under].slot : kCursorArrow);
  return true;
}

bool PushMouseAreas(ScriptState& s) {
  MouseState& m = s.mouse;
  if (m.areaStack.size() >= kMouseAreaLevels) return false;
  HideCursor(s);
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
  m.backgroundSaved = false;
  m.background.clear();
  ResetMouse(s);
}

// ---- commands

void CmdMouseAdd(ScriptState& s) {
  const std::string name = ReadNonEmpty(s);
  const int32_t x = ReadNumber(s), y = ReadNumber(s), width = ReadNumber(s), height = ReadNumber(s);
  const std::string bitmap = ReadText(s);
  const int slot = BitmapNumber(s, bitmap, true);
  if (!AddMouseArea(s, name, x + ScreenOriginX(s), y + ScreenOriginY(s), width, height,
                    slot < 0 ? kCursorArrow : slot))
    CommandError(s, "  Could not add mouse area in command:\r\n    ");
}

void CmdMouseArea(ScriptState& s) {
  const std::string result = ReadVar(s);
  const int area = MouseAreaAt(s);
  SetVar(s, result, area >= 0 ? s.mouse.areas[area].name : std::string());
}

void CmdMouseRemove(ScriptState& s) {
  const std::string name = ReadNonEmpty(s);
  MouseState& m = s.mouse;
  for (size_t i = m.areas.size(); i > m.areaBase; --i) {
    if (m.areas[i - 1].name != name) continue;
    m.areas.erase(m.areas.begin() + static_cast<std::ptrdiff_t>(i - 1));
    return;
  }
}

void CmdMouseRemoveAll(ScriptState& s) {
  SkipLeadingBlanks(s);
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

void CmdMouseSetXY(ScriptState& s) {
  const int32_t x = ReadNumber(s) + ScreenOriginX(s), y = ReadNumber(s) + ScreenOriginY(s);
  s.mouse.cursorX = x;
  s.mouse.cursorY = y;
  ClampCursor(s);
  if (VideoState().window) PlatformPointerWarp(VideoState().window, x, y);
}

void CmdMouseX(ScriptState& s) { SetVarNumber(s, ReadVar(s), s.mouse.cursorX - ScreenOriginX(s)); }

void CmdMouseY(ScriptState& s) { SetVarNumber(s, ReadVar(s), s.mouse.cursorY - ScreenOriginY(s)); }

void CmdMousePresent(ScriptState& s) { SetVarNumber(s, ReadVar(s), s.mouse.present ? 1 : 0); }

void CmdMouseMode(ScriptState& s) { s.mouse.modeValue = ReadNumber(s); }

}  // namespace script
