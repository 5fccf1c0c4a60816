// Block analysis: the distance table, the solid search against brute force,
// and the two-colour descriptor's rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "blockanalysis.h"

namespace {

std::unique_ptr<DistanceTable> TableOf(const std::vector<uint8_t>& palette) {
  auto t = std::make_unique<DistanceTable>();
  MakeDistanceTable(palette.data(), *t);
  return t;
}

std::vector<uint8_t> GreyPalette() {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 768; ++i) p[i] = uint8_t(i / 3);
  return p;
}

std::vector<uint8_t> RandomPalette(std::mt19937& rng, int distinct) {
  std::vector<uint8_t> p(768);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) p[3 * i + c] = uint8_t(rng() % distinct * (255 / (distinct - 1)));
  return p;
}

TEST(BlockAnalysis, DistanceTableFormula) {
  std::vector<uint8_t> p(768, 0);
  p[3] = 10, p[4] = 1, p[5] = 3;       // entry 1
  p[6] = 0, p[7] = 255, p[8] = 0;      // entry 2
  auto t = TableOf(p);
  EXPECT_EQ(t->distance[0 * 256 + 1], 100u + 6 / 5 + 9);
  EXPECT_EQ(t->distance[1 * 256 + 0], t->distance[0 * 256 + 1]);
  EXPECT_EQ(t->distance[2 * 256 + 0], 6u * 255 * 255 / 5);
  EXPECT_EQ(t->distance[2 * 256 + 2], 0u);
  EXPECT_EQ(t->brightness[1], 14u);
}

// Components within two levels of the edges between the search's colour
// cells (multiples of 32), where the mean of a block is between cells.
std::vector<uint8_t> EdgePalette(std::mt19937& rng) {
  std::vector<uint8_t> p(768);
  for (auto& v : p) v = uint8_t(std::clamp(int(rng() % 9) * 32 + int(rng() % 5) - 2, 0, 255));
  return p;
}

TEST(BlockAnalysis, BestSolidColourMatchesBruteForce) {
  std::mt19937 rng(1);
  for (int round = 0; round < 900; ++round) {
    // Few distinct component values make equal sums (ties) common; every
    // sixth round has a palette of any colours, every sixth one of colours
    // at the edges between cells.
    auto t = TableOf(round % 6 == 5   ? RandomPalette(rng, 256)
                     : round % 6 == 4 ? EdgePalette(rng)
                                      : RandomPalette(rng, 2 + round % 5));
    uint32_t n = 1 + rng() % 16;
    std::vector<uint8_t> colours(n);
    std::vector<uint32_t> counts(n);
    for (uint32_t i = 0; i < n; ++i) colours[i] = uint8_t(rng()), counts[i] = 1 + rng() % (round % 2 ? 4 : 16);
    // The same colours in two windows of one table: what the search keeps
    // for a window must not carry over to the next.
    for (int window = 0; window < 2; ++window) {
      t->windowStart = rng() % 200;
      t->windowCount = 1 + rng() % (256 - t->windowStart);
      uint64_t bestSum = UINT64_MAX;
      uint32_t bestIndex = 0;
      for (uint32_t p = t->windowStart; p < t->windowStart + t->windowCount; ++p) {
        uint64_t sum = 0;
        for (uint32_t i = 0; i < n; ++i) sum += uint64_t(counts[i]) * t->distance[colours[i] * 256 + p];
        if (sum < bestSum) bestSum = sum, bestIndex = p;
      }
      SolidChoice got = BestSolidColour(n, colours.data(), counts.data(), *t);
      ASSERT_TRUE(got.found);
      EXPECT_EQ(got.error, bestSum) << round;
      EXPECT_EQ(got.colour, bestIndex) << round;
    }
  }
}

TEST(BlockAnalysis, ExactWindowMatchEndsAtTheLowestSuchIndex) {
  std::vector<uint8_t> p = GreyPalette();
  p[3 * 200] = p[3 * 200 + 1] = p[3 * 200 + 2] = 50;  // entry 200 copies entry 50
  p[3 * 220] = p[3 * 220 + 1] = p[3 * 220 + 2] = 50;
  auto t = TableOf(p);
  t->windowStart = 100;
  t->windowCount = 156;
  uint8_t colours[] = {50, 220};
  uint32_t counts[] = {3, 1};
  SolidChoice got = BestSolidColour(2, colours, counts, *t);
  EXPECT_EQ(got.error, 0u);
  EXPECT_EQ(got.colour, 200);
}

TEST(BlockAnalysis, OneColourBlockLeavesTheDescriptor) {
  auto t = TableOf(GreyPalette());
  t->windowStart = 10;
  t->windowCount = 20;
  uint8_t block[16];
  std::fill_n(block, 16, 3);  // outside the window
  BlockResult r;
  r.twoColourDesc = 0x12345678;
  AnalyseBlock(block, *t, r);
  EXPECT_EQ(r.solidError, 0u);
  EXPECT_EQ(r.solidColour, 3);
  EXPECT_EQ(r.twoColourError, kUnusableError);
  EXPECT_EQ(r.twoColourDesc, 0x12345678u);
}

TEST(BlockAnalysis, TwoColourBlockUsesItsOwnColoursAndKeepsPixel15AtZero) {
  auto t = TableOf(GreyPalette());
  // First appearance: 40 then 90; pixel 15 is 40 (mask bit 15 = 0).
  uint8_t block[16] = {40, 90, 90, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40, 40};
  BlockResult r;
  AnalyseBlock(block, *t, r);
  EXPECT_EQ(r.twoColourError, 0u);
  EXPECT_EQ(r.twoColourDesc, 90u << 24 | 40u << 16 | 0x0006);
  // Pixel 15 has the second colour: the pair swaps and the mask inverts.
  block[15] = 90;
  AnalyseBlock(block, *t, r);
  EXPECT_EQ(r.twoColourDesc, 40u << 24 | 90u << 16 | (0xFFFF & ~0x8006u));
  // Solid of two grey levels 40 x13 and 90 x3 over the whole grey palette.
  uint8_t colours[] = {40, 90};
  uint32_t counts[] = {13, 3};
  EXPECT_EQ(r.solidError, BestSolidColour(2, colours, counts, *t).error);
}

TEST(BlockAnalysis, ThreeColoursSplitByTheFarthestPair) {
  auto t = TableOf(GreyPalette());
  // 0 x8, 255 x7, 254 x1: A = 0, B = 255; 254 joins 255, whose best solid
  // colour is 255 with the error of one step (1 + 6/5 + 1 = 3).
  uint8_t block[16] = {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 254};
  BlockResult r;
  AnalyseBlock(block, *t, r);
  EXPECT_EQ(r.twoColourError, 3u);
  // Pixel 15 is 254, nearer 255: 255 becomes the 0-bit colour.
  EXPECT_EQ(r.twoColourDesc, 0u << 24 | 255u << 16 | 0x00FF);
}

TEST(BlockAnalysis, DarkAndLightHalvesReplaceAWorseFarthestPairSplit) {
  auto t = TableOf(GreyPalette());
  // Grey distance of a step d is 2 d^2 + (6 d^2) / 5. Colours 0 x1, 130 x1,
  // 250 x13, 255 x1: the farthest pair 0 / 255 puts 130 with the bright
  // ones (X = {0}, Y = {130, 250, 255}): errors 0 + 43332 (best 242). The
  // mean brightness splits Dark = {0, 130} (best 65, error 27040) from
  // Light = {250, 255} (best 250, error 80): 27120 is smaller, so 65 / 250.
  uint8_t block[16] = {0, 130, 250, 250, 250, 250, 250, 250, 250, 250, 250, 250, 250, 250, 250, 255};
  BlockResult r;
  AnalyseBlock(block, *t, r);
  EXPECT_EQ(r.twoColourError, 27120u);
  // Pixel 15 takes 250, which becomes the 0-bit colour.
  EXPECT_EQ(r.twoColourDesc, 65u << 24 | 250u << 16 | 0x0003);
}

TEST(BlockAnalysis, DescriptorAgreesWithItsErrorOnRandomBlocks) {
  std::mt19937 rng(9);
  for (int round = 0; round < 200; ++round) {
    auto t = TableOf(RandomPalette(rng, 6));
    t->windowStart = rng() % 128;
    t->windowCount = 1 + rng() % 128;
    uint8_t block[16];
    for (auto& b : block) b = uint8_t(rng() % (3 + round % 8));
    BlockResult r;
    AnalyseBlock(block, *t, r);
    if (r.twoColourError == kUnusableError) continue;
    const uint8_t one = uint8_t(r.twoColourDesc >> 24), zero = uint8_t(r.twoColourDesc >> 16);
    EXPECT_EQ(r.twoColourDesc & 0x8000, 0u);
    uint32_t error = 0;
    for (int k = 0; k < 16; ++k) {
      uint32_t d1 = t->distance[block[k] * 256 + one], d0 = t->distance[block[k] * 256 + zero];
      bool bit = (r.twoColourDesc >> k) & 1;
      EXPECT_LE(bit ? d1 : d0, bit ? d0 : d1);
      error += std::min(d0, d1);
    }
    EXPECT_EQ(r.twoColourError, error);
  }
}

TEST(BlockAnalysis, ExpandTwoColourRow) {
  uint8_t px[4];
  ExpandTwoColourRow(7u << 24 | 9u << 16 | 0x0001, 0, px);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{7, 9, 9, 9}));
  ExpandTwoColourRow(7u << 24 | 9u << 16 | 0x0A00, 2, px);
  EXPECT_EQ(std::vector<uint8_t>(px, px + 4), (std::vector<uint8_t>{9, 7, 9, 7}));
}

}  // namespace
