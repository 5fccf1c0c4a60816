// What the screen, bitmap and text commands keep between commands: the
// screen's origin, placement, style and palette model, the off-screen
// bitmaps scripts draw into, the script font and the text cursor and
// colours. Part of ScriptState (state.h); the routines working on it are in
// screen.h, bitmaps.h and text.h.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace script {

using Palette = std::array<uint8_t, 768>;  // 256 x red, green, blue

// An off-screen 8-bit picture: rows top to bottom, width bytes each, one
// after the other. A bitmap of size 0 has no pixels. The palette is made on
// first need.
struct ScriptBitmap {
  std::vector<uint8_t> pixels;
  uint32_t width = 0, height = 0;
  bool hasPalette = false;
  Palette palette{};
};

struct ScreenState {
  int32_t originX = 0, originY = 0;       // where script (0, 0) lies in the buffer
  int32_t windowX = -1, windowY = -1;     // client position of the next window; -1 centres
  uint32_t style = 0;                     // VideoWindowOpen flags
  uint32_t fadeStepTime = 15;             // milliseconds per fade step
  Palette palette{};                      // what the screen shows (CurrentPalette)
  std::array<bool, 256> locked{};         // entries a palette load leaves alone
  uint32_t paletteChanges = 0;
};

// The script font: cells of cellWidth x cellHeight pixels for the codes
// first..last, each cellHeight rows of (cellWidth + 7) / 8 bytes, most
// significant bit leftmost, a set bit a text pixel.
struct ScriptFont {
  bool builtIn = true;
  uint32_t cellWidth = 8, cellHeight = 16;
  uint32_t first = 32, last = 175;
  std::vector<uint8_t> glyphs;  // empty for the built-in font (read from platform/font)
};

struct TextState {
  uint8_t foreColour = 7, backColour = 0, transColour = 128;
  int64_t cursorX = 0, cursorY = 0;  // buffer coordinates (origin included)
  ScriptFont font;
};

}  // namespace script
