/*
 * Checks the font's text conversion, its glyph bitmaps and the clipping of drawn text. Expected
 * codes are compared with both the conversion and the measured width, glyphs are judged by their
 * count of lit pixels, and drawing goes into a buffer whose border must stay unchanged.
 */
#include "font/font.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int Lit(uint8_t code) {
  int n = 0;
  for (int r = 0; r < kFontHeight; ++r) n += __builtin_popcount(FontGlyph(code)[r]);
  return n;
}

TEST(Font, CodePagePositionsOfUnicodeText) {
  struct Case {
    const char* text;
    std::vector<uint8_t> codes;
  } cases[] = {
      {"Az~", {'A', 'z', '~'}},
      {"\xC3\xA9\xC3\x87", {0x82, 0x80}},         // é Ç
      {"\xE2\x96\x88\xE2\x95\x94", {0xDB, 0xC9}},  // █ ╔
      {"\xE2\x98\xBA\xE2\x8C\x82", {0x01, 0x7F}},  // ☺ ⌂
      {"\xCF\x80\xC2\xB2", {0xE3, 0xFD}},          // π ²
      {"\xE2\x82\xAC", {'?'}},                     // € has no position
      {"\xC3(", {'?', '('}},                       // broken sequence
      {"\xFF", {'?'}},
  };
  for (const auto& c : cases) {
    uint8_t out[16];
    size_t n = FontTextToCodes(c.text, out, sizeof out);
    EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.codes) << c.text;
    // A broken sequence must count the same in both functions: C3 followed by '(' is two cells, 16
    // pixels.
    EXPECT_EQ(FontTextWidth(c.text), static_cast<int>(c.codes.size()) * kFontWidth) << c.text;
  }
  // Room for three bytes means two codes and the NUL.
  uint8_t small[3];
  EXPECT_EQ(FontTextToCodes("abcdef", small, sizeof small), 2u);
  EXPECT_EQ(small[2], 0);
}

TEST(Font, GlyphsHaveInk) {
  EXPECT_EQ(Lit(' '), 0);
  EXPECT_EQ(Lit(0), 0);
  EXPECT_EQ(Lit(0xDB), 8 * 16);  // full block
  for (int code = 1; code < 256; ++code)
    if (code != ' ' && code != 0xFF) EXPECT_GT(Lit(static_cast<uint8_t>(code)), 0) << code;
}

TEST(Font, DrawingClipsToTheTarget) {
  // A 20x20 target inside a guarded buffer; text partly off every edge.
  const int w = 20, h = 20, pitch = 24;
  // The value 7 marks guard pixels. With a pitch of 24 and a width of 20, each row also has four
  // guard columns on its right, so a write past the right edge shows up instead of landing in the
  // next row.
  std::vector<uint32_t> buf(static_cast<size_t>(pitch) * (h + 2), 7);
  uint32_t* target = buf.data() + pitch;  // one guard row above and below
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) target[y * pitch + x] = 0;
  FontDrawText(target, w, h, pitch, -4, -8, "\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88\xE2\x96\x88", 1);
  // This text covers columns 12..27 and rows 12..27, so only an 8x8 corner falls inside.
  FontDrawText(target, w, h, pitch, 12, 12, "\xE2\x96\x88\xE2\x96\x88", 1);
  int inked = 0;
  for (int y = -1; y <= h; ++y)
    for (int x = 0; x < pitch; ++x) {
      uint32_t v = target[y * pitch + x];
      bool inside = y >= 0 && y < h && x < w;
      if (!inside) EXPECT_EQ(v, 7u) << x << "," << y;
      else inked += v == 1;
    }
  // Full blocks: rows 0..7 of columns 0..19, and rows 12..19 of columns 12..19.
  EXPECT_EQ(inked, 8 * 20 + 8 * 8);
}

}  // namespace
