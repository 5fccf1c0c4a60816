// Damaged files: mutated and truncated movies, broken palette records,
// chunk lengths and tree blocks, streams that run out or hold garbage. A
// damaged file either fails to open or plays without touching memory
// outside the frame's place in the target (run these under the sanitizers).
#include <dirent.h>
#include <gtest/gtest.h>

#include <cstring>

#include "support/movie_util.h"
#include "readerror.h"

using namespace fvotest;

namespace {

// True when every target byte outside the frame's rectangle still holds the canary.
bool OutsideUntouched(const Target& t, uint32_t width, uint32_t shownHeight) {
  for (uint32_t r = 0; r < t.height; ++r)
    for (uint32_t x = 0; x < uint32_t(t.pitch); ++x) {
      bool inside = r >= t.top && r < t.top + shownHeight && x >= t.left && x < t.left + width;
      size_t row = t.bottomUp ? t.height - 1 - r : r;
      if (!inside && t.mem[row * t.pitch + x] != Target::kCanary) return false;
    }
  return true;
}

// Opens and, when that succeeds, plays every frame twice over with
// rectangles and a few jumps. Returns whether the open succeeded.
bool PlayWhatOpens(const Bytes& bytes, uint32_t flags, int32_t extra, bool bottomUp = false) {
  MoviePtr m = OpenBytes(bytes, flags, extra);
  if (!m) return false;
  const uint32_t w = m->FrameWidth, h = m->FrameHeight, frames = m->FrameCount;
  if (uint64_t(w) * h > (1u << 21)) return true;  // too large to bother with a target
  Target t = Target::For(w, h, 4, 2, 8, bottomUp);
  EXPECT_TRUE(t.Attach(m.get()));
  const uint32_t steps = std::min<uint32_t>(2 * frames + 3, 40);
  for (uint32_t k = 0; k < steps; ++k) {
    FlivoDoFrame(m.get());
    for (int g = 0; g < 10000 && FlivoToBufferRect(m.get(), k % 2); ++g) {
      EXPECT_LE(m->LastRectX + m->LastRectW, t.left + w);
      EXPECT_LE(m->LastRectY + m->LastRectH, t.top + h);
    }
    if (k % 5 == 4) FlivoGoto(m.get(), k % (frames + 2));
    FlivoNextFrame(m.get());
  }
  EXPECT_TRUE(OutsideUntouched(t, w, h)) << "bytes outside the frame were written";
  return true;
}

// A small movie with every piece: palettes, a sound track, a ring frame,
// escape leaves.
SampleMovie SmallCompleteMovie(uint64_t seed, uint32_t w = 16, uint32_t h = 8) {
  SampleMovie s = MakeSample(w, h, 3, true, seed, 50);
  s.plan.trackFormat[1] = 0x40000000u | 8000;
  for (size_t f = 0; f < s.plan.frames.size(); ++f) s.plan.frames[f].chunks.push_back({1, Bytes(5 + f, 0x80)});
  s.plan.trackChunkMax[1] = 8;
  s.written = WriteMovie(s.plan);
  return s;
}

}  // namespace

TEST(Damaged, EveryByteMutated) {
  SampleMovie s = SmallCompleteMovie(71);
  const Bytes& good = s.written.bytes;
  ASSERT_TRUE(PlayWhatOpens(good, 0, 0));
  size_t opened = 0;
  for (size_t pos = 0; pos < good.size(); ++pos) {
    for (uint8_t x : {uint8_t(0xFF), uint8_t(0x01), uint8_t(0x80), uint8_t(0x10)}) {
      Bytes b = good;
      b[pos] ^= x;
      SCOPED_TRACE(testing::Message() << "byte " << pos << " xor " << int(x));
      opened += PlayWhatOpens(b, pos % 2 ? FlivoOpenPreload : 0, 0, pos % 3 == 0);
      if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
  }
  EXPECT_GT(opened, good.size());  // most mutations leave an openable file
}

TEST(Damaged, RandomMutationsOfALargerMovie) {
  SampleMovie s = MakeSample(96, 48, 5, true, 72, 40);
  Rng rng(73);
  for (int i = 0; i < 600; ++i) {
    Bytes b = s.written.bytes;
    uint32_t n = 1 + rng.Below(8);
    for (uint32_t k = 0; k < n; ++k) {
      // Mostly in the frames and the tree block, sometimes the header.
      size_t pos = rng.Below(10) == 0 ? rng.Below(104) : 104 + rng.Below(uint32_t(b.size() - 104));
      b[pos] = uint8_t(rng.Next());
    }
    SCOPED_TRACE(testing::Message() << "iteration " << i);
    PlayWhatOpens(b, i % 2 ? FlivoOpenPreload : 0, i % 3 ? 0 : -1, i % 4 == 1);
    if (HasFailure()) return;
  }
}

TEST(Damaged, GarbageVideoStreams) {
  // Valid trees, random stream bytes of every length up to beyond the frame.
  SampleMovie s = MakeSample(64, 32, 2, false, 74);
  Rng rng(75);
  for (int i = 0; i < 300; ++i) {
    MoviePlan plan = s.plan;
    for (auto& f : plan.frames) {
      Bytes raw(rng.Below(600));
      for (auto& v : raw) v = uint8_t(rng.Next());
      f.rawVideo = raw;
    }
    WrittenMovie w = WriteMovie(plan);
    SCOPED_TRACE(testing::Message() << "iteration " << i);
    EXPECT_TRUE(PlayWhatOpens(w.bytes, i % 2 ? FlivoOpenPreload : 0, 0, i % 3 == 0));
    if (HasFailure()) return;
  }
}

// A picture stream that runs out is a read error of its frame: the movie
// stops there (nothing more decodes), and flivo::ReadErrorFrame names the frame.
TEST(Damaged, StreamsThatRunOutAreReadErrors) {
  SampleMovie s = MakeSample(64, 32, 3, false, 76);
  for (size_t keep : {0u, 1u, 3u, 4u, 9u, 50u}) {
    MoviePlan plan = s.plan;
    Bytes full = EncodeVideo(plan.trees, plan.frames[1].video, nullptr);
    ASSERT_GT(full.size(), keep + 8);  // past the padding and the decoder's slack
    plan.frames[1].rawVideo = Bytes(full.begin(), full.begin() + keep);
    WrittenMovie w = WriteMovie(plan);
    EXPECT_TRUE(PlayWhatOpens(w.bytes, 0, 0)) << keep;
    MoviePtr m = OpenBytes(w.bytes);
    Target t = Target::For(64, 32);
    ASSERT_TRUE(t.Attach(m.get()));
    FlivoDoFrame(m.get());
    EXPECT_EQ(flivo::ReadErrorFrame(m.get()), 0u) << keep;
    FlivoNextFrame(m.get());
    FlivoDoFrame(m.get());
    EXPECT_EQ(flivo::ReadErrorFrame(m.get()), 2u) << keep;
    const Image shown = ReadBack(t, 64, 32, YMode::Normal);
    FlivoNextFrame(m.get());
    FlivoDoFrame(m.get());  // nothing decodes after the error
    EXPECT_EQ(FirstDifference(shown, ReadBack(t, 64, 32, YMode::Normal)), "") << keep;
    EXPECT_EQ(flivo::ReadErrorFrame(m.get()), 2u) << keep;
  }
}

struct PaletteDamage {
  const char* name;
  std::vector<PaletteItem> items;
  uint32_t goodEntries;  // entries the record still sets as its items say
};
void PrintTo(const PaletteDamage& c, std::ostream* os) { *os << c.name; }

class DamagedPalettes : public testing::TestWithParam<PaletteDamage> {};

TEST_P(DamagedPalettes, StopAt256Entries) {
  const PaletteDamage& c = GetParam();
  SampleMovie s = MakeSample(16, 8, 3, false, 77);
  s.plan.frames[1].palette = c.items;
  s.written = WriteMovie(s.plan);
  ASSERT_TRUE(PlayWhatOpens(s.written.bytes, 0, 0));
  MoviePtr m = OpenBytes(s.written.bytes);
  ASSERT_TRUE(m);
  Palette6 before = s.simple.palettes[0];
  FlivoNextFrame(m.get());
  Palette8 want = Widen(ApplyPalette(before, c.items));
  Palette8 got = MoviePalette(m.get());
  for (uint32_t i = 0; i < 3 * c.goodEntries; ++i) ASSERT_EQ(got[i], want[i]) << "entry " << i / 3;
  // The frame's video is still found and decoded.
  Target t = Target::For(16, 8);
  ASSERT_TRUE(t.Attach(m.get()));
  FlivoGoto(m.get(), 1);
  FlivoDoFrame(m.get());
  FlivoNextFrame(m.get());
  FlivoDoFrame(m.get());
  EXPECT_EQ(FirstDifference(s.simple.pictures[1], ReadBack(t, 16, 8, YMode::Normal)), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedPalettes,
    testing::Values(
        PaletteDamage{"keep_runs_past_255", {PaletteItem::Keep(128), PaletteItem::Keep(128), PaletteItem::Keep(128)}, 256},
        PaletteDamage{"new_entries_past_255",
                      {PaletteItem::Keep(128), PaletteItem::Keep(127), PaletteItem::New(1, 2, 3),
                       PaletteItem::New(4, 5, 6), PaletteItem::New(7, 8, 9)},
                      256},
        PaletteDamage{"copy_run_past_255", {PaletteItem::Keep(128), PaletteItem::Keep(120), PaletteItem::Copy(64, 0)}, 248},
        PaletteDamage{"copy_from_beyond_255", {PaletteItem::Copy(64, 250), PaletteItem::Keep(128), PaletteItem::Keep(128)}, 6},
        PaletteDamage{"record_ends_early", {PaletteItem::Keep(10), PaletteItem::New(63, 63, 63)}, 11}),
    [](const testing::TestParamInfo<PaletteDamage>& i) { return std::string(i.param.name); });

TEST(Damaged, PaletteAndChunkLengthsThatBreakTheFrame) {
  // Frame 1 begins with a palette record, then a chunk of track 1: lengths
  // that break the frame make it a read error, found without straying.
  SampleMovie s = SmallCompleteMovie(78);
  s.plan.frames[1].palette = std::vector<PaletteItem>{PaletteItem::Keep(128), PaletteItem::Keep(128)};
  s.plan.frames[2].video = EncodePicture(nullptr, s.simple.pictures[2]);
  s.plan.trees = TreesForFrames(s.plan.frames, true);
  s.written = WriteMovie(s.plan);
  const size_t frame1 = s.written.frame0Offset + s.written.frameSizes[0];
  struct Patch {
    const char* name;
    size_t offset;
    uint32_t value, bytes;
  } patches[] = {
      {"palette length 0", frame1, 0, 1},
      {"palette length past the frame", frame1, 255, 1},
      {"chunk length 0", frame1 + 4, 0, 4},
      {"chunk length 1", frame1 + 4, 1, 4},
      {"chunk length 3", frame1 + 4, 3, 4},
      {"chunk length past the frame", frame1 + 4, 4096, 4},
      {"chunk length huge", frame1 + 4, 0xFFFFFFFC, 4},
  };
  for (const Patch& p : patches) {
    Bytes b = s.written.bytes;
    uint32_t v = p.value;
    std::memcpy(&b[p.offset], &v, p.bytes);
    for (uint32_t flags : {0u, uint32_t(FlivoOpenPreload)}) {
      SCOPED_TRACE(testing::Message() << p.name << " flags " << flags);
      EXPECT_TRUE(PlayWhatOpens(b, flags, 0));
      MoviePtr m = OpenBytes(b, flags, 0);
      Target t = Target::For(16, 8);
      ASSERT_TRUE(t.Attach(m.get()));
      FlivoDoFrame(m.get());
      EXPECT_EQ(flivo::ReadErrorFrame(m.get()), 0u);
      FlivoNextFrame(m.get());  // the damaged frame: a read error, found safely
      EXPECT_EQ(flivo::ReadErrorFrame(m.get()), 2u);
      FlivoDoFrame(m.get());
      FlivoNextFrame(m.get());
      EXPECT_EQ(m->CurrentFrame, 2u);
      FlivoDoFrame(m.get());  // nothing decodes after it: frame 1's picture stays
      EXPECT_EQ(FirstDifference(s.simple.pictures[0], ReadBack(t, 16, 8, YMode::Normal)), "");
      EXPECT_EQ(flivo::ReadErrorFrame(m.get()), 2u);
    }
  }
}

// Tree blocks that break the rules: the open fails without reading past
// the block or writing past a tree's area.
TEST(Damaged, TreeBlocksThatBreakTheRules) {
  SampleMovie s = MakeSample(32, 16, 2, false, 79);
  auto refused = [&](MoviePlan plan, const char* what) {
    WrittenMovie w = WriteMovie(plan);
    EXPECT_FALSE(OpenBytes(w.bytes)) << what;
    EXPECT_FALSE(OpenBytes(w.bytes, FlivoOpenPreload)) << what;
  };
  for (int t = 0; t < 4; ++t) {
    MoviePlan plan = s.plan;
    plan.trees[t].omitLow = true;
    refused(plan, "present tree without its low sub-tree");
    plan = s.plan;
    plan.trees[t].omitHigh = true;
    refused(plan, "present tree without its high sub-tree");
  }
  MoviePlan ones = s.plan;
  ones.rawTreeBlock = Bytes(600, 0xFF);  // nodes all the way: no leaf, no closing bit
  refused(ones, "no closing bit");
  MoviePlan cut = s.plan;
  Bytes stream = TreeStream(s.plan.trees);
  cut.rawTreeBlock = Bytes(stream.begin(), stream.begin() + stream.size() / 2);
  refused(cut, "tree block cut in the middle");
  MoviePlan small = s.plan;
  small.treeTableSize = std::array<uint32_t, 4>{s.plan.trees[0].TableSize(), s.plan.trees[1].TableSize(),
                                                s.plan.trees[2].TableSize() - 16, s.plan.trees[3].TableSize()};
  // With all three escape leaves present the tree needs 2k - 1 words: 8 bytes
  // less than the writer's value still fits, 16 less does not.
  refused(small, "full tree too large for its area");
}

TEST(Damaged, TreesLeavingNoFreeNodeMarker) {
  // The mask and full trees together use every 16-bit value.
  std::vector<uint16_t> low, high;
  for (uint32_t v = 0; v < 32768; ++v) low.push_back(uint16_t(v)), high.push_back(uint16_t(v + 32768));
  MoviePlan plan;
  plan.width = 4, plan.height = 4;
  plan.trees[kMask] = VideoTree::FromValues(low);
  plan.trees[kFull] = VideoTree::FromValues(high);
  plan.trees[kType] = VideoTree::FromValues({0x0003});
  plan.frames.push_back(FramePlan{std::nullopt, {}, {{kType, 0x0003}}, std::nullopt});
  WrittenMovie w = WriteMovie(plan);
  EXPECT_FALSE(OpenBytes(w.bytes));
  // One value fewer leaves a marker, and the file plays.
  plan.trees[kFull] = VideoTree::FromValues(std::vector<uint16_t>(high.begin(), high.end() - 1));
  WrittenMovie ok = WriteMovie(plan);
  EXPECT_TRUE(PlayWhatOpens(ok.bytes, 0, -1));
}

TEST(Damaged, EscapesThatAreOrdinaryValuesOrRepeated) {
  // Rules a writer keeps but a file may break: decoding stays safe.
  SampleMovie s = MakeSample(32, 16, 3, true, 80);
  for (int t = 0; t < 4; ++t) {
    MoviePlan plan = s.plan;
    if (plan.trees[t].leaves.size() < 2) continue;
    uint16_t v = uint16_t(plan.trees[t].leaves[0].value);
    plan.trees[t].escapes = {v, v, uint16_t(plan.trees[t].leaves[1].value)};
    plan.rawTreeBlock = TreeStream(plan.trees);
    MoviePlan layout = s.plan;  // frames stay coded with the original trees
    layout.rawTreeBlock = plan.rawTreeBlock;
    WrittenMovie w = WriteMovie(layout);
    PlayWhatOpens(w.bytes, 0, 0);
    PlayWhatOpens(w.bytes, FlivoOpenPreload, 0);
  }
}

TEST(Damaged, OutsideFilesAreRefused) {
  // Flic files made by others (some of them damaged) are not Flivoer files.
  const std::string dir = std::string(FLIVO_TESTDATA_DIR) + "/flic";
  DIR* d = opendir(dir.c_str());
  if (!d) GTEST_SKIP() << "no outside test files at " << dir;
  int seen = 0;
  while (dirent* e = readdir(d)) {
    std::string name = dir + "/" + e->d_name;
    if (e->d_name[0] == '.' || e->d_type == DT_DIR) continue;
    ++seen;
    EXPECT_EQ(FlivoOpen(name.c_str(), 0, -1), nullptr) << name;
    EXPECT_EQ(FlivoOpen(name.c_str(), FlivoOpenPreload, -1), nullptr) << name;
  }
  closedir(d);
  EXPECT_GT(seen, 5);
}
