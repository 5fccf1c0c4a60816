// The encoder and the file writer against the library's decoder: what the
// library decodes from the written file is exactly what the encoder believed
// the decoder would show.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "blockwalk.h"
#include "clip.h"

using namespace cliptest;

namespace {

void ExpectDecodedIsReconstruction(const Clip& clip, const EncoderSettings& s, const char* what,
                                   const std::vector<int32_t>& rates = {}) {
  const std::string path = TempPath("inv.fvo");
  Encoded e = EncodeClip(clip, s, path, rates);
  ASSERT_TRUE(e.ok) << what;
  Decoded d = DecodeFile(path);
  std::remove(path.c_str());
  ASSERT_TRUE(d.ok) << what;
  ASSERT_EQ(d.frames.size(), e.reconstructed.size()) << what;
  for (size_t f = 0; f < d.frames.size(); ++f) EXPECT_EQ(d.frames[f], e.reconstructed[f]) << what << " frame " << f;
}

}  // namespace

TEST(EncoderInvariant, DecodedFramesEqualTheReconstructionAtEveryRateForm) {
  const Clip clip = MakeClip(64, 48, 14, 7);
  struct Case {
    int32_t n, k;
    const char* what;
  } cases[] = {
      {0, 0, "rate 0"},
      {100, 100, "rate 100"},
      {3000, 6000, "bytes per second"},
      {-450, -480, "percent of each frame"},
      {-350, 20, "huge unsigned rate"},
  };
  for (const Case& c : cases) ExpectDecodedIsReconstruction(clip, SettingsFor(clip, c.n, c.k), c.what);
}

TEST(EncoderInvariant, RateZeroReproducesTheInputIndexesAndPalettes) {
  const Clip clip = MakeClip(64, 48, 10, 5);
  const std::string path = TempPath("zero.fvo");
  Encoded e = EncodeClip(clip, SettingsFor(clip, 0, 0), path);
  ASSERT_TRUE(e.ok);
  Decoded d = DecodeFile(path);
  std::remove(path.c_str());
  ASSERT_TRUE(d.ok);
  ASSERT_EQ(d.frames.size(), clip.frames.size());
  for (size_t f = 0; f < clip.frames.size(); ++f) {
    EXPECT_EQ(d.frames[f], clip.frames[f]) << f;
    EXPECT_EQ(d.palettes[f], Widened(clip.palettes[f])) << f;
  }
}

TEST(EncoderInvariant, TwoColourBlocksWhoseColoursCoincideStayInStep) {
  // Entries 1 and 2 share their colour: a block of both has a two-colour
  // split whose colours coincide (mask 0). It must decode as it was coded.
  Clip clip = MakeClip(32, 32, 4);
  for (auto& p : clip.palettes) {
    p[3] = p[6] = 90, p[4] = p[7] = 10, p[5] = p[8] = 200;
    p[9] = p[12] = 91, p[10] = p[13] = 11, p[11] = p[14] = 201;
  }
  for (auto& fr : clip.frames)
    for (size_t i = 0; i < fr.size(); ++i) fr[i] = uint8_t(1 + (i % 3 == 0) + 2 * ((i / 32) % 5 == 0));
  for (int32_t rate : {0, 30, 100, 2000}) ExpectDecodedIsReconstruction(clip, SettingsFor(clip, rate, rate), "coinciding");
}

TEST(EncoderInvariant, RingFrameEveryOtherFrameAndHalfHeight) {
  const Clip clip = MakeClip(48, 40, 11, 6);
  {
    EncoderSettings s = SettingsFor(clip, 0, 0);
    s.ring = true;
    s.frames += 1;
    const std::string path = TempPath("ring.fvo");
    Encoded e = EncodeClip(clip, s, path);
    ASSERT_TRUE(e.ok);
    Decoded d = DecodeFile(path);
    std::remove(path.c_str());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.header.FrameCount, 11u);
    EXPECT_EQ(d.header.HeaderFlags, 1u);
    ASSERT_EQ(d.frames.size(), 12u);
    EXPECT_EQ(d.frames[11], clip.frames[0]);  // the ring frame shows frame 0 again
    EXPECT_EQ(d.palettes[11], Widened(clip.palettes[0]));
    for (size_t f = 0; f < 12; ++f) EXPECT_EQ(d.frames[f], e.reconstructed[f]) << f;
  }
  {
    EncoderSettings s = SettingsFor(clip, 0, 0);
    s.everyOther = true;
    s.frames = 11 / 2;
    const std::string path = TempPath("v.fvo");
    ASSERT_TRUE(EncodeClip(clip, s, path).ok);
    Decoded d = DecodeFile(path);
    std::remove(path.c_str());
    ASSERT_EQ(d.frames.size(), 5u);
    for (size_t f = 0; f < 5; ++f) EXPECT_EQ(d.frames[f], clip.frames[2 * f + 1]) << f;  // inputs 2, 4, ..., 10
  }
  for (uint32_t z : {1u, 2u}) {
    EncoderSettings s = SettingsFor(clip, 0, 0);
    s.yMode = z;
    s.codedHeight = (40 / 2) & ~3u;
    s.rowStep = 2 * s.width;
    const std::string path = TempPath("z.fvo");
    ASSERT_TRUE(EncodeClip(clip, s, path).ok);
    Decoded d = DecodeFile(path);
    std::remove(path.c_str());
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.header.FrameHeight, 20u);
    for (size_t f = 0; f < d.frames.size(); ++f)
      for (uint32_t y = 0; y < 20; ++y)
        ASSERT_EQ(0, std::memcmp(&d.frames[f][y * 48], &clip.frames[f][2 * y * 48], 48)) << z << " " << f << " " << y;
  }
}

TEST(EncoderRuns, ChunksOfEveryRunLength) {
  struct Case {
    uint32_t n;
    std::vector<uint32_t> chunks;
  } cases[] = {
      {1, {1}},          {58, {58}},         {59, {59}},
      {60, {59, 1}},     {127, {59, 59, 9}}, {128, {128}},
      {129, {128, 1}},   {2048, {2048}},     {2049, {2048, 1}},
      {4000, {2048, 1024, 512, 256, 128, 32}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> ids(c.n, kIdSkip), got;
    WalkChunks(ids.data(), c.n, [&](uint32_t type, uint32_t index, uint32_t first, uint32_t len) {
      EXPECT_EQ(type, kChunkSkip);
      EXPECT_EQ(RunLengths[index], len);
      got.push_back(len);
    });
    EXPECT_EQ(got, c.chunks) << c.n;
    EXPECT_EQ(ChunkCount(c.n), c.chunks.size()) << c.n;
  }
  // Kinds in stream order: full, solid of one colour, skip, two-colour.
  std::vector<uint32_t> ids = {0, 0, kIdSolid + 5, kIdSolid + 5, kIdSolid + 6, kIdSkip, 0x01020304, 0};
  std::vector<std::pair<uint32_t, uint32_t>> got;
  WalkChunks(ids.data(), uint32_t(ids.size()),
             [&](uint32_t type, uint32_t, uint32_t first, uint32_t len) { got.push_back({type, len}); });
  std::vector<std::pair<uint32_t, uint32_t>> want = {{kChunkFull, 2},  {kChunkSolid, 2},     {kChunkSolid, 1},
                                                     {kChunkSkip, 1},  {kChunkTwoColour, 1}, {kChunkFull, 1}};
  EXPECT_EQ(got, want);
}

TEST(EncoderRuns, StaticFramesOf4000BlocksDecode) {
  // 320 x 200: the unchanged frames are one run of 4000 skips.
  Clip clip = MakeClip(320, 200, 3);
  clip.frames[1] = clip.frames[2] = clip.frames[0];
  ExpectDecodedIsReconstruction(clip, SettingsFor(clip, 0, 0), "4000 blocks");
}

TEST(EncoderThreshold, QualityTableBudgetSearchAndClamp) {
  const Clip clip = MakeClip(64, 48, 2);
  ClipSource source(clip);
  CompressorRun run(&source, SettingsFor(clip, 0, 0), nullptr);
  source.Next();
  FrameToBlocks(run);
  MakeDistanceTable(clip.palettes[0].data(), *run.table);
  for (uint32_t i = 0; i < run.blocks; ++i) {
    run.skipError[i] = i % 7 == 0 ? 0 : 500 + i;
    run.solidError[i] = 300 + (i % 50);
    run.twoError[i] = i % 3 == 0 ? 0 : 100;
  }
  uint32_t left = 99;
  EXPECT_EQ(ChooseThreshold(run, 0, &left), 1u);
  EXPECT_EQ(left, 0u);
  EXPECT_EQ(ChooseThreshold(run, 100, &left), 130089u);
  // A budget below every cost takes the cheapest threshold, with nothing left.
  const uint64_t cheapest = RunCost(run, 0x400000);
  run.s.rateCode = 10;  // 10 ms a frame: a budget of 1
  const uint32_t t = ChooseThreshold(run, 101, &left);
  EXPECT_EQ(RunCost(run, t), cheapest);
  EXPECT_EQ(left, 0u);
  // A budget that fits: the chosen threshold's cost fits and the rest is left.
  run.s.rateCode = 1000;  // one second a frame
  const uint32_t t2 = ChooseThreshold(run, 1000, &left);
  const uint64_t budget = 1000ull * 3 * 100000 / 203000;
  EXPECT_LE(RunCost(run, t2), budget);
  EXPECT_EQ(left, budget - RunCost(run, t2));
  // A rate so large that the budget passes 0x0FFFFFFF still chooses.
  run.s.rateCode = -2000000000;
  const uint32_t t3 = ChooseThreshold(run, -350, &left);
  EXPECT_EQ(RunCost(run, t3), RunCost(run, 0));
  // Without timing the per-frame percentage gives no budget, and no fault.
  run.s.rateCode = 0;
  EXPECT_EQ(RunCost(run, ChooseThreshold(run, -500, &left)), cheapest);
}

TEST(EncoderKeyFrames, AutoKeyFramesIntervalAndHints) {
  const Clip clip = MakeClip(64, 48, 12);
  const std::string path = TempPath("key.fvo");
  {
    EncoderSettings s = SettingsFor(clip, 0, 0);
    s.autoKeyPercent = 0;  // any block above the threshold makes a key frame
    Encoded e = EncodeClip(clip, s, path);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.keyMarks, std::vector<uint8_t>(12, 1));
  }
  {
    EncoderSettings s = SettingsFor(clip, 0, 0);
    s.autoKeyPercent = 100;
    s.keyInterval = 5;
    Encoded e = EncodeClip(clip, s, path);
    ASSERT_TRUE(e.ok);
    std::vector<uint8_t> want(12, 0);
    want[0] = 1;
    EXPECT_EQ(e.keyMarks, want);  // interval key frames are not marked, only tested
    Decoded d = DecodeFile(path);
    ASSERT_TRUE(d.ok);
    for (size_t f = 0; f < 12; ++f) EXPECT_EQ(d.frames[f], e.reconstructed[f]);
  }
  {
    // Hinted rates and key frames, frame 0 kept as a key frame.
    EncoderSettings s = SettingsFor(clip, 100, 100);
    std::vector<int32_t> rates(12, -1);
    rates[3] = rates[4] = 0;
    std::vector<uint8_t> marks(12, 0);
    marks[6] = 1;
    Encoded e = EncodeClip(clip, s, path, rates, marks);
    ASSERT_TRUE(e.ok);
    EXPECT_EQ(e.reconstructed[3], clip.frames[3]);
    EXPECT_EQ(e.reconstructed[4], clip.frames[4]);
  }
  std::remove(path.c_str());
}

// Palette records written for one frame, with the previous palette q.
namespace {
std::vector<uint8_t> RecordFor(const Bytes& p, const Bytes& q, uint32_t frame, bool key, bool* written) {
  const Clip clip = MakeClip(8, 8, 1);
  ClipSource source(clip);
  CompressorRun run(&source, SettingsFor(clip, 0, 0), nullptr);
  const std::string path = TempPath("pal.bin");
  BufFile f(4096);
  f.Create(path.c_str());
  run.file = &f;
  f.PutLong(0x11111111);  // the frame starts at 4
  std::memcpy(run.currentPalette, p.data(), 768);
  std::memcpy(run.paletteCopy, q.data(), 768);
  *written = WritePaletteRecord(run, 4, frame, key);
  const uint32_t end = f.Seek(BufFile::kTell);
  f.Seek(4);
  std::vector<uint8_t> bytes(end - 4);
  if (!bytes.empty()) f.Read(bytes.data(), uint32_t(bytes.size()));
  f.Close();
  std::remove(path.c_str());
  return bytes;
}
}  // namespace

TEST(EncoderPalette, RecordsKeepCopyLiteralAndKeyFrames) {
  Bytes black(768, 0), q(768), p;
  for (int i = 0; i < 768; ++i) q[i] = uint8_t((i * 7) & 0xFC);
  for (int i = 0; i < 256; ++i) q[3 * i] = uint8_t(i & 0xFC), q[3 * i + 2] = uint8_t(i);
  bool written;
  // All black at frame 0: nothing changed, the record is dropped.
  EXPECT_TRUE(RecordFor(black, black, 0, true, &written).empty());
  EXPECT_FALSE(written);
  // Only entry 200 differs (a colour found nowhere): keep 200, literal, keep 55.
  p = q;
  p[600] = 0x3F << 2, p[601] = 1 << 2, p[602] = 2 << 2;
  std::vector<uint8_t> r = RecordFor(p, q, 3, false, &written);
  EXPECT_TRUE(written);
  std::vector<uint8_t> want = {2, 0xFF, 0xC7, 0x3F, 1, 2, 0x80 + 54, 0};
  EXPECT_EQ(r, want);
  // Entries 10..100 equal the old 0..90: keep 10, copy 64 from 0, copy 27 from 64.
  p = q;
  for (int i = 10; i <= 100; ++i)
    for (int c = 0; c < 3; ++c) p[3 * i + c] = q[3 * (i - 10) + c];
  r = RecordFor(p, q, 3, false, &written);
  ASSERT_GE(r.size(), 7u);
  EXPECT_EQ(r[1], 0x89);
  EXPECT_EQ(r[2], 0x7F);
  EXPECT_EQ(r[3], 0);
  EXPECT_EQ(r[4], 0x40 + 26);
  EXPECT_EQ(r[5], 64);
  EXPECT_EQ(r[6], 0xFF);
  EXPECT_EQ(r[7], 0x80 + 26);
  // A key frame other than frame 0: 256 literal entries, length byte 193.
  r = RecordFor(p, q, 5, true, &written);
  ASSERT_EQ(r.size(), 772u);
  EXPECT_EQ(r[0], 193);
}

namespace {
// One 512 x 512 frame of full blocks whose pixel pairs run through every
// 16-bit value except `missing`, with solid blocks of colour 0 at `solid`.
Clip AllValuesClip(const std::vector<uint32_t>& missing, const std::vector<uint32_t>& solid) {
  Clip clip = MakeClip(512, 512, 1);
  Bytes& fr = clip.frames[0];
  uint32_t v = 0;
  auto next = [&] {
    do v = (v + 1) & 0xFFFF;
    while (std::find(missing.begin(), missing.end(), v) != missing.end());
    return v;
  };
  for (uint32_t b = 0; b < 128 * 128; ++b) {
    const bool isSolid = std::find(solid.begin(), solid.end(), b) != solid.end();
    for (uint32_t r = 0; r < 4; ++r) {
      uint8_t* p = &fr[((b / 128) * 4 + r) * 512 + (b % 128) * 4];
      if (isSolid) {
        std::memset(p, 0, 4);
        continue;
      }
      const uint32_t v0 = next(), v1 = next();
      p[2] = uint8_t(v0), p[3] = uint8_t(v0 >> 8), p[0] = uint8_t(v1), p[1] = uint8_t(v1 >> 8);
    }
  }
  return clip;
}

void EncodeAndExit(const Clip& clip) {
  const std::string path = TempPath("complex.fvo");
  EncodeClip(clip, SettingsFor(clip, 0, 0), path);
  std::remove(path.c_str());
  std::exit(CancelFlag ? 7 : 0);
}
}  // namespace

TEST(EncoderComplexity, TreesWithoutEscapesOrNodeMarkerAreRefused) {
  // Every value in the full tree: no room for its three escapes.
  EXPECT_EXIT(EncodeAndExit(AllValuesClip({}, {})), testing::ExitedWithCode(7), "");
  // The full tree leaves 3, 7 and 11 free, and the type tree uses exactly
  // those (solid runs of 1, 2 and 3 blocks of colour 0): no value is left
  // for the decoder's node marker.
  EXPECT_EXIT(EncodeAndExit(AllValuesClip({3, 7, 11}, {100, 102, 103, 105, 106, 107})), testing::ExitedWithCode(7), "");
  // The same frame without the solid runs is a good file.
  EXPECT_EXIT(EncodeAndExit(AllValuesClip({3, 7, 11}, {})), testing::ExitedWithCode(0), "");
}
