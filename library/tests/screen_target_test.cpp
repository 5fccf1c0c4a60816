// The frame decoder called directly: decoding into a bank-switched screen
// (simulated video memory seen through a 64 KB window, with a bank routine
// that swaps the window's contents), and long codes with the decoder's code
// tables whole, cut short or absent.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "decoder.h"
#include "support/fvo_writer.h"
#include "trees.h"

using namespace fvotest;

namespace {

constexpr uint32_t kWindow = 65536;

// Video memory of four banks; the window shows one of them.
struct BankedScreen {
  std::vector<uint8_t> vram = std::vector<uint8_t>(4 * kWindow, 0xEE);
  std::vector<uint8_t> window = std::vector<uint8_t>(kWindow, 0);
  int bank = 0;
  std::vector<int> switches;
  BankedScreen() { std::memcpy(window.data(), vram.data(), kWindow); }
  void Select(int b) {
    std::memcpy(vram.data() + size_t(bank) * kWindow, window.data(), kWindow);
    bank = b;
    std::memcpy(window.data(), vram.data() + size_t(bank) * kWindow, kWindow);
    switches.push_back(b);
  }
  void Flush() { std::memcpy(vram.data() + size_t(bank) * kWindow, window.data(), kWindow); }
};
BankedScreen* g_screen = nullptr;
void SelectBank(uint16_t b) { g_screen->Select(b); }

// Decoder tables for the trees a movie plan carries.
std::vector<uint8_t> TablesFor(const std::array<VideoTree, 4>& trees) {
  Bytes block = TreeStream(trees);
  std::vector<uint8_t> scratch(std::max<size_t>(8192, 4096 + block.size()), 0);
  std::memcpy(scratch.data() + 4096, block.data(), block.size());
  uint32_t sizes[4];
  uint32_t total = flivo::DecoderTableSize();
  for (int t = 0; t < 4; ++t) total += sizes[t] = trees[t].TableSize();
  std::vector<uint8_t> tables(total + 16);
  // The tables hold u32 words: keep them 16-byte aligned like the library does.
  EXPECT_TRUE(flivo::BuildTrees(scratch.data(), static_cast<uint32_t>(block.size()), tables.data(), sizes[0],
                                sizes[1], sizes[2], sizes[3]));
  return tables;
}

TEST(ScreenTarget, SegmentsSplitRowAndBankSwitchesLandOnTheScreen) {
  // A 64x12 frame at column 5500, line 8 of a screen with a 6000-byte pitch:
  // line 10 crosses the first 64 KB boundary 36 bytes in, so block row 0 is
  // decoded into a strip and copied with the bank switched mid-line.
  const uint32_t w = 64, h = 12, pitch = 6000, left = 5500, top = 8;
  Rng rng(3);
  Image picture = MixedPicture(w, h, rng);
  FramePlan frame;
  frame.video = EncodePicture(nullptr, picture);
  std::vector<FramePlan> frames{frame};
  auto trees = TreesForFrames(frames, true);
  std::vector<Resolved> resolved;
  Bytes video = EncodeVideo(trees, frame.video, &resolved);
  video.resize(video.size() + 4, 0);
  std::vector<uint8_t> tables = TablesFor(trees);

  BankedScreen screen;
  g_screen = &screen;
  std::vector<uint8_t> strip(w * 4);
  const uint32_t o = top * pitch + left;
  std::vector<flivo::ScreenRecord> records(4);
  records[0].bank = 0;  // a segment without block rows is passed over
  records[0].rowStep = pitch;
  records[0].blocksPerRow = w / 4;
  records[0].firstPixel = screen.window.data() + o;
  records[1].bank = flivo::kBankNoSwitch;
  records[1].rowStep = w;
  records[1].blocksPerRow = w / 4;
  records[1].blockRows = 1;
  records[1].firstPixel = strip.data();
  records[2].bank = flivo::kBankSplit;
  records[2].source = strip.data();
  records[2].destination = screen.window.data() + o;
  records[2].rowsBefore = 2;
  records[2].unitsBefore = 9;
  records[2].splitBank = 1;
  records[2].unitsAfter = 7;
  records[2].rowsAfter = 1;
  records[2].rowStep = pitch;
  records[2].blocksPerRow = w / 4;
  records[2].blockRows = 2;
  records[3].bank = flivo::kBankEnd;

  flivo::OutputDescriptor d;
  d.kind = flivo::TargetKind::Screen;
  d.bankRoutine = SelectBank;
  d.stripGap = static_cast<uint16_t>(pitch - w);
  d.records = records.data();
  d.recordCount = records.size();
  flivo::DecodeFrame(video.data(), video.size() - 4, tables.data(), &d);
  screen.Flush();

  EXPECT_EQ(screen.switches, (std::vector<int>{0, 1}));
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      ASSERT_EQ(screen.vram[size_t(top + y) * pitch + left + x], picture.at(x, y)) << x << "," << y;
  // Nothing beside the frame changed.
  EXPECT_EQ(screen.vram[size_t(top) * pitch + left - 1], 0xEE);
  EXPECT_EQ(screen.vram[size_t(top + h - 1) * pitch + left + w], 0xEE);
  EXPECT_EQ(screen.vram[size_t(top + h) * pitch + left], 0xEE);
}

TEST(CodeTables, LongCodesDecodeAlikeWithWholeShortOrNoTables) {
  // A full tree of 40 values with halving weights (codes up to 39 bits)
  // and frames of full blocks using all of them.
  const uint32_t w = 128, h = 64;
  std::vector<std::pair<uint32_t, uint64_t>> weights;
  std::vector<uint16_t> values;
  for (uint32_t i = 0; i < 40; ++i) {
    values.push_back(uint16_t(0x8040 + 0x0101 * i));
    weights.push_back({values.back(), uint64_t(1) << (40 - i)});
  }
  Rng rng(9);
  VideoBuilder vb;
  std::vector<Block16> blocks((w / 4) * (h / 4));
  for (auto& b : blocks)
    for (int k = 0; k < 16; k += 2) {
      const uint16_t v = values[rng.Below(uint32_t(values.size()))];
      b[k] = uint8_t(v), b[k + 1] = uint8_t(v >> 8);
    }
  vb.Full(blocks);
  FramePlan frame;
  frame.video = vb.Symbols();
  std::vector<FramePlan> frames{frame};
  auto trees = TreesForFrames(frames, true);
  trees[kFull] = VideoTree::Explicit(HuffmanCodes(weights), {0xFFFF, 0xFFFE, 0xFFFD});
  std::vector<Resolved> resolved;
  Bytes video = EncodeVideo(trees, frame.video, &resolved);
  video.resize(video.size() + 4, 0);
  Image picture(w, h);
  ApplyVideo(resolved, picture);
  std::vector<uint8_t> tables = TablesFor(trees);

  std::vector<uint32_t> whole, shortened;
  flivo::BuildCodeTables(tables.data(), &whole);
  const size_t firstLevels = (whole[3] >> 8) + (size_t(1) << (whole[3] & 0xFF));
  ASSERT_GT(whole.size(), firstLevels + 512) << "no long codes to follow";
  // Room for one table below the first levels: the walk goes on from there.
  flivo::BuildCodeTables(tables.data(), &shortened, firstLevels + 300);
  ASSERT_GT(shortened.size(), firstLevels);
  ASSERT_LE(shortened.size(), firstLevels + 300);
  const uint32_t* const choices[] = {nullptr, whole.data(), shortened.data()};
  for (const uint32_t* codes : choices) {
    Bytes pixels(w * h, 0xEE);
    std::vector<uint8_t> map(flivo::OutputDescriptorSize(w, h));
    flivo::OutputDescriptor d;
    d.firstPixel = pixels.data();
    d.blocksPerRow = w / 4;
    d.blockRows = h / 4;
    d.rowStep = w;
    d.changeMap = map.data();
    d.changeMapSize = static_cast<uint32_t>(map.size());
    flivo::DecodeFrame(video.data(), video.size() - 4, tables.data(), &d, codes);
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < w; ++x)
        ASSERT_EQ(pixels[y * w + x], picture.at(x, y)) << x << "," << y << (codes ? " with tables" : "");
  }
}

}  // namespace
