// Halftone filter: thresholds of the slope test, the dark-area rule, the
// dither counter's walk, borders and the four source formats.
#include <gtest/gtest.h>

#include <vector>

#include "halftone.h"

namespace {

using Frame = std::vector<uint8_t>;

// A 24-bit frame (blue, green, red) from a function of x and y.
template <typename F>
Frame Make24(uint32_t w, uint32_t h, F colour) {
  Frame f(size_t(w) * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint32_t c = colour(x, y);  // 0xRRGGBB
      uint8_t* p = &f[(size_t(y) * w + x) * 3];
      p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16);
    }
  return f;
}

Frame Filter24(const Frame& in, uint32_t w, uint32_t h) {
  Frame out(in.size(), 0xEE);
  HalftoneFrame24(out.data(), in.data(), w, h, int64_t(w) * 3);
  return out;
}

uint32_t Grey(uint32_t v) { return v << 16 | v << 8 | v; }

TEST(Halftone, SlopeSumDecidesWhetherAPixelIsDithered) {
  struct Case {
    const char* name;
    uint32_t (*colour)(uint32_t, uint32_t);
    bool changed;
  } cases[] = {
      {"uniform", [](uint32_t, uint32_t) { return Grey(106); }, false},
      {"one component, 1 a pixel (s = 2)", [](uint32_t x, uint32_t) { return Grey(100) + (x << 8); }, false},
      {"all components, 3 a pixel (s = 18)", [](uint32_t x, uint32_t) { return Grey(100 + 3 * x); }, false},
      {"all components, 2 a pixel (s = 12)", [](uint32_t x, uint32_t) { return Grey(100 + 2 * x); }, true},
  };
  for (const Case& c : cases) {
    Frame in = Make24(16, 8, c.colour);
    EXPECT_EQ(Filter24(in, 16, 8) != in, c.changed) << c.name;
  }
}

TEST(Halftone, DitherCounterWalksTheThresholdTable) {
  // 4 x 5 frame, slope 2 a pixel; interior pixels (1..2, 1..3). The counter
  // starts at 56: row 1 steps to 63, pixels use 55 and 47; row 2 steps to
  // 46, pixels 38 and 30; row 3 steps to 29, pixels 21 and 13.
  const uint32_t base = 0x66;  // low nibble 6 before the slope is added
  Frame in = Make24(4, 5, [&](uint32_t x, uint32_t) { return Grey(base + 2 * x); });
  Frame out = Filter24(in, 4, 5);
  const int expectedK[3][2] = {{55, 47}, {38, 30}, {21, 13}};
  for (uint32_t y = 1; y <= 3; ++y)
    for (uint32_t x = 1; x <= 2; ++x) {
      uint32_t v = base + 2 * x, t = DitherThresholds[expectedK[y - 1][x - 1]];
      uint32_t want = 16 * ((v >> 4) + (t < (v & 15) ? 1 : 0));
      for (int c = 0; c < 3; ++c) EXPECT_EQ(out[(y * 4 + x) * 3 + c], want) << x << "," << y;
    }
}

TEST(Halftone, DarkAreasBordersAndShortFramesStay) {
  // 7 x 4 frame: red 20..32 (2 a pixel), green 32, blue from `blue0` up by
  // 1 a pixel, so every neighbourhood has s = 4 + 0 + 2 = 6. With blue up to
  // 31 every neighbourhood is dark; with blue up to 32 only the
  // neighbourhood around column 5 reaches blue 32 and is filtered.
  auto frame = [](uint32_t blue0) {
    return Make24(7, 4, [blue0](uint32_t x, uint32_t) { return (20 + 2 * x) << 16 | 32 << 8 | (blue0 + x); });
  };
  Frame dark = frame(25);
  EXPECT_EQ(Filter24(dark, 7, 4), dark);
  Frame edge = frame(26), out = Filter24(edge, 7, 4);
  EXPECT_NE(out, edge);
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 7; ++x)
      if (x != 5 || y == 0 || y == 3) {
        for (int c = 0; c < 3; ++c) EXPECT_EQ(out[(y * 7 + x) * 3 + c], edge[(y * 7 + x) * 3 + c]) << x << "," << y;
      }
  // Two rows, or two columns: nothing is interior.
  Frame two = Make24(8, 2, [](uint32_t x, uint32_t) { return Grey(100 + 2 * x); });
  EXPECT_EQ(Filter24(two, 8, 2), two);
  Frame narrow = Make24(2, 8, [](uint32_t, uint32_t y) { return Grey(100 + 2 * y); });
  EXPECT_EQ(Filter24(narrow, 2, 8), narrow);
  HalftoneFrame24(nullptr, nullptr, 0, 5, 0);  // width 0 does nothing
}

TEST(Halftone, FullComponentWithLowThresholdIsClampedTo255) {
  // Blue 255 with red/green sloped so that the pixel is filtered: 16 x 16
  // would be 256, kept at 255.
  Frame in = Make24(4, 3, [](uint32_t x, uint32_t) { return (100 + 3 * x) << 16 | (100 + 2 * x) << 8 | 255; });
  Frame out = Filter24(in, 4, 3);
  // Pixel (1, 1) uses threshold index 55 (13 < 15).
  EXPECT_EQ(out[(4 + 1) * 3], 255);
}

TEST(Halftone, SourceFormatsAndBottomUpRowsGiveTheSameResult) {
  const uint32_t w = 9, h = 7;
  // 5-bit components so every format can hold them exactly; red rises by
  // one 5-bit step every third pixel, so neighbourhoods have s = 0 or 8.
  auto comp = [](uint32_t x, uint32_t y, int c) { return c == 2 ? 12 + (x + y) / 3 : 20u; };
  Frame in24(w * h * 3), in32(w * h * 4), in16(w * h * 2), in8(w * h), palette(768);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      size_t i = y * w + x;
      uint32_t b = comp(x, y, 0), g = comp(x, y, 1), r = comp(x, y, 2);
      in24[3 * i] = in32[4 * i] = uint8_t(b << 3);
      in24[3 * i + 1] = in32[4 * i + 1] = uint8_t(g << 3);
      in24[3 * i + 2] = in32[4 * i + 2] = uint8_t(r << 3);
      in32[4 * i + 3] = 0x5A;
      uint32_t v = 0x8000 | r << 10 | g << 5 | b;
      in16[2 * i] = uint8_t(v), in16[2 * i + 1] = uint8_t(v >> 8);
      in8[i] = uint8_t(i);
      palette[3 * i] = uint8_t(r << 3), palette[3 * i + 1] = uint8_t(g << 3), palette[3 * i + 2] = uint8_t(b << 3);
    }
  Frame want = Filter24(in24, w, h), out(want.size());
  ASSERT_NE(want, in24);
  HalftoneFrame32(out.data(), in32.data(), w, h, w * 4);
  EXPECT_EQ(out, want);
  HalftoneFrame16(out.data(), in16.data(), w, h, w * 2);
  EXPECT_EQ(out, want);
  HalftoneFrame8(out.data(), in8.data(), w, h, w, palette.data());
  EXPECT_EQ(out, want);
  // Bottom-up source: start at the last stored row, negative pitch.
  Frame flipped(in24.size());
  for (uint32_t y = 0; y < h; ++y)
    std::copy_n(&in24[(h - 1 - y) * w * 3], w * 3, &flipped[y * w * 3]);
  HalftoneFrame24(out.data(), &flipped[(h - 1) * w * 3], w, h, -int64_t(w) * 3);
  EXPECT_EQ(out, want);
  // 4-bit indexes, left pixel in the high nibble.
  Frame in4((w + 1) / 2 * h), out4(w * h * 3), want4;
  Frame pal16(768);
  for (int i = 0; i < 16; ++i) pal16[3 * i] = pal16[3 * i + 1] = pal16[3 * i + 2] = uint8_t(100 + 2 * i);
  Frame grey24(w * h * 3);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t idx = uint8_t((x + y) % 16);
      in4[y * ((w + 1) / 2) + x / 2] |= uint8_t((x & 1) ? idx : idx << 4);
      std::fill_n(&grey24[(y * w + x) * 3], 3, uint8_t(100 + 2 * idx));
    }
  HalftoneFrame8(out4.data(), in4.data(), w, h, (w + 1) / 2, pal16.data(), 4);
  EXPECT_EQ(out4, Filter24(grey24, w, h));
}

TEST(Halftone, SixteenBitComponentsNeverExceed248BeforeDithering) {
  std::vector<uint8_t> in(2 * 3 * 3, 0xFF), out(3 * 3 * 3);
  HalftoneFrame16(out.data(), in.data(), 3, 3, 6);
  for (uint8_t v : out) EXPECT_EQ(v, 248);
}

}  // namespace
