// Colour remapping: FlivoColorTrans tables and FlivoColorRemap's nearest
// entries of a caller palette in every layout, checked by decoding frames
// whose colours the model translates the same way.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "support/movie_util.h"

using namespace fvotest;

namespace {

using Table = std::array<uint8_t, 256>;

// Frame 0 shows every colour once as a solid block; later frames are mixed
// two-colour and full blocks (with escape leaves in the trees).
struct RemapMovie {
  MoviePlan plan;
  WrittenMovie written;
  Palette6 palette;
};

RemapMovie MakeRemapMovie(uint64_t seed) {
  RemapMovie r;
  Rng rng(seed);
  SimpleMovie sm;
  sm.width = 64, sm.height = 64, sm.escapeLeaves = true;
  Image all(64, 64);
  for (uint32_t b = 0; b < 256; ++b)
    for (uint32_t y = 0; y < 4; ++y)
      for (uint32_t x = 0; x < 4; ++x) all.at(b % 16 * 4 + x, b / 16 * 4 + y) = uint8_t(b);
  sm.pictures = {all, ChangedPicture(all, rng, 70), MixedPicture(64, 64, rng)};
  sm.pictures.push_back(ChangedPicture(sm.pictures.back(), rng, 30));
  r.palette = RandomPalette(rng);
  sm.palettes.assign(4, r.palette);
  r.plan = BuildPlan(sm);
  r.written = WriteMovie(r.plan);
  return r;
}

// Opens, lets `setup` set the translation, and decodes `steps` frames,
// comparing with the model translated by `table` (null: untranslated).
void PlayTranslated(const RemapMovie& r, const std::function<void(FlivoMovie*)>& setup, const uint8_t* table,
                    uint32_t steps = 6) {
  MoviePtr m = OpenBytes(r.written.bytes);
  ASSERT_TRUE(m);
  Target t = Target::For(64, 64);
  ASSERT_TRUE(t.Attach(m.get()));
  setup(m.get());
  ReferencePlayer ref(r.plan, r.written);
  for (uint32_t k = 0; k < steps; ++k) {
    uint32_t f = m->CurrentFrame;
    FlivoDoFrame(m.get());
    ref.Apply(f, table);
    ASSERT_EQ(FirstDifference(ref.picture(), ReadBack(t, 64, 64, YMode::Normal)), "") << "frame " << f;
    FlivoNextFrame(m.get());
  }
}

// The nearest-entry rule worked out directly: the scan starts at entry i
// (entry 0 when i >= count) and wraps; the first strictly nearer entry wins.
Table NearestEntries(const Palette8& file, const std::vector<std::array<uint8_t, 3>>& caller) {
  Table t{};
  const uint32_t count = uint32_t(std::min<size_t>(caller.size(), 256));
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t start = i < count ? i : 0, best = UINT32_MAX;
    for (uint32_t j = 0; j < count; ++j) {
      uint32_t e = (start + j) % count;
      uint32_t d = 0;
      for (int c = 0; c < 3; ++c) {
        int diff = int(caller[e][c]) - int(file[3 * i + c]);
        d += uint32_t(diff * diff);
      }
      if (d < best) best = d, t[i] = uint8_t(e);
      if (d == 0) break;
    }
  }
  return t;
}

// Lays out caller entries as `flags` says, with noise in the bytes that must
// not be read (high bytes of 16-bit components, the spare byte).
Bytes Layout(const std::vector<std::array<uint8_t, 3>>& entries, uint32_t flags) {
  uint32_t size = flags & 4 ? 4 : 3;
  uint32_t pos[3] = {0, 1, 2};
  if ((flags & 12) == 12) pos[0] = 1, pos[1] = 2, pos[2] = 3;
  if (flags & 2) std::swap(pos[0], pos[2]);
  uint32_t width = flags & 1 ? 2 : 1;
  Bytes out(entries.size() * size * width, 0x5A);
  for (size_t e = 0; e < entries.size(); ++e)
    for (int c = 0; c < 3; ++c) out[(e * size + pos[c]) * width] = entries[e][c];
  return out;
}

std::vector<std::array<uint8_t, 3>> RandomEntries(Rng& rng, size_t n) {
  std::vector<std::array<uint8_t, 3>> v(n);
  for (auto& e : v) e = {uint8_t(rng.Next()), uint8_t(rng.Next()), uint8_t(rng.Next())};
  return v;
}

}  // namespace

TEST(Remap, TranslationTableAppliesToColoursSolidsAndFullBlocks) {
  RemapMovie r = MakeRemapMovie(61);
  Table table;
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(i * 7 + 3);  // a permutation
  PlayTranslated(r, [&](FlivoMovie* m) { FlivoColorTrans(m, table.data()); }, table.data());
}

TEST(Remap, LaterTranslationReplacesTheEarlierOne) {
  RemapMovie r = MakeRemapMovie(62);
  Table first, second, identity;
  for (int i = 0; i < 256; ++i) first[i] = uint8_t(255 - i), second[i] = uint8_t(i / 2), identity[i] = uint8_t(i);
  PlayTranslated(r, [&](FlivoMovie* m) {
    FlivoColorTrans(m, first.data());
    FlivoColorTrans(m, second.data());
  }, second.data());
  // Identity after a remap restores the file's own colours.
  std::vector<std::array<uint8_t, 3>> grey;
  for (int i = 0; i < 8; ++i) grey.push_back({uint8_t(i * 32), uint8_t(i * 32), uint8_t(i * 32)});
  Bytes pal = Layout(grey, 0);
  PlayTranslated(r, [&](FlivoMovie* m) {
    FlivoColorRemap(m, pal.data(), 8, 0);
    FlivoColorTrans(m, identity.data());
  }, nullptr);
}

TEST(Remap, CallerPaletteHoldingTheFilePaletteMapsEveryColourToItself) {
  // Even duplicated file colours (12 and 77 here) map to themselves: the
  // scan starts at the colour's own index and stops at distance 0.
  RemapMovie r = MakeRemapMovie(63);
  std::copy_n(&r.palette[3 * 12], 3, &r.palette[3 * 77]);
  r.plan.frames[0].palette = PaletteItemsFor(Palette6{}, r.palette);
  for (size_t f = 1; f < r.plan.frames.size(); ++f) r.plan.frames[f].palette.reset();
  r.written = WriteMovie(r.plan);
  Palette8 file = Widen(r.palette);
  std::vector<std::array<uint8_t, 3>> same(256);
  for (int i = 0; i < 256; ++i) same[i] = {file[3 * i], file[3 * i + 1], file[3 * i + 2]};
  Table identity;
  for (int i = 0; i < 256; ++i) identity[i] = uint8_t(i);
  ASSERT_EQ(NearestEntries(file, same), identity);
  Bytes pal = Layout(same, 0);
  PlayTranslated(r, [&](FlivoMovie* m) { FlivoColorRemap(m, pal.data(), 256, 0); }, identity.data());
}

TEST(Remap, EquallyNearEntriesResolveInScanOrder) {
  // File colours 2 and 150 are the same colour; caller entries 3 and 200 are
  // equally near to it and nothing is nearer: 150 picks 200 (its scan starts
  // at 150), 2 picks 3.
  RemapMovie r = MakeRemapMovie(64);
  Palette6& p = r.palette;
  for (int c = 0; c < 3; ++c) p[3 * 2 + c] = p[3 * 150 + c] = 20;  // widened 81
  r.plan.frames[0].palette = PaletteItemsFor(Palette6{}, p);
  for (size_t f = 1; f < r.plan.frames.size(); ++f) r.plan.frames[f].palette.reset();
  r.written = WriteMovie(r.plan);
  std::vector<std::array<uint8_t, 3>> caller(256, {255, 255, 255});
  caller[3] = {81 + 10, 81, 81};
  caller[200] = {81, 81 - 10, 81};
  Table expect = NearestEntries(Widen(p), caller);
  ASSERT_EQ(expect[150], 200);
  ASSERT_EQ(expect[2], 3);
  Bytes pal = Layout(caller, 0);
  PlayTranslated(r, [&](FlivoMovie* m) { FlivoColorRemap(m, pal.data(), 256, 0); }, expect.data());
}

class RemapLayouts : public testing::TestWithParam<uint32_t> {};

TEST_P(RemapLayouts, SameColoursInEveryLayout) {
  const uint32_t flags = GetParam();
  RemapMovie r = MakeRemapMovie(65);
  Rng rng(66);
  for (uint32_t count : {1u, 16u, 100u, 256u, 300u}) {
    std::vector<std::array<uint8_t, 3>> caller = RandomEntries(rng, count);
    Table expect = NearestEntries(Widen(r.palette), caller);
    Bytes pal = Layout(caller, flags);
    SCOPED_TRACE(testing::Message() << "flags " << flags << " count " << count);
    PlayTranslated(r, [&](FlivoMovie* m) { FlivoColorRemap(m, pal.data(), count, flags); }, expect.data(), 3);
  }
}

INSTANTIATE_TEST_SUITE_P(Flags, RemapLayouts, testing::Values(0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 12u, 13u, 14u, 15u));

TEST(Remap, CountZeroIsHarmless) {
  RemapMovie r = MakeRemapMovie(67);
  uint8_t dummy[4] = {};
  MoviePtr m = OpenBytes(r.written.bytes);
  Target t = Target::For(64, 64);
  ASSERT_TRUE(t.Attach(m.get()));
  FlivoColorRemap(m.get(), dummy, 0, 0);
  FlivoColorRemap(m.get(), nullptr, 0, 0);
  for (int k = 0; k < 4; ++k) {
    FlivoDoFrame(m.get());
    FlivoNextFrame(m.get());
  }
}

TEST(Remap, ResetValuesAndEscapesAreTranslated) {
  // Escapes of the colour and full trees that yield the reset value 0 at the
  // start of a frame, and escapes of translated values, all come out
  // translated; type escapes keep their run while the solid colour changes.
  auto tree = [](std::vector<uint16_t> values, std::array<uint16_t, 3> escapes) {
    std::vector<std::pair<uint32_t, uint64_t>> w;
    for (uint16_t v : values) w.push_back({v, 2});
    for (uint16_t e : escapes) w.push_back({e, 1});
    VideoTree t = VideoTree::Explicit(HuffmanCodes(w), escapes);
    t.preferShortest = false;
    return t;
  };
  RemapMovie r;
  r.plan.width = 16, r.plan.height = 8;  // 8 blocks
  r.plan.trees[kType] = tree({0x0003, 0x0503, 0x0001, 0x0000, 0x1007}, {0x0100, 0x0200, 0x0300});
  r.plan.trees[kColour] = tree({0x0102}, {0x0001, 0x0002, 0x0004});
  r.plan.trees[kMask] = tree({0x1111}, {0x0005, 0x0006, 0x0007});
  r.plan.trees[kFull] = tree({0x0A0B}, {0x0008, 0x0009, 0x000A});
  auto esc = [](uint8_t t, int8_t k) { return Symbol{t, 0, k}; };
  VideoBuilder vb;
  vb.Raw({kType, 0x0000}).Raw(esc(kColour, 0)).Raw({kMask, 0x1111});  // colour from the reset slot
  vb.Raw({kType, 0x0001}).Raw(esc(kFull, 1)).Raw({kFull, 0x0A0B}).Raw(esc(kFull, 1)).Raw(esc(kFull, 0));
  vb.Raw(esc(kFull, 2)).Raw({kFull, 0x0A0B}).Raw(esc(kFull, 1)).Raw(esc(kFull, 2));
  vb.Raw({kType, 0x0503}).Raw(esc(kType, 0));                          // solid 5 twice
  vb.Raw({kType, 0x0000}).Raw({kColour, 0x0102}).Raw(esc(kMask, 0));
  vb.Raw({kType, 0x1007});                                             // solid 16, two blocks
  vb.Raw(esc(kType, 2));
  r.plan.frames.push_back(FramePlan{std::vector<PaletteItem>{PaletteItem::Keep(128), PaletteItem::Keep(128)},
                                    {}, vb.Symbols(), std::nullopt});
  r.written = WriteMovie(r.plan);
  Image check(16, 8);
  ASSERT_NO_THROW(ApplyVideo(r.written.values[0], check));
  Table table;
  for (int i = 0; i < 256; ++i) table[i] = uint8_t(i * 5 + 17);
  MoviePtr m = OpenBytes(r.written.bytes);
  Target t = Target::For(16, 8);
  ASSERT_TRUE(t.Attach(m.get()));
  FlivoColorTrans(m.get(), table.data());
  for (int k = 0; k < 3; ++k) {
    FlivoDoFrame(m.get());
    Image want(16, 8);
    ApplyVideo(r.written.values[0], want, table.data());
    ASSERT_EQ(FirstDifference(want, ReadBack(t, 16, 8, YMode::Normal)), "") << "pass " << k;
    FlivoNextFrame(m.get());
  }
}
