// The read path: preloading and the read-ahead ring of every size give the
// same frames; loop order with and without a ring frame; positioning with
// FlivoGoto; palettes and the new-palette flag along the way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <sys/types.h>

#include "support/movie_util.h"

using namespace fvotest;

namespace {

// A movie large enough for the ring to matter: mixed key frame, moving
// frames, one frame of pure noise (larger than the 16 KB direct reads).
// Built once per kind: the tests only read it.
const SampleMovie& BigMovie(bool ring) {
  static SampleMovie cache[2];
  SampleMovie& s = cache[ring];
  if (!s.written.bytes.empty()) return s;
  Rng rng(ring ? 41 : 42);
  SimpleMovie& sm = s.simple;
  sm.width = 320, sm.height = 240, sm.ring = ring, sm.escapeLeaves = true, sm.frameRateCode = -6667;
  sm.pictures.push_back(MixedPicture(320, 240, rng));
  sm.palettes.push_back(RandomPalette(rng));
  for (int i = 1; i < 9; ++i) {
    Image next = ChangedPicture(sm.pictures.back(), rng, i == 4 ? 100 : 5 + rng.Below(30));
    if (i == 4)
      for (auto& p : next.px) p = uint8_t(rng.Next());
    sm.pictures.push_back(next);
    Palette6 p = sm.palettes.back();
    if (i % 2) p[rng.Below(768)] = uint8_t(rng.Below(64));
    sm.palettes.push_back(p);
  }
  s.plan = BuildPlan(sm);
  s.written = WriteMovie(s.plan);
  return s;
}

// Plays in loop order, checking each frame's number, size field, palette,
// new-palette flag and picture against the model.
void PlayChecked(FlivoMovie* m, const SampleMovie& s, uint32_t steps, bool preloaded) {
  ASSERT_NE(m, nullptr);
  Target t = Target::For(s.plan.width, s.plan.height);
  ASSERT_TRUE(t.Attach(m));
  ReferencePlayer ref(s.plan, s.written);
  const uint32_t stored = uint32_t(s.plan.frames.size());
  const bool ring = stored > s.written.frameCount;
  for (uint32_t k = 0, f = 0; k < steps; ++k) {
    SCOPED_TRACE(testing::Message() << "step " << k << " frame " << f);
    ASSERT_EQ(m->CurrentFrame, f);
    EXPECT_EQ(m->NewPalette, s.plan.frames[f].palette ? 1u : 0u);
    EXPECT_EQ(m->CurrentFrameSize, preloaded ? 0u : s.written.frameSizes[f]);
    FlivoDoFrame(m);
    ref.Apply(f);
    ASSERT_EQ(FirstDifference(ref.picture(), ReadBack(t, s.plan.width, s.plan.height, YMode::Normal)), "");
    ASSERT_EQ(MoviePalette(m), ref.palette());
    FlivoNextFrame(m);
    f = f + 1 < stored ? f + 1 : (ring ? 1 : 0);
  }
}

}  // namespace

struct PathCase {
  const char* name;
  uint32_t flags;
  int32_t extra;
  bool byHandle;
  bool preloaded;  // whether the library ends up preloading
};
void PrintTo(const PathCase& c, std::ostream* os) { *os << c.name; }

class ReadPaths : public testing::TestWithParam<PathCase> {};

TEST_P(ReadPaths, SameFramesInLoopOrder) {
  const PathCase& c = GetParam();
  for (bool ring : {true, false}) {
    SCOPED_TRACE(ring ? "with ring frame" : "without ring frame");
    const SampleMovie& s = BigMovie(ring);
    ASSERT_GT(s.written.bytes.size(), 80000u);
    TempFile f(s.written.bytes, c.byHandle ? 1000 : 0, 777);
    int fd = -1;
    FlivoMovie* m;
    if (c.byHandle) {
      fd = open(f.path(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(lseek(fd, 1000, SEEK_SET), 1000);
      m = FlivoOpen(FLIVO_HANDLE(fd), c.flags | FlivoOpenFileHandle, c.extra);
    } else {
      m = FlivoOpen(f.path(), c.flags, c.extra);
    }
    ASSERT_NE(m, nullptr);
    EXPECT_EQ((m->OpenFlags & FlivoOpenPreload) != 0, c.preloaded);
    PlayChecked(m, s, 2 * uint32_t(s.plan.frames.size()) + 3, c.preloaded);
    FlivoClose(m);
    if (fd >= 0) close(fd);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadPaths,
    testing::Values(PathCase{"preload", FlivoOpenPreload, -1, false, true},
                    PathCase{"auto_ring", 0, -1, false, false},
                    PathCase{"ring_8k_from_0", 0, 0, false, false},
                    PathCase{"ring_8k_from_4096", 0, 4096, false, false},
                    PathCase{"ring_12k_odd", 0, 12289, false, false},
                    PathCase{"ring_40k", 0, 40000, false, false},
                    PathCase{"ring_too_big_preloads", 0, 1 << 22, false, true},
                    PathCase{"fill_buffer", FlivoOpenFillBuffer, 0, false, false},
                    PathCase{"fill_buffer_auto", FlivoOpenFillBuffer, -1, false, false},
                    PathCase{"handle_ring", 0, 0, true, false},
                    PathCase{"handle_ring_fill", FlivoOpenFillBuffer, 16384, true, false},
                    PathCase{"handle_preload", FlivoOpenPreload, 0, true, true}),
    [](const testing::TestParamInfo<PathCase>& i) { return std::string(i.param.name); });

TEST(ReadPath, RingFrameLoopOrder) {
  // 0 .. FrameCount-1, the ring frame (CurrentFrame == FrameCount), then 1;
  // without a ring frame back to 0.
  for (bool ring : {true, false}) {
    SampleMovie s = MakeSample(16, 8, 4, ring, 43);
    MoviePtr m = OpenBytes(s.written.bytes);
    std::vector<uint32_t> order;
    for (int k = 0; k < 12; ++k) {
      order.push_back(m->CurrentFrame);
      FlivoNextFrame(m.get());
    }
    std::vector<uint32_t> expected = ring ? std::vector<uint32_t>{0, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3}
                                          : std::vector<uint32_t>{0, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3};
    EXPECT_EQ(order, expected) << (ring ? "ring" : "no ring");
  }
}

class Goto : public testing::TestWithParam<int32_t> {};  // the ring size (extra) or -2 for preload

TEST_P(Goto, RandomAccessMatchesTheModel) {
  const SampleMovie& s = BigMovie(true);
  const int32_t extra = GetParam();
  MoviePtr m = OpenBytes(s.written.bytes, extra == -2 ? FlivoOpenPreload : 0, extra == -2 ? -1 : extra);
  ASSERT_TRUE(m);
  Target t = Target::For(320, 240);
  ASSERT_TRUE(t.Attach(m.get()));
  ReferencePlayer ref(s.plan, s.written);
  FlivoDoFrame(m.get());  // frame 0, unpacked by the open
  ref.Apply(0);
  const uint32_t stored = uint32_t(s.plan.frames.size());
  Rng rng(44);
  uint32_t current = 0;
  for (int k = 0; k < 40; ++k) {
    uint32_t target = rng.Below(stored);
    if (k % 7 == 3) target = current + 1 < stored ? current + 1 : current;  // next frame: inside the ring
    if (target == current) continue;
    FlivoGoto(m.get(), target + 1);
    ASSERT_EQ(m->CurrentFrame, target);
    current = target;
    FlivoDoFrame(m.get());
    ref.Apply(target);
    ASSERT_EQ(FirstDifference(ref.picture(), ReadBack(t, 320, 240, YMode::Normal)), "") << "goto " << target;
    ASSERT_EQ(MoviePalette(m.get()), ref.palette()) << "goto " << target;
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, Goto, testing::Values(-2, 0, 30000));

TEST(ReadPath, GotoEdgeCases) {
  SampleMovie s = MakeSample(16, 8, 4, true, 45);
  MoviePtr m = OpenBytes(s.written.bytes, 0, 0);
  ASSERT_TRUE(m);
  FlivoGoto(m.get(), 3);
  EXPECT_EQ(m->CurrentFrame, 2u);
  for (uint32_t outside : {6u, 7u, 1000u, 0xFFFFFFFFu}) {  // FrameCount 4 + ring frame = 5 numbers
    FlivoGoto(m.get(), outside);
    EXPECT_EQ(m->CurrentFrame, 2u) << outside;
  }
  FlivoGoto(m.get(), 5);  // the ring frame
  EXPECT_EQ(m->CurrentFrame, 4u);
  FlivoGoto(m.get(), 0);  // 0 counts as 1
  EXPECT_EQ(m->CurrentFrame, 0u);
  FlivoGoto(m.get(), 2);
  FlivoGoto(m.get(), 1);
  EXPECT_EQ(m->CurrentFrame, 0u);
  SampleMovie plain = MakeSample(16, 8, 4, false, 46);
  MoviePtr p = OpenBytes(plain.written.bytes);
  FlivoGoto(p.get(), 5);  // no ring frame: 5 is outside
  EXPECT_EQ(p->CurrentFrame, 0u);
  FlivoGoto(p.get(), 4);
  EXPECT_EQ(p->CurrentFrame, 3u);
}

TEST(ReadPath, PaletteResetsWhenFrameZeroIsShownAgain) {
  // Frame 0's record keeps entries 200..255 black (keep runs from the black
  // start); frame 2 changes them. Going back to frame 1 must give black
  // there again, and the palette is not reported twice.
  Rng rng(47);
  SimpleMovie sm;
  sm.width = 16, sm.height = 8;
  Palette6 p0 = RandomPalette(rng);
  std::fill(p0.begin() + 600, p0.end(), 0);
  Palette6 p2 = p0;
  std::fill(p2.begin() + 600, p2.end(), 33);
  sm.palettes = {p0, p0, p2, p2};
  for (int i = 0; i < 4; ++i) sm.pictures.push_back(MixedPicture(16, 8, rng));
  MoviePlan plan = BuildPlan(sm);
  ASSERT_EQ(plan.frames[0].palette->back().kind, PaletteItem::kKeep);
  WrittenMovie w = WriteMovie(plan);
  for (uint32_t flags : {0u, uint32_t(FlivoOpenPreload)}) {
    MoviePtr m = OpenBytes(w.bytes, flags, 0);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->NewPalette, 1u);
    FlivoDoFrame(m.get());  // delivers frame 0's palette
    FlivoNextFrame(m.get());
    EXPECT_EQ(m->NewPalette, 0u);  // frame 1 has no record
    FlivoNextFrame(m.get());
    EXPECT_EQ(m->NewPalette, 1u);
    EXPECT_EQ(MoviePalette(m.get()), Widen(p2));
    FlivoGoto(m.get(), 1);
    EXPECT_EQ(MoviePalette(m.get()), Widen(p0));
    EXPECT_EQ(m->NewPalette, 0u) << "frame 0's palette was delivered already";
    FlivoGoto(m.get(), 3);
    FlivoDoFrame(m.get());
    FlivoGoto(m.get(), 1);
    EXPECT_EQ(m->NewPalette, 1u);
  }
}

TEST(ReadPath, FileShrinkingUnderTheRingIsAPermanentReadError) {
  // The file loses its later frames after the open: the ring path runs
  // short, and from then on the movie only counts frames.
  const SampleMovie& s = BigMovie(false);
  TempFile f(s.written.bytes);
  MoviePtr m(FlivoOpen(f.path(), 0, 0));
  ASSERT_TRUE(m);
  ASSERT_EQ(m->OpenFlags & FlivoOpenPreload, 0u);
  Target t = Target::For(320, 240, 4, 2, 4);
  ASSERT_TRUE(t.Attach(m.get()));
  FlivoDoFrame(m.get());
  const uint64_t keep = s.written.frame0Offset + s.written.frameSizes[0] + s.written.frameSizes[1];
  ASSERT_EQ(truncate(f.path(), off_t(keep)), 0);
  for (uint32_t k = 0; k < 2 * s.written.frameCount; ++k) {
    FlivoNextFrame(m.get());
    EXPECT_EQ(FlivoDoFrame(m.get()), 0u);
    while (FlivoToBufferRect(m.get(), 0)) {
    }
  }
  const uint32_t at = m->CurrentFrame;
  EXPECT_GE(at, s.written.frameCount) << "after a read error FlivoNextFrame only counts";
  FlivoGoto(m.get(), 1);
  EXPECT_EQ(m->CurrentFrame, at) << "after a read error FlivoGoto does nothing";
  // Nothing outside the frame's place was written.
  for (uint32_t r = 0; r < t.height; ++r)
    for (uint32_t x = 0; x < uint32_t(t.pitch); ++x) {
      if (r < 2 || r >= 242 || x < 4 || x >= 324) {
        ASSERT_EQ(t.mem[r * t.pitch + x], Target::kCanary);
      }
    }
}

TEST(ReadPath, PreloadDecisionAtTheFourFifthsBoundary) {
  // The library preloads when the ring (explicit size rounded up to 4 KB,
  // at least 8 KB; with -1 and no timing min(T/4, 12 KB), at least 12 KB)
  // is at least 4T/5 of the frame data T. A sound chunk in frame 0 tunes T.
  struct Case {
    uint32_t total;
    int32_t extra;
    bool preload;
  } cases[] = {{20480, 16384, true}, {20484, 16384, false}, {20480, 12289, true}, {20484, 0, false},
               {10240, 0, true},     {10244, 0, false},     {15360, -1, true},    {15364, -1, false}};
  for (const Case& c : cases) {
    SampleMovie s = MakeSample(32, 16, 3, false, 48);
    s.plan.frameRateCode = 0;
    s.plan.trackFormat[0] = 22050;  // raw: chunks only, no playable sound
    WrittenMovie plain = WriteMovie(s.plan);
    uint32_t t = 0;
    for (uint32_t size : plain.frameSizes) t += size;
    ASSERT_LE(t + 4, c.total);
    s.plan.frames[0].chunks.push_back({0, Bytes(c.total - t - 4, 0x80)});
    s.plan.trackChunkMax[0] = c.total - t - 4;  // the header says how large the chunk is
    s.written = WriteMovie(s.plan);
    uint32_t total = 0;
    for (uint32_t size : s.written.frameSizes) total += size;
    ASSERT_EQ(total, c.total);
    MoviePtr m = OpenBytes(s.written.bytes, 0, c.extra);
    ASSERT_TRUE(m);
    EXPECT_EQ((m->OpenFlags & FlivoOpenPreload) != 0, c.preload) << "T " << c.total << " extra " << c.extra;
    PlayChecked(m.get(), s, 7, c.preload);
  }
}
