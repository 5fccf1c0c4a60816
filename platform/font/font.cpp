/*
 * Turns UTF-8 text into code page 437 glyphs, with conversion, measuring and drawing all stepping
 * through the string with NextCodePoint, so they agree on how many cells a text takes, broken
 * bytes included. Each character becomes a code through FontCodeFromUnicode, and the code indexes
 * the bitmap table. The tables are constant, so no call depends on an earlier one.
 */
#include "font/font.h"

namespace {
#include "font/cp437_8x16.inc"

// Decodes one UTF-8 character; 0xFFFD and one byte for anything malformed.
uint32_t NextCodePoint(const unsigned char*& p) {
  unsigned c = *p++;
  if (c < 0x80) return c;
  int extra = c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : -1;
  if (extra < 0 || c >= 0xF8) return 0xFFFD;
  // The lead byte keeps 5, 4 or 3 payload bits: C3 A9 gives 3, then (3 << 6) | 0x29 = 0xE9.
  uint32_t cp = c & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    // p still stands just after the lead byte here, so the following bytes are read again on their
    // own. A terminating NUL fails this test too, which keeps the scan inside the string.
    if ((p[i] & 0xC0) != 0x80) return 0xFFFD;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  p += extra;
  return cp;
}
}  // namespace

const uint8_t* FontGlyph(uint8_t code) { return kGlyphs[code]; }

uint8_t FontCodeFromUnicode(uint32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<uint8_t>(codePoint);
  if (codePoint == 0) return 0;
  for (int i = 1; i < 256; ++i)
    if (kUnicode[i] == codePoint && (i < 0x20 || i >= 0x7F)) return static_cast<uint8_t>(i);
  return '?';
}

size_t FontTextToCodes(const char* text, uint8_t* out, size_t size) {
  if (!out || size == 0) return 0;
  size_t n = 0;
  auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  while (*p && n + 1 < size) out[n++] = FontCodeFromUnicode(NextCodePoint(p));
  out[n] = 0;
  return n;
}

int FontTextWidth(const char* text) {
  int n = 0;
  auto* p = reinterpret_cast<const unsigned char*>(text ? text : "");
  while (*p) {
    NextCodePoint(p);
    ++n;
  }
  return n * kFontWidth;
}

void FontDrawText(uint32_t* pixels, int width, int height, int pitch, int x, int y, const char* text,
                  uint32_t colour) {
  if (!pixels || !text) return;
  auto* p = reinterpret_cast<const unsigned char*>(text);
  for (int cx = x; *p; cx += kFontWidth) {
    const uint8_t* glyph = kGlyphs[FontCodeFromUnicode(NextCodePoint(p))];
    for (int row = 0; row < kFontHeight; ++row) {
      int py = y + row;
      if (py < 0 || py >= height) continue;
      for (int col = 0; col < kFontWidth; ++col) {
        int px = cx + col;
        if (px >= 0 && px < width && (glyph[row] & (0x80 >> col)))
          pixels[static_cast<size_t>(py) * pitch + px] = colour;
      }
    }
  }
}
