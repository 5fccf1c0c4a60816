// Changed rectangles after a frame: the strips of the change map merged by
// blit mode, in the coordinates of the target.
#include <gtest/gtest.h>

#include "support/movie_util.h"

using namespace fvotest;

namespace {

struct Rect {
  uint32_t x, y, w, h;
  bool operator==(const Rect&) const = default;
};
void PrintTo(const Rect& r, std::ostream* os) { *os << "(" << r.x << "," << r.y << "," << r.w << "," << r.h << ")"; }

std::vector<Rect> Rects(FlivoMovie* m, uint32_t mode) {
  std::vector<Rect> out;
  for (int guard = 0; guard < 100000 && FlivoToBufferRect(m, mode); ++guard)
    out.push_back({m->LastRectX, m->LastRectY, m->LastRectW, m->LastRectH});
  return out;
}

// A movie of two frames: a solid key frame, then `second`.
WrittenMovie TwoFrames(uint32_t w, uint32_t h, const VideoBuilder& second, MoviePlan& plan,
                       uint32_t headerFlags = 0, bool paletteOnSecond = false) {
  plan = MoviePlan{};
  plan.width = w, plan.height = h, plan.headerFlags = headerFlags;
  FramePlan key, next;
  key.video = VideoBuilder().Solid(w / 4 * (h / 4), 1).Symbols();
  next.video = second.Symbols();
  if (paletteOnSecond) next.palette = std::vector<PaletteItem>{PaletteItem::New(1, 2, 3), PaletteItem::Keep(128),
                                                               PaletteItem::Keep(127)};
  plan.frames = {key, next};
  plan.trees = TreesForFrames(plan.frames);
  return WriteMovie(plan);
}

// Decodes frame 1 into a target at (left, top) and returns its rectangles in `mode`.
std::vector<Rect> SecondFrameRects(const WrittenMovie& w, const MoviePlan& plan, uint32_t mode, uint32_t left = 0,
                                   uint32_t top = 0) {
  MoviePtr m = OpenBytes(w.bytes);
  EXPECT_TRUE(m);
  if (!m) return {};
  Target t = Target::For(plan.width, m->FrameHeight, left, top, 4);
  EXPECT_TRUE(t.Attach(m.get()));
  FlivoDoFrame(m.get());
  Rects(m.get(), mode);
  FlivoNextFrame(m.get());
  FlivoDoFrame(m.get());
  std::vector<Rect> r = Rects(m.get(), mode);
  EXPECT_EQ(FlivoToBufferRect(m.get(), mode), 0u) << "the walk stays over until the next frame";
  return r;
}

}  // namespace

struct RectCase {
  const char* name;
  uint32_t width, height;
  std::vector<std::pair<uint32_t, uint32_t>> changedGroups;  // first group, count
  std::vector<Rect> merged, bounding;
};
void PrintTo(const RectCase& c, std::ostream* os) { *os << c.name; }

class ChangedRects : public testing::TestWithParam<RectCase> {};

TEST_P(ChangedRects, ByBlitMode) {
  const RectCase& c = GetParam();
  const uint32_t blocks = c.width / 4 * (c.height / 4);
  std::vector<bool> changed(blocks, false);
  for (auto [g, n] : c.changedGroups)
    for (uint32_t b = 16 * g; b < 16 * (g + n) && b < blocks; ++b) changed[b] = true;
  VideoBuilder vb;
  for (uint32_t b = 0; b < blocks;) {
    uint32_t e = b;
    while (e < blocks && changed[e] == changed[b]) ++e;
    changed[b] ? vb.Solid(e - b, 9) : vb.Skip(e - b);
    b = e;
  }
  MoviePlan plan;
  WrittenMovie w = TwoFrames(c.width, c.height, vb, plan);
  EXPECT_EQ(SecondFrameRects(w, plan, FlivoBlitMerged), c.merged);
  EXPECT_EQ(SecondFrameRects(w, plan, FlivoBlitBounding), c.bounding);
  EXPECT_TRUE(SecondFrameRects(w, plan, FlivoBlitNone).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedRects,
    testing::Values(
        RectCase{"all_skipped", 320, 8, {}, {}, {}},
        RectCase{"one_group_of_a_wide_frame", 320, 8, {{1, 1}}, {{64, 0, 64, 4}}, {{64, 0, 64, 4}}},
        RectCase{"group_across_a_row_end", 96, 16, {{1, 1}}, {{64, 0, 32, 4}, {0, 4, 32, 4}}, {{0, 0, 96, 8}}},
        // The continuation after group 1 tests two map bytes at once, so it
        // takes unchanged group 2 along because group 3 changed.
        RectCase{"continuation_takes_the_next_group", 96, 16, {{1, 1}, {3, 1}},
                 {{64, 0, 32, 4}, {0, 4, 96, 8}}, {{0, 0, 96, 12}}},
        RectCase{"narrow_frame_group_over_two_rows", 32, 16, {{0, 1}}, {{0, 0, 32, 8}}, {{0, 0, 32, 8}}},
        RectCase{"narrow_frame_all_groups", 32, 16, {{0, 2}}, {{0, 0, 32, 16}}, {{0, 0, 32, 16}}},
        RectCase{"strips_one_under_the_other_merge", 320, 8, {{0, 1}, {5, 1}}, {{0, 0, 64, 8}}, {{0, 0, 64, 8}}},
        RectCase{"strips_apart_in_a_row_stay_apart", 320, 4, {{0, 1}, {2, 1}},
                 {{0, 0, 64, 4}, {128, 0, 64, 4}}, {{0, 0, 192, 4}}},
        RectCase{"whole_frame", 64, 12, {{0, 3}}, {{0, 0, 64, 12}}, {{0, 0, 64, 12}}}),
    [](const testing::TestParamInfo<RectCase>& i) { return std::string(i.param.name); });

TEST(ChangedRects, DoubledAndInterlacedRowsAreDoubledAndPlaced) {
  // Group 10 of a 320-wide frame is coded row 8; shown at row 16, 8 high,
  // offset by the target's place.
  for (uint32_t flags : {2u, 4u}) {
    MoviePlan plan;
    WrittenMovie w = TwoFrames(320, 16, VideoBuilder().Skip(160).Solid(16, 3).Skip(144), plan, flags);
    EXPECT_EQ(SecondFrameRects(w, plan, FlivoBlitMerged, 8, 5), (std::vector<Rect>{{8, 21, 64, 8}})) << flags;
    EXPECT_EQ(SecondFrameRects(w, plan, FlivoBlitBounding, 8, 5), (std::vector<Rect>{{8, 21, 64, 8}})) << flags;
  }
}

TEST(ChangedRects, NewPaletteWithoutChangedBlocksGivesAnEmptyRect) {
  MoviePlan plan;
  WrittenMovie w = TwoFrames(64, 8, VideoBuilder().Skip(32), plan, 0, true);
  EXPECT_EQ(SecondFrameRects(w, plan, FlivoBlitMerged, 4, 4), (std::vector<Rect>{{0, 0, 0, 0}}));
  EXPECT_EQ(SecondFrameRects(w, plan, FlivoBlitBounding), (std::vector<Rect>{{0, 0, 0, 0}}));
  EXPECT_TRUE(SecondFrameRects(w, plan, FlivoBlitNone).empty());
}

TEST(ChangedRects, CoverEveryChangedBlock) {
  // Random movies: the rectangles of each frame cover every block of its
  // non-skip runs and stay inside the frame's place in the target.
  Rng rng(51);
  for (int i = 0; i < 25; ++i) {
    uint32_t w = 4 * (1 + rng.Below(48)), h = 4 * (1 + rng.Below(16));
    SampleMovie s = MakeSample(w, h, 4, true, 200 + i, 5 + rng.Below(40));
    const uint32_t left = rng.Below(9), top = rng.Below(5);
    for (uint32_t mode : {0u, 1u}) {
      MoviePtr m = OpenBytes(s.written.bytes);
      Target t = Target::For(w, h, left, top);
      ASSERT_TRUE(t.Attach(m.get()));
      for (uint32_t k = 0, f = 0; k < 7; ++k) {
        FlivoDoFrame(m.get());
        std::vector<Rect> rects = Rects(m.get(), mode);
        if (mode == 1) {
          EXPECT_LE(rects.size(), 1u);
        }
        std::vector<bool> changed = ChangedBlocks(s.written.values[f], w / 4 * (h / 4));
        for (const Rect& r : rects) {
          if (r.w == 0 && r.h == 0) continue;
          EXPECT_TRUE(r.x >= left && r.y >= top && r.x + r.w <= left + w && r.y + r.h <= top + h)
              << "movie " << i << " frame " << f << " rect " << testing::PrintToString(r);
          // Every rectangle is built from strips of changed groups (16 blocks
          // in raster order): it holds a block of at least one such group.
          bool holdsChange = false;
          for (uint32_t b = 0; b < changed.size() && !holdsChange; ++b) {
            uint32_t x = left + b % (w / 4) * 4, y = top + b / (w / 4) * 4;
            bool groupChanged = false;
            for (uint32_t g = b / 16 * 16; g < b / 16 * 16 + 16 && g < changed.size(); ++g) groupChanged |= changed[g];
            holdsChange = groupChanged && x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h;
          }
          EXPECT_TRUE(holdsChange) << "movie " << i << " frame " << f << " rect " << testing::PrintToString(r)
                                   << " holds no block of a changed group";
        }
        for (uint32_t b = 0; b < changed.size(); ++b) {
          if (!changed[b]) continue;
          uint32_t x = left + b % (w / 4) * 4, y = top + b / (w / 4) * 4;
          bool covered = false;
          for (const Rect& r : rects) covered |= x >= r.x && x + 4 <= r.x + r.w && y >= r.y && y + 4 <= r.y + r.h;
          ASSERT_TRUE(covered) << "movie " << i << " (" << w << "x" << h << ") mode " << mode << " frame " << f
                               << " block " << b;
        }
        FlivoNextFrame(m.get());
        f = m->CurrentFrame;
      }
    }
  }
}

TEST(ChangedRects, NothingLeftOverFromTheFrameBefore) {
  // Frame 1 changes every block, frame 2 only block 0: its rectangles come
  // from its own runs alone.
  MoviePlan plan;
  plan.width = 320, plan.height = 16;
  FramePlan key, all, one;
  key.video = VideoBuilder().Solid(320, 1).Symbols();
  all.video = VideoBuilder().Solid(319, 2).Solid(1, 3).Symbols();
  one.video = VideoBuilder().Solid(1, 4).Skip(319).Symbols();
  plan.frames = {key, all, one};
  plan.trees = TreesForFrames(plan.frames);
  WrittenMovie w = WriteMovie(plan);
  MoviePtr m = OpenBytes(w.bytes);
  Target t = Target::For(320, 16);
  ASSERT_TRUE(t.Attach(m.get()));
  for (int f = 0; f < 2; ++f) {
    FlivoDoFrame(m.get());
    EXPECT_EQ(Rects(m.get(), FlivoBlitMerged), (std::vector<Rect>{{0, 0, 320, 16}}));
    FlivoNextFrame(m.get());
  }
  FlivoDoFrame(m.get());
  EXPECT_EQ(Rects(m.get(), FlivoBlitMerged), (std::vector<Rect>{{0, 0, 64, 4}}));
  FlivoNextFrame(m.get());  // back to frame 0
  FlivoDoFrame(m.get());
  EXPECT_EQ(Rects(m.get(), FlivoBlitBounding), (std::vector<Rect>{{0, 0, 320, 16}}));
}
