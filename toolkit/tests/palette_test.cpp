// Palette management: copy mode, system colours, ranges, built palettes every
// /U frames or per palette change, palette files, exact-match ties, cancel.
#include "avi_fixture.h"
#include "graphicsinput_support.h"
#include "quantiser.h"

using namespace gfxtest;

namespace {

// Builds a full 256-entry palette of 768 bytes, three per entry in red, green, blue order. {1,
// 0xFF0000} sets bytes 3 to 5 to FF 00 00, and entries not listed stay black. The index is used
// unchecked, so it must lie in 0 to 255.
Bytes Palette(std::initializer_list<std::pair<int, uint32_t>> entries) {
  Bytes p(768, 0);
  for (auto [i, rgb] : entries) {
    p[3 * i] = uint8_t(rgb >> 16);
    p[3 * i + 1] = uint8_t(rgb >> 8);
    p[3 * i + 2] = uint8_t(rgb);
  }
  return p;
}

// A true-colour AVI of solid frames (BGR), 8 x 4 pixels.
std::string SolidAvi(const TempDir& dir, const std::string& name, const std::vector<uint32_t>& colours) {
  avitest::VideoFixture fx;
  fx.width = 8;
  fx.height = 4;
  fx.bits = 24;
  for (uint32_t c : colours) {
    Bytes f;
    // One frame is 32 pixels, 8 x 4, lowest byte first: 0x204060 is stored as 60 40 20. A row
    // takes 24 bytes, already a multiple of four, so no row padding is needed.
    for (int i = 0; i < 32; ++i) f.insert(f.end(), {uint8_t(c), uint8_t(c >> 8), uint8_t(c >> 16)});
    fx.frames.push_back(f);
  }
  avitest::WriteFile(dir.File(name), avitest::MakeAvi(fx));
  return dir.File(name);
}

// Compares each 8-bit channel on its own, with a tolerance of 4: 0x204060 matches 0x244060 but not
// 0x254060. Bits above the lower 24 are ignored.
bool Near(uint32_t a, uint32_t b) {
  for (int s = 0; s < 24; s += 8)
    if (std::abs(int((a >> s) & 255) - int((b >> s) & 255)) > 4) return false;
  return true;
}

TEST(Palette, CopyModeFollowsTheInputsPalettes) {
  TempDir dir;
  Bytes a = Palette({{1, 0xFF0000}, {2, 0x00FF00}}), b = Palette({{1, 0x0000FF}, {2, 0x00FF00}});
  Bytes pixels = {1, 2, 2, 1};
  // The middle frame carries no palette of its own, so it must come out with the one before it,
  // while the third switches to b. The pixels are the same throughout, so only the palette can
  // tell the frames apart.
  WriteBytes(dir.File("p.raw"), RawFile(3, 2, 2, 100, {{a, pixels}, {{}, pixels}, {b, pixels}}));
  GraphicsInput* in = Open(dir.File("p.raw"));
  ASSERT_NE(in, nullptr);
  std::vector<Delivered> frames = ReadAllFrames(in);
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].palette, a);
  EXPECT_EQ(frames[1].palette, a);
  EXPECT_EQ(frames[2].palette, b);
  for (const Delivered& d : frames) EXPECT_EQ(d.pixels, pixels);
  EXPECT_EQ(in->PaletteBuilt, 0u);
  GraphicsClose(in);
}

TEST(Palette, EightBitFlicKeepsTheSystemColoursAndTheRange) {
  OpenArgs a;
  // Start 10 with 236 colours gives the range 10 to 245, which leaves ten entries at each end for
  // the system colours.
  a.start = 10;
  a.colours = 236;
  a.system = 1;
  a.last = 6;
  GraphicsInput* in = Open(std::string(FLIVO_TESTDATA_DIR) + "/flic/2422.flc", a);
  ASSERT_NE(in, nullptr);
  std::vector<Delivered> frames = ReadAllFrames(in);
  ASSERT_EQ(frames.size(), 6u);
  for (const Delivered& d : frames) {
    for (int i = 0; i < 10; ++i) EXPECT_EQ(0, std::memcmp(&d.palette[3 * i], SystemColors[i], 3)) << i;
    // The second ten system colours fill the top of the palette, entries 246 to 255.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(0, std::memcmp(&d.palette[3 * (246 + i)], SystemColors[10 + i], 3)) << i;
    for (uint8_t p : d.pixels) ASSERT_TRUE(p >= 10 && p <= 245) << int(p);
  }
  GraphicsClose(in);
}

TEST(Palette, TrueColourQuantisedIntoASmallRange) {
  TempDir dir;
  std::string avi = SolidAvi(dir, "t.avi", {0x204060});
  // Two colours in the picture: make the left half another colour.
  avitest::VideoFixture fx;
  fx.width = 8;
  fx.height = 4;
  fx.bits = 24;
  // Bytes go in as blue, green, red: columns 0 to 3 hold 0x204060 and columns 4 to 7 hold
  // 0xF0C010, the two colours looked up below at (0, 0) and (7, 3).
  Bytes f;
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 8; ++x) f.insert(f.end(), x < 4 ? std::initializer_list<uint8_t>{0x60, 0x40, 0x20}
                                                         : std::initializer_list<uint8_t>{0x10, 0xC0, 0xF0});
  fx.frames = {f};
  avitest::WriteFile(avi, avitest::MakeAvi(fx));
  OpenArgs a;
  a.colours = 16;
  a.start = 0;
  a.system = 2;
  GraphicsInput* in = Open(avi, a);
  ASSERT_NE(in, nullptr);
  std::vector<Delivered> frames = ReadAllFrames(in);
  ASSERT_EQ(frames.size(), 1u);
  // 16 colours of three bytes take the first 48 bytes; everything behind the range must stay zero.
  EXPECT_EQ(Bytes(frames[0].palette.begin() + 48, frames[0].palette.end()), Bytes(768 - 48, 0));
  for (uint8_t p : frames[0].pixels) EXPECT_LT(p, 16);
  EXPECT_TRUE(Near(frames[0].Colour(0, 0, 8), 0x204060));
  EXPECT_TRUE(Near(frames[0].Colour(7, 3, 8), 0xF0C010));
  EXPECT_EQ(in->PaletteBuilt, 1u);
  GraphicsClose(in);
}

TEST(Palette, BuildsEveryUFramesAndAtPaletteChanges) {
  TempDir dir;
  std::vector<uint32_t> colours;
  // The colour changes at frames 11 and 21, just where a palette is due with every = 10. Each
  // build therefore sees a single colour, and the last one covers only five frames.
  for (int i = 0; i < 25; ++i) colours.push_back(i < 10 ? 0xFF0000 : i < 20 ? 0x00FF00 : 0x0000FF);
  std::string avi = SolidAvi(dir, "u.avi", colours);
  OpenArgs a;
  a.every = 10;
  a.halftone = 2;
  g_messages = {};
  GraphicsInput* in = Open(avi, a);
  ASSERT_NE(in, nullptr);
  std::vector<Delivered> frames = ReadAllFrames(in);
  ASSERT_EQ(frames.size(), 25u);
  std::vector<std::string> builds;
  // The progress messages show when a palette was built; rfind with position 0 is a test for the
  // prefix.
  for (const std::string& m : g_messages.Of(ProgressNow))
    if (m.rfind("Analyzing", 0) == 0) builds.push_back(m);
  EXPECT_EQ(builds, (std::vector<std::string>{"Analyzing colors in frame 1 of 25...", "Analyzing colors in frame 11 of 25...",
                                              "Analyzing colors in frame 21 of 25..."}));
  for (int i = 0; i < 25; ++i) EXPECT_TRUE(Near(frames[i].Colour(3, 2, 8), colours[i])) << i;
  GraphicsClose(in);

  // /P1: one palette from the whole input; /P2: a palette from the frames up
  // to the input's palette change, the next from there on.
  Bytes red = Palette({{1, 0xFF0000}}), blue = Palette({{1, 0x0000FF}});
  // Every pixel is index 1, so the picture's colour depends on palette entry 1 alone: red for
  // frames 1 to 3, blue for 4 to 6.
  Bytes pixels(4, 1);
  WriteBytes(dir.File("c.raw"),
             RawFile(6, 2, 2, 100, {{red, pixels}, {{}, pixels}, {{}, pixels}, {blue, pixels}, {{}, pixels}, {{}, pixels}}));
  struct Case {
    uint32_t mode;
    std::vector<std::string> builds;
  } cases[] = {{1, {"Analyzing colors in frame 1 of 6..."}},
               {2, {"Analyzing colors in frame 1 of 6...", "Analyzing colors in frame 4 of 6..."}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // Drops the interval and halftone settings of the first part, so that only the mode differs
    // between the cases.
    a = {};
    a.mode = c.mode;
    g_messages = {};
    in = Open(dir.File("c.raw"), a);
    ASSERT_NE(in, nullptr);
    frames = ReadAllFrames(in);
    ASSERT_EQ(frames.size(), 6u);
    builds.clear();
    for (const std::string& m : g_messages.Of(ProgressNow))
      if (m.rfind("Analyzing", 0) == 0) builds.push_back(m);
    EXPECT_EQ(builds, c.builds);
    // Compared exactly, without the tolerance used above. In mode 1 the single palette has to hold
    // both red and blue.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(frames[i].Colour(0, 0, 2), i < 3 ? 0xFF0000u : 0x0000FFu) << i;
    GraphicsClose(in);
  }
}

TEST(Palette, ExactMatchTies) {
  TempDir dir;
  // Entries 20, 25 and 27 hold the same colour.
  Bytes palette = Palette({{20, 0x0A141E}, {25, 0x0A141E}, {27, 0x0A141E}, {30, 0xFFFFFF}});
  Bytes pixels = {20, 25, 27, 30};
  WriteBytes(dir.File("t.raw"), RawFile(1, 4, 1, 100, {{palette, pixels}}));
  // The second case covers entries 22 to 255 (22 + 234 = 256), so 25 and 27 keep their own index
  // although their colours are equal, and only 20 has to move.
  struct Case {
    uint32_t start, colours, system;
    Bytes expected;
  } cases[] = {
      {0, 256, 1, {20, 25, 27, 30}},   // every entry in the range maps to itself
      {22, 234, 2, {25, 25, 27, 30}},  // 20 lies outside: the lower exact match in the range
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.start);
    OpenArgs a;
    a.start = c.start;
    a.colours = c.colours;
    a.system = c.system;
    GraphicsInput* in = Open(dir.File("t.raw"), a);
    ASSERT_NE(in, nullptr);
    std::vector<Delivered> frames = ReadAllFrames(in);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].pixels, c.expected);
    GraphicsClose(in);
  }
}

TEST(Palette, PaletteFileAndCancelledBuild) {
  TempDir dir;
  Bytes fixed = Palette({{0, 0x000000}, {1, 0xFF0000}, {2, 0x00FF00}, {3, 0x0000FF}});
  WriteBytes(dir.File("pal.raw"), RawFile(1, 2, 2, 100, {{fixed, Bytes(4, 0)}}));
  // Neither colour is in the palette file: 0xF00808 is nearest to entry 1, pure red, and 0x0808F0
  // to entry 3, pure blue. The pixel values expected below follow from that.
  std::string avi = SolidAvi(dir, "v.avi", {0xF00808, 0x0808F0});
  std::string paletteFile = dir.File("pal.raw");
  OpenArgs a;
  a.paletteFile = paletteFile.c_str();
  a.system = 2;
  a.halftone = 2;
  GraphicsInput* in = Open(avi, a);
  ASSERT_NE(in, nullptr);
  std::vector<Delivered> frames = ReadAllFrames(in);
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].palette, fixed);
  EXPECT_EQ(frames[0].pixels, Bytes(32, 1));
  EXPECT_EQ(frames[1].pixels, Bytes(32, 3));
  GraphicsClose(in);

  g_messages = {};
  paletteFile = dir.File("absent.raw");
  // The options hold a bare pointer into the string, which the assignment above may have
  // invalidated, so it is taken again.
  a.paletteFile = paletteFile.c_str();
  in = Open(avi, a);
  // A missing palette file does not make the open fail; the error comes with the first frame asked
  // for.
  ASSERT_NE(in, nullptr);
  EXPECT_FALSE(GraphicsNextFrame(in));
  EXPECT_EQ(g_messages.Of(ProgressError).back(), "Error opening palette graphics file.");
  GraphicsClose(in);

  // A cancel while counting colours: the frame is still delivered, and no
  // further palette is built for this input.
  std::vector<uint32_t> colours(6, 0x336699);
  avi = SolidAvi(dir, "c.avi", colours);
  a = {};
  // Six frames at this interval would call for palettes at frames 1, 3 and 5, so a single analysis
  // message at the end shows that the later builds were dropped.
  a.every = 2;
  a.halftone = 2;
  g_messages = {};
  g_messages.cancelOn = "Analyzing";
  in = Open(avi, a);
  ASSERT_NE(in, nullptr);
  EXPECT_TRUE(GraphicsNextFrame(in));
  EXPECT_EQ(in->PaletteSource, nullptr);
  // Nothing is cancelled from here on: the one cancel above must be enough to keep the remaining
  // five frames from starting another build.
  g_messages.cancelOn.clear();
  EXPECT_EQ(ReadAllFrames(in).size(), 5u);
  size_t analyzing = 0;
  // Looks through messages of every kind, and adds one for each whose text begins with the prefix.
  for (auto& m : g_messages.all) analyzing += m.second.rfind("Analyzing", 0) == 0;
  EXPECT_EQ(analyzing, 1u);
  GraphicsClose(in);
}

}  // namespace
