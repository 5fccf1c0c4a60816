// Script text output: the font, text drawn into surfaces and printed on the
// screen at the text cursor.
#include "text.h"

#include <algorithm>

#include "font/font.h"
#include "screen.h"
#include "screen_hooks.h"

namespace script {

namespace {

// Characters become pixels in DrawFontText, which paints glyph cells into a surface by the font
// and colours kept in the state. PrintText runs it on the screen surface, passes the touched
// rectangle to ScreenBlit and then moves the text cursor. SetScriptFont replaces the font both of
// them measure by, packing bitmap cells into the one-bit rows that Glyph looks up.
constexpr uint8_t kLineFeed = 10;
constexpr uint8_t kBackspace = 8;

// Rounded up to whole bytes: a cell 9 pixels wide takes 2 bytes a row.
uint32_t RowBytes(const ScriptFont& font) { return (font.cellWidth + 7) / 8; }

// The glyph rows of a character (the first glyph for one the font lacks).
const uint8_t* Glyph(const ScriptFont& font, uint8_t code) {
  if (code < font.first || code > font.last) code = static_cast<uint8_t>(font.first);
  if (font.builtIn) return FontGlyph(code);
  // Glyphs lie one after another from `first` on: with 8x16 cells and first 32, code 65 starts at
  // byte 33 * 16 * 1 = 528.
  return font.glyphs.data() + size_t(code - font.first) * font.cellHeight * RowBytes(font);
}

}  // namespace

void ResetTextColours(ScriptState& s) {
  s.text.foreColour = 7;
  s.text.backColour = 0;
  s.text.transColour = 128;
}

void DrawFontText(ScriptState& s, const std::string& text, const Surface& surface, int64_t x, int64_t y) {
  const TextState& t = s.text;
  const ScriptFont& font = t.font;
  if (!surface.top) return;
  // When both colours equal the transparent one, keepClear wins: the text pixels stay untouched
  // and the background is still drawn.
  const bool keepClear = t.foreColour == t.transColour;            // only the background is drawn
  const bool keepSet = !keepClear && t.backColour == t.transColour;  // only the text pixels are drawn
  const uint32_t rowBytes = RowBytes(font);
  for (size_t i = 0; i < text.size(); ++i) {
    const int64_t cellX = x + int64_t(i) * font.cellWidth;
    // Cells run left to right, so the first one past the right edge ends the work, while one left
    // of the surface is only skipped.
    if (cellX >= surface.width) break;
    if (cellX + font.cellWidth <= 0) continue;
    const uint8_t* glyph = Glyph(font, static_cast<uint8_t>(text[i]));
    for (uint32_t row = 0; row < font.cellHeight; ++row) {
      const int64_t py = y + row;
      if (py < 0 || py >= surface.height) continue;
      uint8_t* line = surface.Row(py);
      const uint8_t* bits = glyph + size_t(row) * rowBytes;
      for (uint32_t col = 0; col < font.cellWidth; ++col) {
        const int64_t px = cellX + col;
        if (px < 0 || px >= surface.width) continue;
        // The highest bit is the leftmost pixel: column 9 is bit 6 of the row's second byte.
        const bool set = (bits[col / 8] >> (7 - col % 8)) & 1;
        if (set && !keepClear) line[px] = t.foreColour;
        if (!set && !keepSet) line[px] = t.backColour;
      }
    }
  }
}

void PrintText(ScriptState& s, const std::string& text) {
  const Surface screen = ScreenSurface();
  if (text.empty() || !screen.top) return;
  TextState& t = s.text;
  const int64_t cellWidth = t.font.cellWidth, cellHeight = t.font.cellHeight;
  // Only the first character is tested for control codes; whatever follows a leading line feed or
  // backspace is dropped.
  const auto first = static_cast<uint8_t>(text[0]);
  if (first == kLineFeed) {
    // No scrolling: without room for a whole further line the cursor stays.
    if (t.cursorY + 2 * cellHeight <= screen.height) {
      // On a screen 480 high with 16-pixel cells, a cursor at 448 moves to 464; from 464 neither
      // coordinate changes.
      t.cursorX = s.screen.originX;
      t.cursorY += cellHeight;
    }
    return;
  }
  if (first == kBackspace) {
    t.cursorX = t.cursorX < 9 ? 0 : t.cursorX - cellWidth;
    HideCursorIn(s, t.cursorX, t.cursorY, cellWidth, cellHeight);
    FillRect(screen, t.cursorX, t.cursorY, cellWidth, cellHeight, t.backColour);
    ScreenBlit(t.cursorX, t.cursorY, cellWidth, cellHeight);
    return;
  }
  if (t.cursorX >= screen.width) return;
  int64_t count = static_cast<int64_t>(text.size());
  // Only whole cells are printed, with no wrapping: 5 characters of 8 pixels at x 620 on a screen
  // 640 wide are cut to 20 / 8 = 2.
  if (t.cursorX + count * cellWidth > screen.width) count = (screen.width - t.cursorX) / cellWidth;
  if (count <= 0) return;
  const int64_t width = count * cellWidth;
  HideCursorIn(s, t.cursorX, t.cursorY, width, cellHeight);
  DrawFontText(s, text.substr(0, size_t(count)), screen, t.cursorX, t.cursorY);
  ScreenBlit(t.cursorX, t.cursorY, width, cellHeight);
  t.cursorX += width;
}

void PrintLine(ScriptState& s, const std::string& text) {
  // Two calls, because PrintText would draw a line feed at the end of the text as a glyph. With
  // empty text the first call does nothing and the second still moves down.
  PrintText(s, text);
  PrintText(s, std::string(1, char(kLineFeed)));
}

void SetScriptFont(ScriptState& s, const ScriptBitmap* bitmap, uint32_t cellWidth, uint32_t cellHeight,
                   uint32_t first, uint32_t last) {
  ScriptFont& font = s.text.font;
  font = ScriptFont{};
  if (!bitmap) return;
  font.builtIn = false;
  font.cellWidth = cellWidth;
  font.cellHeight = cellHeight;
  font.first = first;
  font.last = last;
  const uint32_t rowBytes = RowBytes(font);
  // Starts all clear, so the loops below only set bits. Characters 32 to 127 in 12x16 cells take
  // 16 * 2 * 96 = 3072 bytes.
  font.glyphs.assign(size_t(cellHeight) * rowBytes * (last - first + 1), 0);
  // Cells in reading order; a cell that would begin at or beyond the
  // bitmap's right edge starts the next row of cells. Pixels outside the
  // bitmap read as clear.
  uint64_t cellX = 0, cellY = 0;
  uint8_t* out = font.glyphs.data();
  for (uint32_t code = first; code <= last; ++code) {
    // `out` advances in the loop header, so rows skipped below the bitmap still take their place
    // in the glyph data.
    for (uint32_t row = 0; row < cellHeight; ++row, out += rowBytes) {
      const uint64_t py = cellY + row;
      if (py >= bitmap->height) continue;
      const uint8_t* line = bitmap->pixels.data() + py * bitmap->width;
      for (uint32_t col = 0; col < cellWidth && cellX + col < bitmap->width; ++col)
        if (line[cellX + col] != 0) out[col / 8] |= uint8_t(0x80 >> (col % 8));
    }
    cellX += cellWidth;
    // In a bitmap 100 wide, 30-pixel cells begin at 0, 30, 60 and 90; the last has only 10 real
    // columns, and the next cell starts a new row.
    if (cellX >= bitmap->width) {
      cellX = 0;
      cellY += cellHeight;
    }
  }
}

}  // namespace script
