// Seed files for the flivo_open_fuzz and flivo_decode_fuzz targets. The
// committed seeds must open and play; with FLIVO_WRITE_FUZZ_SEEDS=<corpus
// dir> set, this test writes them afresh into its two sub-folders:
//   FLIVO_WRITE_FUZZ_SEEDS=fuzz/corpus build/.../library_tests --gtest_filter=FuzzSeeds.*
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "support/movie_util.h"

using namespace fvotest;

namespace {

// Builds small movies and bare video streams in memory, stores them as fuzz corpus files on
// request, and plays the corpus's movie files through the library. Seeds and DecodeSeeds return
// pairs of file name and bytes, which WriteAll puts into one sub-folder per fuzz target. Writing
// goes to the folder named by the environment variable, while the playing test reads the folder
// that CorpusDir derives from the source path, so new seeds are checked only when both are the
// same corpus. WriteAll creates no folders; both must exist beforehand.
std::vector<std::pair<std::string, Bytes>> Seeds() {
  std::vector<std::pair<std::string, Bytes>> seeds;
  auto small = [](SampleMovie s, uint32_t headerFlags) {
    // Palettes of a few colours and no tree-block alignment keep the seeds
    // a few hundred bytes long.
    if (!s.simple.palettes.empty()) {
      // 24 components are colours 0 to 7; the other 248 become black.
      for (auto& p : s.simple.palettes) std::fill(p.begin() + 24, p.end(), 0);
      MoviePlan rebuilt = BuildPlan(s.simple);
      // The rebuilt plan comes from s.simple alone, so chunks and track settings edited directly
      // in s.plan have to be carried over.
      for (size_t f = 0; f < rebuilt.frames.size(); ++f) rebuilt.frames[f].chunks = s.plan.frames[f].chunks;
      rebuilt.trackFormat = s.plan.trackFormat, rebuilt.trackChunkMax = s.plan.trackChunkMax;
      s.plan = rebuilt;
    }
    s.plan.align512 = false;
    // Bit 0 stays as the plan set it; the caller's value replaces the other bits, 2 for interlaced
    // and 4 for doubled.
    s.plan.headerFlags = (s.plan.headerFlags & 1) | headerFlags;
    return WriteMovie(s.plan).bytes;
  };
  seeds.push_back({"ring_palettes_escapes.fvo", small(MakeSample(16, 8, 3, true, 1, 50), 0)});
  seeds.push_back({"interlaced.fvo", small(MakeSample(8, 8, 2, false, 2, 60, false), 2)});
  {
    SampleMovie s = MakeSample(24, 8, 3, false, 3, 40);
    s.plan.trackFormat[0] = 0x40000000u | 8000;
    s.plan.trackFormat[2] = 0xC0000000u | 11025;
    // Both payloads below, 9 and 6 bytes, stay within this maximum.
    s.plan.trackChunkMax[0] = s.plan.trackChunkMax[2] = 16;
    for (auto& f : s.plan.frames) {
      f.chunks.push_back({0, Bytes(9, 0x80)});
      f.chunks.push_back({2, {8, 0, 0, 0, 0x11, 0x22}});
    }
    seeds.push_back({"doubled_sound_chunks.fvo", small(s, 4)});
  }
  {
    MoviePlan plan;
    // A 4x4 frame is a single block, so each frame needs just one run of length 1. The colour and
    // mask trees then get one value each, and the type tree two.
    plan.width = 4, plan.height = 4, plan.align512 = false;
    plan.frames.push_back(FramePlan{std::vector<PaletteItem>{PaletteItem::New(63, 0, 32), PaletteItem::Keep(128),
                                                             PaletteItem::Keep(127)},
                                    {},
                                    VideoBuilder().Solid(1, 0).Symbols(),
                                    std::nullopt});
    // Both copies land on the entries they read from, so the palette stays the same while copy
    // items are still decoded.
    plan.frames.push_back(FramePlan{std::vector<PaletteItem>{PaletteItem::Copy(64, 0), PaletteItem::Copy(64, 64),
                                                             PaletteItem::Keep(128)},
                                    {},
                                    VideoBuilder().TwoColours({{1, 0, 0x8421}}).Symbols(),
                                    std::nullopt});
    plan.trees = TreesForFrames(plan.frames);
    seeds.push_back({"one_value_trees.fvo", WriteMovie(plan).bytes});
  }
  {
    Rng rng(5);
    SimpleMovie sm;
    sm.width = 32, sm.height = 16, sm.ring = true;
    Image a(32, 16);
    for (auto& p : a.px) p = uint8_t(rng.Below(3));
    sm.pictures = {a, ChangedPicture(a, rng, 50)};
    MoviePlan plan = BuildPlan(sm);
    plan.align512 = false;
    seeds.push_back({"skips_and_ring.fvo", WriteMovie(plan).bytes});
  }
  return seeds;
}

// Video streams for frame 1 of the decoder fuzz template: every frame of the
// template coded with its trees.
std::vector<std::pair<std::string, Bytes>> DecodeSeeds() {
  const SampleMovie& t = DecodeFuzzTemplate();
  std::vector<std::pair<std::string, Bytes>> seeds;
  for (size_t f = 0; f < t.plan.frames.size(); ++f)
    seeds.push_back({"frame" + std::to_string(f) + ".bin", EncodeVideo(t.plan.trees, t.plan.frames[f].video, nullptr)});
  return seeds;
}

// Cuts the path at the last "/library/": /src/library/tests/x.cpp gives /src/fuzz/corpus/ plus the
// target. The build must therefore pass a path with a directory before library.
std::string CorpusDir(const char* target = "flivo_open_fuzz") {
  std::string here = __FILE__;  // .../library/tests/fuzz_seeds_test.cpp
  return here.substr(0, here.rfind("/library/")) + "/fuzz/corpus/" + target;
}

// A failed ASSERT_TRUE returns from this helper only, so the calling test goes on to its next
// folder.
void WriteAll(const std::string& dir, const std::vector<std::pair<std::string, Bytes>>& files) {
  for (auto& [name, bytes] : files) {
    std::ofstream out(dir + "/" + name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(out.good()) << dir << "/" << name;
  }
}

}  // namespace

TEST(FuzzSeeds, WriteWhenAsked) {
  const char* dir = std::getenv("FLIVO_WRITE_FUZZ_SEEDS");
  if (!dir || !*dir) GTEST_SKIP() << "set FLIVO_WRITE_FUZZ_SEEDS=<dir> to write the seeds";
  WriteAll(std::string(dir) + "/flivo_open_fuzz", Seeds());
  WriteAll(std::string(dir) + "/flivo_decode_fuzz", DecodeSeeds());
}

TEST(FuzzSeeds, CommittedSeedsOpenAndPlay) {
  DIR* d = opendir(CorpusDir().c_str());
  if (!d) GTEST_SKIP() << "no corpus at " << CorpusDir();
  int seen = 0;
  while (dirent* e = readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::string path = CorpusDir() + "/" + e->d_name;
    MoviePtr m(FlivoOpen(path.c_str(), 0, -1));
    // Seeds named "refused_..." are damaged headers the open must refuse.
    if (std::string(e->d_name).rfind("refused_", 0) == 0) {
      EXPECT_FALSE(m) << path;
      continue;
    }
    ASSERT_TRUE(m) << path;
    ++seen;
    std::vector<uint8_t> buf(size_t(m->FrameWidth) * m->FrameHeight, 0);
    ASSERT_TRUE(FlivoToBuffer(m.get(), 0, 0, int32_t(m->FrameWidth), m->FrameHeight, buf.data(), 0));
    // Playing past twice the frame count makes the movie wrap: with FrameCount 2 and no ring frame
    // the order is 0 1 0 1 0.
    for (uint32_t k = 0; k < 2 * m->FrameCount + 1; ++k) FlivoDoFrame(m.get()), FlivoNextFrame(m.get());
  }
  closedir(d);
  // Seeds() returns five movies; refused files are not counted, so they cannot hide a missing one.
  EXPECT_GE(seen, 5);
}
