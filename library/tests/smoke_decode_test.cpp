// End-to-end decode of writer-made movies through the public API, frame by
// frame against the writer's reference picture and palette.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "flivo.h"
#include "support/movie_util.h"

using namespace fvotest;

namespace {

struct Case {
  const char* name;
  uint32_t w, h;
  bool ring;
  uint32_t flags;
  int32_t extra;
};

class SmokeDecode : public testing::TestWithParam<Case> {};

TEST_P(SmokeDecode, FramesMatchReferenceInPlayOrder) {
  const Case c = GetParam();
  Rng rng(7);
  SimpleMovie sm;
  sm.width = c.w;
  sm.height = c.h;
  sm.ring = c.ring;
  sm.escapeLeaves = true;
  sm.pictures.push_back(MixedPicture(c.w, c.h, rng));
  sm.palettes.push_back(RandomPalette(rng));
  for (int i = 1; i < 6; ++i) {
    sm.pictures.push_back(ChangedPicture(sm.pictures.back(), rng, 30));
    sm.palettes.push_back(i % 2 ? sm.palettes.back() : RandomPalette(rng));
  }
  MoviePlan plan = BuildPlan(sm);
  WrittenMovie wm = WriteMovie(plan);
  MoviePtr movie = OpenBytes(wm.bytes, c.flags, c.extra);
  ASSERT_TRUE(movie);
  FlivoMovie* m = movie.get();
  std::vector<uint8_t> buf(size_t(c.w) * c.h, 0);
  ASSERT_TRUE(FlivoToBuffer(m, 0, 0, static_cast<int32_t>(c.w), c.h, buf.data(), 0));
  ReferencePlayer ref(plan, wm);
  const uint32_t frames = wm.frameCount;
  // Two passes through the loop: frame order with or without the ring frame.
  std::vector<uint32_t> order;
  for (uint32_t i = 0; i < frames; ++i) order.push_back(i);
  if (c.ring) order.push_back(frames);
  for (uint32_t i = 1; i < frames; ++i) order.push_back(i);
  if (!c.ring) order.insert(order.begin() + frames, 0);
  for (size_t k = 0; k < order.size(); ++k) {
    ASSERT_EQ(m->CurrentFrame, order[k]) << "step " << k;
    ref.Apply(order[k]);
    FlivoDoFrame(m);
    while (FlivoToBufferRect(m, FlivoBlitMerged)) {
    }
    ASSERT_EQ(buf, ref.picture().px) << "step " << k << " frame " << order[k];
    Palette8 p = ref.palette();
    ASSERT_EQ(0, std::memcmp(m->Palette, p.data(), 768)) << "palette at step " << k;
    FlivoNextFrame(m);
  }
}

INSTANTIATE_TEST_SUITE_P(Paths, SmokeDecode,
                         testing::Values(Case{"ring_preload", 64, 48, true, FlivoOpenPreload, -1},
                                         Case{"ring_small", 320, 240, true, 0, 0},
                                         Case{"noring_small", 96, 32, false, 0, 0},
                                         Case{"noring_auto", 160, 120, false, 0, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
