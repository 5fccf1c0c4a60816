// Colour quantiser: box splitting, tie rules, reserved colours, slot
// matching and cancel.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "quantiser.h"

namespace {

struct Colour6 {
  uint32_t r, g, b;
};

std::vector<uint64_t> Histogram(std::initializer_list<std::pair<Colour6, uint64_t>> entries) {
  std::vector<uint64_t> h(kColorCodes, 0);
  for (auto& [c, n] : entries) h[ColorCode(c.r, c.g, c.b)] += n;
  return h;
}

uint32_t Widen(uint32_t v) { return (v << 2) | (v >> 4); }

std::vector<uint32_t> Entries(const std::vector<uint8_t>& palette, int from, int count) {
  std::vector<uint32_t> out;
  for (int i = from; i < from + count; ++i)
    out.push_back(uint32_t(palette[3 * i]) << 16 | palette[3 * i + 1] << 8 | palette[3 * i + 2]);
  return out;
}

TEST(Quantiser, FewDistinctColoursGiveOneEntryEach) {
  const Colour6 colours[5] = {{1, 2, 3}, {60, 5, 9}, {30, 30, 30}, {0, 63, 0}, {12, 40, 61}};
  auto h = Histogram({{colours[0], 5}, {colours[1], 1}, {colours[2], 9}, {colours[3], 2}, {colours[4], 4}});
  std::vector<uint8_t> palette(768, 0);
  EXPECT_EQ(QuantizeColors(nullptr, 0, 0, 200, 0, h.data(), palette.data()), 5);
  // Each colour is 4 x its 6-bit components, or widened when it came from a
  // box of two codes.
  std::set<uint32_t> got;
  for (uint32_t e : Entries(palette, 0, 5)) got.insert(e);
  for (const Colour6& c : colours) {
    uint32_t times4 = (4 * c.r) << 16 | (4 * c.g) << 8 | 4 * c.b;
    uint32_t widened = Widen(c.r) << 16 | Widen(c.g) << 8 | Widen(c.b);
    EXPECT_TRUE(got.count(times4) || got.count(widened)) << c.r << "," << c.g << "," << c.b;
  }
  EXPECT_EQ(Entries(palette, 5, 1)[0], 0u);
}

TEST(Quantiser, OneColourAndOneSlot) {
  std::vector<uint8_t> palette(768, 0);
  auto single = Histogram({{{63, 63, 0}, 7}});
  EXPECT_EQ(QuantizeColors(nullptr, 0, 0, 256, 0, single.data(), palette.data()), 1);
  EXPECT_EQ(Entries(palette, 0, 1)[0], 252u << 16 | 252u << 8);
  // n = 1: the weighted mean, trunc(4 x mean): red (3 x 10 + 1 x 20) / 4 = 12.5 -> 50.
  auto two = Histogram({{{10, 0, 0}, 3}, {{20, 0, 0}, 1}});
  EXPECT_EQ(QuantizeColors(nullptr, 0, 0, 1, 40, two.data(), palette.data()), 1);
  EXPECT_EQ(Entries(palette, 40, 1)[0], 50u << 16);
  // An empty histogram places nothing.
  std::vector<uint64_t> empty(kColorCodes, 0);
  std::vector<uint8_t> before = palette;
  EXPECT_EQ(QuantizeColors(nullptr, 0, 0, 256, 0, empty.data(), palette.data()), 0);
  EXPECT_EQ(palette, before);
}

TEST(Quantiser, EqualGainsSplitTheLowerBox) {
  // Two equal pairs far apart: the first split separates them (dark pair in
  // box 0); both boxes then gain the same, so box 0 is split: its two codes
  // come out widened and the bright pair keeps its mean.
  auto h = Histogram({{{0, 0, 0}, 4}, {{0, 0, 2}, 4}, {{63, 63, 61}, 4}, {{63, 63, 63}, 4}});
  std::vector<uint8_t> palette(768, 0);
  ASSERT_EQ(QuantizeColors(nullptr, 0, 0, 3, 0, h.data(), palette.data()), 3);
  std::vector<uint32_t> got = Entries(palette, 0, 3);
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, (std::vector<uint32_t>{0x000000, 0x000008, 252u << 16 | 252u << 8 | 248}));
}

TEST(Quantiser, NewColoursLandOnTheSlotsThatHoldThem) {
  auto h = Histogram({{{1, 1, 1}, 1}, {{12, 2, 2}, 1}, {{2, 12, 2}, 1}, {{2, 2, 12}, 1}});
  // Slots 20..23 already hold the same colours, in another order.
  std::vector<uint8_t> palette(768, 0);
  const uint32_t order[4] = {8u << 16 | 48 << 8 | 8, 8u << 16 | 8 << 8 | 48, 4u << 16 | 4 << 8 | 4,
                             48u << 16 | 8 << 8 | 8};
  // Below 16 the widened and the 4x forms agree: 1 -> 4, 2 -> 8, 12 -> 48.
  for (int i = 0; i < 4; ++i) {
    palette[3 * (20 + i)] = uint8_t(order[i] >> 16);
    palette[3 * (20 + i) + 1] = uint8_t(order[i] >> 8);
    palette[3 * (20 + i) + 2] = uint8_t(order[i]);
  }
  std::vector<uint8_t> before = palette;
  ASSERT_EQ(QuantizeColors(nullptr, 0, 0, 4, 20, h.data(), palette.data()), 4);
  EXPECT_EQ(palette, before);
}

TEST(Quantiser, ReservedEntriesAreKeptAndTheirColoursTakeNoSlot) {
  std::vector<uint8_t> palette(768, 0);
  // Range 8..15: low 2 (entries 8, 9) and high 1 (entry 15) reserved.
  palette[3 * 8] = 255;                           // red
  palette[3 * 9 + 1] = 255;                       // green
  palette[3 * 15] = palette[3 * 15 + 1] = palette[3 * 15 + 2] = 255;  // white
  auto h = Histogram({{{63, 0, 0}, 100}, {{0, 63, 0}, 100}, {{63, 63, 63}, 100}, {{10, 20, 30}, 1}, {{30, 20, 10}, 1}});
  std::vector<uint8_t> before = palette;
  EXPECT_EQ(QuantizeColors(nullptr, 1, 2, 8, 8, h.data(), palette.data()), 2);
  EXPECT_EQ(h[ColorCode(63, 0, 0)], 0u);
  EXPECT_EQ(h[ColorCode(63, 63, 63)], 0u);
  // Entries outside the free slots 10..14 are unchanged.
  EXPECT_TRUE(std::equal(palette.begin(), palette.begin() + 30, before.begin()));
  EXPECT_TRUE(std::equal(palette.begin() + 45, palette.end(), before.begin() + 45));
  std::vector<uint32_t> free = Entries(palette, 10, 5);
  // Two codes left, one box of two: widened components (20 -> 81, 30 -> 121).
  EXPECT_EQ(std::count(free.begin(), free.end(), 40u << 16 | 81 << 8 | 121), 1);
  EXPECT_EQ(std::count(free.begin(), free.end(), 121u << 16 | 81 << 8 | 40), 1);
}

TEST(Quantiser, CancelKeepsTheBoxesMadeSoFar) {
  auto h = Histogram({{{0, 0, 0}, 1}, {{63, 0, 0}, 1}, {{0, 63, 0}, 1}, {{0, 0, 63}, 1}});
  std::vector<uint8_t> palette(768, 0);
  static int calls;
  static std::vector<std::string> texts;
  calls = 0;
  texts.clear();
  auto cancelSecond = [](int32_t type, const char* text) {
    texts.push_back(std::to_string(type) + text);
    return ++calls >= 2;
  };
  EXPECT_EQ(QuantizeColors(cancelSecond, 0, 0, 10, 0, h.data(), palette.data()), 2);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "1Reducing the number of colors (1%)...");
  EXPECT_EQ(texts[1], "0Reducing the number of colors (11%)...");
}

TEST(Quantiser, SplitColorBoxPartitionsLowPartFirst) {
  std::vector<uint64_t> h(kColorCodes, 0);
  std::vector<uint32_t> codes = {ColorCode(50, 50, 50), ColorCode(1, 1, 1), ColorCode(52, 50, 50),
                                 ColorCode(0, 2, 1)};
  for (uint32_t c : codes) h[c] = 3;
  uint32_t lowCount = 0;
  SplitRecord rec;
  SplitColorBox(codes.data(), uint32_t(codes.size()), h.data(), &lowCount, &rec);
  ASSERT_EQ(lowCount, 2u);
  std::set<uint32_t> low(codes.begin(), codes.begin() + 2);
  EXPECT_EQ(low, (std::set<uint32_t>{ColorCode(1, 1, 1), ColorCode(0, 2, 1)}));
  // Means: low (0.5, 1.5, 1) x 4 = (2, 6, 4); high (51, 50, 50) x 4.
  EXPECT_EQ(rec.lowColour, 2u << 16 | 6 << 8 | 4);
  EXPECT_EQ(rec.highColour, 204u << 16 | 200 << 8 | 200);
}

}  // namespace
