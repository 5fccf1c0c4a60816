// Decoding frames into buffers: every target placement, the run and block
// rules of the video stream, and the tree shapes a file may carry, all
// checked against the writer's reference pictures.
#include <gtest/gtest.h>

#include <cstring>

#include "support/movie_util.h"

using namespace fvotest;

namespace {

// Opens the movie, decodes `steps` frames in loop order into `t` and checks
// the whole target buffer (the frame area and every byte around it) after
// each frame.
void PlayIntoTarget(const MoviePlan& plan, const WrittenMovie& w, Target& t, YMode mode, uint32_t openFlags,
                    uint32_t steps) {
  MoviePtr m = OpenBytes(w.bytes, openFlags);
  ASSERT_TRUE(m);
  ASSERT_TRUE(t.Attach(m.get()));
  ReferencePlayer ref(plan, w);
  ref.SetPicture(Image(plan.width, plan.height, Target::kCanary));  // skipped blocks keep the buffer's bytes
  const uint32_t stored = uint32_t(plan.frames.size());
  const bool ring = stored > w.frameCount;
  Bytes expected = t.mem;
  for (uint32_t k = 0, f = 0; k < steps; ++k) {
    ASSERT_EQ(m->CurrentFrame, f);
    FlivoDoFrame(m.get());
    ref.Apply(f);
    expected = Render(t, expected, ref.picture(), mode);
    if (t.mem != expected) {
      Image got = ReadBack(t, plan.width, plan.height, mode);
      FAIL() << "frame " << f << ": " << FirstDifference(ref.picture(), got)
             << (FirstDifference(ref.picture(), got).empty() ? " (bytes outside the frame changed)" : "");
    }
    FlivoNextFrame(m.get());
    f = f + 1 < stored ? f + 1 : (ring ? 1 : 0);
  }
}

MoviePlan PlanWithVideo(uint32_t w, uint32_t h, std::vector<std::vector<Symbol>> frames) {
  MoviePlan plan;
  plan.width = w, plan.height = h;
  for (auto& v : frames) {
    FramePlan f;
    f.video = std::move(v);
    plan.frames.push_back(std::move(f));
  }
  plan.trees = TreesForFrames(plan.frames);
  return plan;
}

void ExpectDecodes(const MoviePlan& plan, uint32_t steps = 0) {
  WrittenMovie w = WriteMovie(plan);
  Target t = Target::For(plan.width, plan.height, 4, 3, 8);
  PlayIntoTarget(plan, w, t, YMode::Normal, 0, steps ? steps : uint32_t(plan.frames.size()));
}

std::vector<Block16> NoiseBlocks(size_t n, Rng& rng) {
  std::vector<Block16> v(n);
  for (auto& b : v)
    for (auto& p : b) p = uint8_t(rng.Next());
  return v;
}

}  // namespace

struct TargetCase {
  const char* name;
  uint32_t headerFlags, openFlags;
  YMode mode;
  uint32_t left, top, margin;
  bool bottomUp;
};

void PrintTo(const TargetCase& c, std::ostream* os) { *os << c.name; }

class Targets : public testing::TestWithParam<TargetCase> {};

TEST_P(Targets, FramesLandWhereTheTargetSays) {
  const TargetCase& c = GetParam();
  SampleMovie s = MakeSample(96, 40, 5, true, 21);
  s.plan.headerFlags = (s.plan.headerFlags & 1) | c.headerFlags;
  s.written = WriteMovie(s.plan);
  const uint32_t shown = c.mode == YMode::Normal ? 40 : 80;
  Target t = Target::For(96, shown, c.left, c.top, c.margin, c.bottomUp);
  PlayIntoTarget(s.plan, s.written, t, c.mode, c.openFlags, 12);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Targets,
    testing::Values(TargetCase{"plain", 0, 0, YMode::Normal, 0, 0, 0, false},
                    TargetCase{"offset_and_wide_pitch", 0, 0, YMode::Normal, 12, 5, 20, false},
                    TargetCase{"bottom_up", 0, 0, YMode::Normal, 8, 3, 4, true},
                    TargetCase{"interlaced_file", 2, 0, YMode::Interlace, 4, 2, 4, false},
                    TargetCase{"doubled_file", 4, 0, YMode::Double, 4, 1, 4, false},
                    TargetCase{"interlace_flag", 0, FlivoOpenInterlace, YMode::Interlace, 0, 0, 0, false},
                    TargetCase{"double_flag", 0, FlivoOpenDouble, YMode::Double, 0, 0, 0, false},
                    TargetCase{"no_scale_flag", 4, FlivoOpenNoScale, YMode::Normal, 4, 4, 4, false},
                    TargetCase{"both_header_bits", 6, 0, YMode::Normal, 0, 1, 0, false},
                    TargetCase{"interlaced_bottom_up", 2, 0, YMode::Interlace, 4, 3, 4, true},
                    TargetCase{"doubled_bottom_up", 4, 0, YMode::Double, 0, 2, 8, true}),
    [](const testing::TestParamInfo<TargetCase>& i) { return std::string(i.param.name); });

TEST(Decode, BottomUpTargetPlacesLineZeroAtTheBottom) {
  // FlivoToBuffer(movie, 10, 20, 640, 480, memory, 1): frame line 0 lands
  // 459 lines down from memory, at column 10.
  MoviePlan plan = PlanWithVideo(16, 8, {VideoBuilder().Solid(4, 7).Solid(4, 9).Symbols()});
  WrittenMovie w = WriteMovie(plan);
  MoviePtr m = OpenBytes(w.bytes);
  ASSERT_TRUE(m);
  Bytes mem(640 * 480, 0);
  ASSERT_TRUE(FlivoToBuffer(m.get(), 10, 20, 640, 480, mem.data(), 1));
  FlivoDoFrame(m.get());
  EXPECT_EQ(mem[459 * 640 + 10], 7);
  EXPECT_EQ(mem[459 * 640 + 9], 0);
  EXPECT_EQ(mem[(459 - 3) * 640 + 25], 7);
  EXPECT_EQ(mem[(459 - 4) * 640 + 10], 9);
  EXPECT_EQ(mem[(459 - 7) * 640 + 25], 9);
  EXPECT_EQ(mem[(459 - 8) * 640 + 10], 0);
  EXPECT_EQ(mem[460 * 640 + 10], 0);
}

TEST(Decode, RemovedTargetDecodesNothing) {
  SampleMovie s = MakeSample(32, 16, 3, false, 22);
  MoviePtr m = OpenBytes(s.written.bytes);
  Target t = Target::For(32, 16);
  ASSERT_TRUE(t.Attach(m.get()));
  FlivoDoFrame(m.get());
  Bytes after0 = t.mem;
  FlivoToBuffer(m.get(), 0, 0, 0, 0, nullptr, 0);
  FlivoNextFrame(m.get());
  FlivoDoFrame(m.get());
  EXPECT_EQ(t.mem, after0);
  EXPECT_EQ(FlivoToBufferRect(m.get(), 0), 0u);
}

TEST(Decode, SolidRunOf2048ContinuesWithTheNextTypeValue) {
  // 320x200 = 4000 blocks: 2048 solid, then the other 1952 from further runs.
  VideoBuilder vb;
  vb.TypeValue(kSolid, 63, 5).Solid(1952, 6);
  ExpectDecodes(PlanWithVideo(320, 200, {vb.Symbols()}));
}

TEST(Decode, SkipRunAcrossABlockRowEnd) {
  Rng rng(23);
  std::vector<Block16> row = NoiseBlocks(8, rng);
  VideoBuilder key, next;
  key.Full(row).Full(row).Full(row);  // three block rows of 8 blocks
  next.Solid(5, 1).Skip(6).Solid(5, 2).Skip(8);  // blocks 5..10 span rows 0 and 1
  ExpectDecodes(PlanWithVideo(32, 12, {key.Symbols(), next.Symbols()}), 4);
}

TEST(Decode, RunsLongerThanTheFrameStopAtItsEnd) {
  // Each last run claims more blocks than are left; nothing past the frame
  // is written (the target's canary bytes are checked) and the run's block
  // values beyond the frame are not in the stream.
  std::vector<std::vector<Symbol>> frames;
  frames.push_back(VideoBuilder().Solid(10, 3).TypeValue(kSolid, 63, 4).Symbols());
  frames.push_back(VideoBuilder().Skip(3).TypeValue(kSkip, 62).Symbols());
  {
    VideoBuilder vb;
    vb.Solid(14, 8).TypeValue(kTwoColour, 4);  // 5 blocks claimed, 2 left
    vb.Raw({kColour, 0x0102}).Raw({kMask, 0x1234}).Raw({kColour, 0x0304}).Raw({kMask, 0xF00F});
    frames.push_back(vb.Symbols());
  }
  {
    Rng rng(24);
    VideoBuilder vb;
    vb.Skip(15).TypeValue(kFullBlock, 59);  // 128 claimed, 1 left
    auto b = NoiseBlocks(1, rng)[0];
    for (int row = 0; row < 4; ++row) {
      auto [a, c] = FullRowValues(&b[row * 4]);
      vb.Raw({kFull, a}).Raw({kFull, c});
    }
    frames.push_back(vb.Symbols());
  }
  ExpectDecodes(PlanWithVideo(16, 16, frames), 8);
}

TEST(Decode, EveryRunLengthIndex) {
  // One frame per run index: the run, then solid blocks to the frame's end.
  std::vector<std::vector<Symbol>> frames;
  const uint32_t blocks = 2100;  // 280 x 120
  for (unsigned idx = 0; idx < 64; ++idx) {
    VideoBuilder vb;
    vb.TypeValue(kSolid, idx, uint8_t(idx));
    uint32_t left = blocks - RunLength(idx);
    if (left) vb.Solid(left, uint8_t(200 + idx % 8));
    frames.push_back(vb.Symbols());
  }
  ExpectDecodes(PlanWithVideo(280, 120, frames));
}

TEST(Decode, TwoColourAndFullBlockPixels) {
  // Hand-computed pixels: mask 0x00FF with colours (low 7, high 9) gives rows
  // 0-1 of 9 and rows 2-3 of 7; full values 0x0201, 0x0403 give 3 4 1 2.
  VideoBuilder vb;
  vb.TwoColours({{7, 9, 0x00FF}, {7, 9, 0x2121}});
  vb.TypeValue(kFullBlock, 0);
  const uint16_t full[8] = {0x0201, 0x0403, 0x0605, 0x0807, 0x0A09, 0x0C0B, 0x0E0D, 0x100F};
  for (uint16_t v : full) vb.Raw({kFull, v});
  vb.Solid(1, 0x33);
  MoviePlan plan = PlanWithVideo(16, 4, {vb.Symbols()});
  WrittenMovie w = WriteMovie(plan);
  MoviePtr m = OpenBytes(w.bytes);
  ASSERT_TRUE(m);
  Target t = Target::For(16, 4);
  ASSERT_TRUE(t.Attach(m.get()));
  FlivoDoFrame(m.get());
  const uint8_t expected[4][16] = {
      {9, 9, 9, 9, 9, 7, 7, 7, 3, 4, 1, 2, 0x33, 0x33, 0x33, 0x33},
      {9, 9, 9, 9, 7, 9, 7, 7, 7, 8, 5, 6, 0x33, 0x33, 0x33, 0x33},
      {7, 7, 7, 7, 9, 7, 7, 7, 11, 12, 9, 10, 0x33, 0x33, 0x33, 0x33},
      {7, 7, 7, 7, 7, 9, 7, 7, 15, 16, 13, 14, 0x33, 0x33, 0x33, 0x33}};
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 16; ++x) EXPECT_EQ(t.mem[y * t.pitch + x], expected[y][x]) << x << "," << y;
}

// ---------------------------------------------------------------- tree shapes

namespace {

// A comb-shaped code: value i gets i ones and a zero, the last value all ones.
std::vector<Code> Comb(const std::vector<uint16_t>& values) {
  std::vector<Code> codes;
  for (size_t i = 0; i < values.size(); ++i)
    codes.push_back({values[i], std::string(i, '1') + (i + 1 < values.size() ? "0" : "")});
  return codes;
}

// Unused escape values for a tree over `values`.
std::array<uint16_t, 3> EscapesBeside(const std::vector<uint16_t>& values) {
  std::array<uint16_t, 3> e{};
  int n = 0;
  for (uint32_t v = 0xFFFF; n < 3; --v)
    if (std::find(values.begin(), values.end(), v) == values.end()) e[n++] = uint16_t(v);
  return e;
}

}  // namespace

TEST(Trees, AbsentFullTree) {
  Rng rng(30);
  std::vector<std::vector<Symbol>> frames;
  Image a = MixedPicture(32, 16, rng);
  for (auto& p : a.px) p = uint8_t(p & 0x80 ? 4 : 9);  // two colours: no full blocks
  frames.push_back(EncodePicture(nullptr, a));
  MoviePlan plan = PlanWithVideo(32, 16, frames);
  ASSERT_FALSE(plan.trees[kFull].present);
  ExpectDecodes(plan, 3);
}

TEST(Trees, OneValueTreesCostNoBits) {
  // The mask, colour and type trees hold one value each: the whole frame
  // is coded in zero bits.
  VideoBuilder vb;
  for (int i = 0; i < 64; ++i) vb.TypeValue(kTwoColour, 0).Raw({kColour, 0x0506}).Raw({kMask, 0xA5C3});
  MoviePlan plan = PlanWithVideo(32, 32, {vb.Symbols()});
  for (int t : {kMask, kColour, kType}) ASSERT_EQ(plan.trees[t].leaves.size(), 1u);
  size_t bits = 1;
  EncodeVideo(plan.trees, vb.Symbols(), nullptr, &bits);
  EXPECT_EQ(bits, 0u);
  ExpectDecodes(plan, 2);
  // Full blocks of one repeated pixel pair.
  VideoBuilder full;
  for (int i = 0; i < 16; ++i) {
    full.TypeValue(kFullBlock, 0);
    for (int k = 0; k < 8; ++k) full.Raw({kFull, 0x2B2A});
  }
  ExpectDecodes(PlanWithVideo(16, 16, {full.Symbols()}), 2);
}

TEST(Trees, CodesLongerThanTheLookupWidth) {
  // Comb trees give codes of up to 16 (type), 17 (mask), 19 (colour) and 20
  // (full) bits, past lookup widths of 8, 11, 10 and 12 bits.
  std::vector<uint16_t> types{0x0000, 0x0001, 0x0002, 0x0004, 0x0005, 0x000A};
  for (unsigned i = 0; types.size() < 17; ++i) types.push_back(uint16_t(3 | (i % 3) << 2 | (i * 15) << 8));
  std::vector<uint16_t> colours, masks, fulls;
  for (unsigned i = 0; i < 20; ++i) colours.push_back(uint16_t(0x0100 * i + 3 * i + 1));
  for (unsigned i = 0; i < 18; ++i) masks.push_back(uint16_t(0x1111 * i + 7));
  for (unsigned i = 0; i < 21; ++i) fulls.push_back(uint16_t(0x0101 * i + 0x8040));
  MoviePlan plan;
  plan.width = 32, plan.height = 32;  // 64 blocks
  plan.trees[kType] = VideoTree::Explicit(Comb(types), EscapesBeside(types));
  plan.trees[kColour] = VideoTree::Explicit(Comb(colours), EscapesBeside(colours));
  plan.trees[kMask] = VideoTree::Explicit(Comb(masks), EscapesBeside(masks));
  plan.trees[kFull] = VideoTree::Explicit(Comb(fulls), EscapesBeside(fulls));
  Rng rng(31);
  for (int frame = 0; frame < 4; ++frame) {
    VideoBuilder vb;
    // The longest code of every tree first, then random runs that fit.
    vb.Raw({kType, types.back()});
    vb.Raw({kType, 0x0000}).Raw({kColour, colours.back()}).Raw({kMask, masks.back()});
    vb.Raw({kType, 0x0001});
    for (int k = 0; k < 8; ++k) vb.Raw({kFull, fulls[fulls.size() - 1 - k % 3]});
    uint32_t left = 64 - 3;
    while (left) {
      uint16_t type = types[rng.Below(uint32_t(types.size()))];
      uint32_t n = RunLength((type >> 2) & 63);
      if (n > left) continue;
      vb.Raw({kType, type});
      for (uint32_t k = 0; k < n && (type & 3) == 0; ++k)
        vb.Raw({kColour, colours[rng.Below(20)]}).Raw({kMask, masks[rng.Below(18)]});
      for (uint32_t k = 0; k < 8 * n && (type & 3) == 1; ++k) vb.Raw({kFull, fulls[rng.Below(21)]});
      left -= n;
    }
    plan.frames.push_back(FramePlan{std::nullopt, {}, vb.Symbols(), std::nullopt});
  }
  ExpectDecodes(plan, 6);
}

namespace {
// A tree over the values and its escapes, each value with an ordinary leaf
// and escape leaves used only where a symbol forces them.
VideoTree TreeOf(std::vector<uint16_t> values, std::array<uint16_t, 3> escapes, bool escapeLeaves = true) {
  std::vector<std::pair<uint32_t, uint64_t>> w;
  for (uint16_t v : values) w.push_back({v, 2});
  if (escapeLeaves)
    for (uint16_t e : escapes) w.push_back({e, 1});
  VideoTree t = VideoTree::Explicit(HuffmanCodes(w), escapes);
  t.preferShortest = false;
  return t;
}
}  // namespace

TEST(Trees, EscapesYieldTheRecentValues) {
  MoviePlan plan;
  plan.width = 32, plan.height = 8;  // 16 blocks
  const uint16_t solid16 = 0x4400 | 15 << 2 | 3, solid6 = 0x4400 | 5 << 2 | 3;
  plan.trees[kType] = TreeOf({0x0000, 0x0001, 0x0503, 0x0703, solid16, solid6}, {0xFF00, 0xFF01, 0xFF02});
  plan.trees[kColour] = TreeOf({0x0102, 0x0304}, {0xF0F0, 0xF0F1, 0xF0F2});
  plan.trees[kMask] = TreeOf({0x1234, 0xFFFF}, {0xEEEE, 0xDDDD, 0xCCCC});
  plan.trees[kFull] = TreeOf({0x0A0B, 0x0C0D}, {0x9000, 0x9001, 0x9002});
  auto esc = [](uint8_t tree, int8_t k) { return Symbol{tree, 0, k}; };
  VideoBuilder vb;
  vb.Raw(esc(kType, 0)).Raw(esc(kColour, 2)).Raw({kMask, 0x1234});  // slots start at 0: two-colour 1, colour 0
  vb.Raw({kType, 0x0503}).Raw({kType, 0x0703}).Raw(esc(kType, 1));  // type slots 0703 0503 0 -> 0503
  vb.Raw({kType, 0x0000}).Raw({kColour, 0x0102}).Raw(esc(kMask, 0));
  vb.Raw({kType, 0x0000}).Raw({kColour, 0x0304}).Raw({kMask, 0xFFFF});
  vb.Raw(esc(kType, 0)).Raw(esc(kColour, 1)).Raw(esc(kMask, 1));  // 0x0102 and 0x1234
  vb.Raw({kType, 0x0001});
  vb.Raw({kFull, 0x0A0B}).Raw({kFull, 0x0C0D}).Raw(esc(kFull, 1)).Raw(esc(kFull, 0));
  vb.Raw(esc(kFull, 2)).Raw(esc(kFull, 2)).Raw({kFull, 0x0C0D}).Raw(esc(kFull, 1));
  vb.Raw(esc(kType, 2));                                            // 0x0503 again
  vb.Raw(esc(kType, 2)).Raw(esc(kColour, 2)).Raw(esc(kMask, 2));    // 0x0000
  vb.Raw({kType, solid6});
  plan.frames.push_back(FramePlan{std::nullopt, {}, VideoBuilder().Raw({kType, solid16}).Symbols(), std::nullopt});
  plan.frames.push_back(FramePlan{std::nullopt, {}, vb.Symbols(), std::nullopt});
  WrittenMovie w = WriteMovie(plan);
  // The values the escapes stand for, worked out by hand.
  std::vector<uint16_t> got;
  for (auto& r : w.values[1]) got.push_back(r.value);
  const std::vector<uint16_t> expected{0x0000, 0x0000, 0x1234, 0x0503, 0x0703, 0x0503, 0x0000, 0x0102,
                                       0x1234, 0x0000, 0x0304, 0xFFFF, 0x0000, 0x0102, 0x1234, 0x0001,
                                       0x0A0B, 0x0C0D, 0x0A0B, 0x0A0B, 0x0A0B, 0x0A0B, 0x0C0D, 0x0A0B,
                                       0x0503, 0x0000, 0x0102, 0x1234, solid6};
  EXPECT_EQ(got, expected);
  ExpectDecodes(plan, 4);
}

TEST(Trees, EscapesWithoutLeavesAndValueZero) {
  // Trees whose escapes have no leaves, and a value 0 that is an ordinary
  // leaf: nothing may mistake it for a slot.
  MoviePlan plan;
  plan.width = 16, plan.height = 8;
  plan.trees[kType] = TreeOf({0x0000, 0x0003, 0x1003, 0x0002}, {0x1111, 0x2222, 0x3333}, false);
  plan.trees[kColour] = TreeOf({0x0000, 0x0100}, {0x1111, 0x2222, 0x3333}, false);
  plan.trees[kMask] = TreeOf({0x0000, 0xFFFF, 0x00F0}, {0x1111, 0x2222, 0x3333}, false);
  VideoBuilder vb;
  vb.Raw({kType, 0x0000}).Raw({kColour, 0x0100}).Raw({kMask, 0x00F0});
  vb.Raw({kType, 0x0000}).Raw({kColour, 0x0000}).Raw({kMask, 0x0000});
  vb.Raw({kType, 0x0003}).Raw({kType, 0x1003}).Raw({kType, 0x0002});
  vb.Raw({kType, 0x0000}).Raw({kColour, 0x0100}).Raw({kMask, 0xFFFF});
  vb.Raw({kType, 0x0003}).Raw({kType, 0x0003});
  plan.frames.push_back(FramePlan{std::nullopt, {}, vb.Symbols(), std::nullopt});
  ExpectDecodes(plan, 3);
}

TEST(Trees, GeneratedMoviesWithEscapeLeaves) {
  // Random sizes and contents with Huffman trees that carry escape leaves,
  // the writer choosing an escape whenever it is shorter.
  Rng rng(32);
  for (int i = 0; i < 30; ++i) {
    uint32_t w = 4 * (1 + rng.Below(40)), h = 4 * (1 + rng.Below(20));
    SampleMovie s = MakeSample(w, h, 2 + rng.Below(4), rng.Below(2) == 1, 100 + i, 10 + rng.Below(60));
    SCOPED_TRACE(testing::Message() << "movie " << i << ": " << w << "x" << h);
    Target t = Target::For(w, h, rng.Below(8), rng.Below(3), rng.Below(5));
    PlayIntoTarget(s.plan, s.written, t, YMode::Normal, 0, 9);
  }
}

TEST(Decode, NewTargetMidPlay) {
  // A second FlivoToBuffer replaces the place, pitch and orientation; the
  // following frames land only there.
  SampleMovie s = MakeSample(64, 24, 4, true, 25);
  MoviePtr m = OpenBytes(s.written.bytes);
  Target a = Target::For(64, 24, 8, 4, 8);
  ASSERT_TRUE(a.Attach(m.get()));
  ReferencePlayer ref(s.plan, s.written);
  FlivoDoFrame(m.get());
  ref.Apply(0);
  FlivoNextFrame(m.get());
  Target b = Target::For(64, 24, 0, 1, 20, true);
  // The new buffer starts from the picture the movie has shown so far.
  b.mem = Render(b, b.mem, ref.picture(), YMode::Normal);
  ASSERT_TRUE(b.Attach(m.get()));
  const Bytes aBefore = a.mem;
  for (uint32_t f = 1; f < 4; ++f) {
    FlivoDoFrame(m.get());
    ref.Apply(f);
    EXPECT_EQ(b.mem, Render(b, b.mem, ref.picture(), YMode::Normal)) << f;
    FlivoNextFrame(m.get());
  }
  EXPECT_EQ(a.mem, aBefore);
}

TEST(Trees, EscapeLeavesResolvingToTheResetValueZero) {
  // No tree has an ordinary leaf 0, yet escapes yield the reset value 0 at
  // the start of the frame: the escape leaves must count as value 0 when the
  // node marker is chosen, or a slot holding 0 would look like a node.
  MoviePlan plan;
  plan.width = 16, plan.height = 4;
  plan.trees[kType] = TreeOf({0x0003, 0x0503}, {0x0100, 0x0200, 0x0300});
  plan.trees[kColour] = TreeOf({0x0102}, {0x0001, 0x0002, 0x0004});
  plan.trees[kMask] = TreeOf({0x1111}, {0x0005, 0x0006, 0x0007});
  auto esc = [](uint8_t tree, int8_t k) { return Symbol{tree, 0, k}; };
  VideoBuilder vb;
  vb.Raw(esc(kType, 0)).Raw(esc(kColour, 0)).Raw(esc(kMask, 1));  // two-colour block of colour 0
  vb.Raw({kType, 0x0503});
  vb.Raw(esc(kType, 2)).Raw({kColour, 0x0102}).Raw(esc(kMask, 2));  // slot 2 still holds 0
  vb.Raw({kType, 0x0003});
  plan.frames.push_back(FramePlan{std::nullopt, {}, vb.Symbols(), std::nullopt});
  WrittenMovie w = WriteMovie(plan);
  Image im(16, 4, 0xEE);
  ApplyVideo(w.values[0], im);
  const uint8_t colours[4] = {0, 5, 2, 0};
  for (uint32_t x = 0; x < 16; ++x) ASSERT_EQ(im.at(x, 3), colours[x / 4]);
  ExpectDecodes(plan, 2);
}

TEST(Decode, TwoMoviesInterleaved) {
  // Two open movies decoded turn about (one of them translated) keep
  // their own trees, slots, palettes and targets.
  SampleMovie a = MakeSample(48, 16, 4, true, 26), b = MakeSample(32, 24, 3, false, 27);
  MoviePtr ma = OpenBytes(a.written.bytes), mb = OpenBytes(b.written.bytes, FlivoOpenPreload);
  ASSERT_TRUE(ma && mb);
  Target ta = Target::For(48, 16), tb = Target::For(32, 24, 4, 4, 4);
  ASSERT_TRUE(ta.Attach(ma.get()) && tb.Attach(mb.get()));
  uint8_t table[256];
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(i ^ 0x5A);
  FlivoColorTrans(mb.get(), table);
  ReferencePlayer ra(a.plan, a.written), rb(b.plan, b.written);
  for (int k = 0; k < 9; ++k) {
    uint32_t fa = ma->CurrentFrame, fb = mb->CurrentFrame;
    FlivoDoFrame(ma.get());
    FlivoDoFrame(mb.get());
    ra.Apply(fa);
    rb.Apply(fb, table);
    ASSERT_EQ(FirstDifference(ra.picture(), ReadBack(ta, 48, 16, YMode::Normal)), "") << "a frame " << fa;
    ASSERT_EQ(FirstDifference(rb.picture(), ReadBack(tb, 32, 24, YMode::Normal)), "") << "b frame " << fb;
    ASSERT_EQ(MoviePalette(ma.get()), ra.palette());
    ASSERT_EQ(MoviePalette(mb.get()), rb.palette());
    FlivoNextFrame(ma.get());
    FlivoNextFrame(mb.get());
  }
}
