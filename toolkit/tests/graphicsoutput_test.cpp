// Graphics switches and the flic / image-series output, with the written
// files checked by ImageMagick.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../../platform/imaging/tests/imagemagick.h"
#include "graphicsoutput.h"

namespace {

using imagetest::Bytes;
namespace fs = std::filesystem;

std::vector<std::string> messages;
bool Record(int32_t type, const char* text) {
  messages.push_back(std::to_string(type) + ":" + text);
  return false;
}

struct Switches {
  char paletteFile[kPaletteFileChars];
  uint8_t t, d, p;
  int32_t q, i, u, e, s, h, w, y, x;
  bool hasFile;
  std::string rest;
};

Switches Read(const std::string& text) {
  Switches v{};
  char line[512];
  std::snprintf(line, sizeof line, "%s", text.c_str());
  v.hasFile = GetGraphicsSwitches(v.paletteFile, &v.t, &v.d, &v.q, &v.i, &v.u, &v.p, &v.e, &v.s, &v.h, &v.w, &v.y,
                                  &v.x, line);
  v.rest = line;
  return v;
}

TEST(GraphicsSwitches, Defaults) {
  struct Case {
    const char* line;
    int32_t q, i, u;
  } cases[] = {
      {"in out", 256, 0, 65536},       {"/Q0", 256, 0, 65536}, {"/Q100", 100, 78, 65536},
      {"/I156 /Q100", 100, 156, 65536}, {"/U0", 256, 0, 65536}, {"/U10 /Q236 /I10", 236, 10, 10},
  };
  for (const Case& c : cases) {
    Switches v = Read(c.line);
    EXPECT_EQ(v.q, c.q) << c.line;
    EXPECT_EQ(v.i, c.i) << c.line;
    EXPECT_EQ(v.u, c.u) << c.line;
  }
  Switches v = Read("a.flc /S5/E9 /X4 /Y6 /W64 /H48 /P2 /T1 /D2 /&\"pal file.bmp\" out.fvo");
  EXPECT_EQ(v.s, 5);
  EXPECT_EQ(v.e, 9);
  EXPECT_EQ(v.x, 4);
  EXPECT_EQ(v.y, 6);
  EXPECT_EQ(v.w, 64);
  EXPECT_EQ(v.h, 48);
  EXPECT_EQ(v.p, 2);
  EXPECT_EQ(v.t, 1);
  EXPECT_EQ(v.d, 2);
  EXPECT_TRUE(v.hasFile);
  EXPECT_STREQ(v.paletteFile, "pal file.bmp");
  EXPECT_FALSE(SwitchLeftOnLine(v.rest.c_str()));
  EXPECT_EQ(v.rest.substr(0, 5), "a.flc");
  EXPECT_EQ(v.rest.substr(v.rest.size() - 7), "out.fvo");
  EXPECT_FALSE(Read("a.flc").hasFile);
}

TEST(GraphicsSwitches, ValuesOutsideTheirRangesAreRefused) {
  // The refusal sets the process's cancel flag: run it in a child process.
  for (const char* line : {"/X-4", "/Y-1", "/W-64", "/H40000", "/W2147483647", "/Q300", "/Q-5", "/I200 /Q100",
                           "/Q16 /I-1", "/U-3", "/U70000", "/P3", "/T258", "/D-1"}) {
    EXPECT_EXIT(
        {
          Switches v = Read(line);
          std::exit(CancelFlag && v.x == 0 && v.y == 0 && v.w == 0 && v.h == 0 ? 7 : 1);
        },
        ::testing::ExitedWithCode(7), "")
        << line;
  }
}

// Frames: 8-bit, 13 x 5 in rows of 16 bytes, with a palette of 256 entries.
constexpr uint32_t kW = 13, kH = 5, kPitch = 16;

Bytes FramePixels(int n) {
  Bytes f(kPitch * kH, 0xEE);  // pitch padding is never written out
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) f[y * kPitch + x] = uint8_t(x * 19 + y * 7 + n * 3);
  return f;
}

Bytes FramePalette() {
  Bytes p(768);
  for (int i = 0; i < 768; ++i) p[i] = uint8_t(i * 11 + i / 3);
  return p;
}

Bytes ExpectedRgb(const Bytes& pixels, const Bytes& palette) {
  Bytes rgb;
  for (uint32_t y = 0; y < kH; ++y)
    for (uint32_t x = 0; x < kW; ++x) {
      const uint8_t* e = &palette[3 * pixels[y * kPitch + x]];
      rgb.insert(rgb.end(), e, e + 3);
    }
  return rgb;
}

TEST(GraphicsOutput, SeriesNamesFollowTheFrameCount) {
  imagetest::ScratchDir dir;
  Bytes palette = FramePalette();
  GraphicsOutput* out = OutputOpen(kOutputOverwrite, Record, 100, kPitch, kH, kW, 25, (dir / "out.bmp").c_str());
  ASSERT_NE(out, nullptr);
  for (int n = 0; n < 25; ++n) ASSERT_TRUE(OutputWriteFrame(palette.data(), FramePixels(n).data(), out));
  EXPECT_STREQ(out->displayName, "out00.bmp to out24.bmp");
  EXPECT_FALSE(fs::exists(dir / "out00.bmp"));  // written aside until the series is whole
  const uint64_t closed = OutputClose(out);
  uint64_t total = 0;
  for (int n = 0; n < 25; ++n) {
    std::string name = dir / ("out" + std::string(n < 10 ? "0" : "") + std::to_string(n) + ".bmp");
    ASSERT_TRUE(fs::exists(name)) << name;
    total += fs::file_size(name);
  }
  EXPECT_EQ(closed, total);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 25);
  EXPECT_EQ(imagetest::MagickRgb(dir / "out07.bmp"), ExpectedRgb(FramePixels(7), palette));

  // One frame: exactly the name given; a "%" in the name is an ordinary character.
  out = OutputOpen(kOutputOverwrite, Record, 100, kPitch, kH, kW, 1, (dir / "one%d%s.pcx").c_str());
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(OutputWriteFrame(palette.data(), FramePixels(1).data(), out));
  EXPECT_STREQ(out->displayName, "one%d%s.pcx");
  EXPECT_GT(OutputClose(out), 0u);
  EXPECT_TRUE(fs::exists(dir / "one%d%s.pcx"));
  // Digits: 2..9 frames one digit, 1000 four; the extension keeps its case.
  struct Case {
    uint32_t frames;
    const char* first;
  } cases[] = {{2, "d0.GIF"}, {9, "d0.GIF"}, {100, "d000.GIF"}, {1000, "d0000.GIF"}, {10000, "d00000.GIF"}};
  for (const Case& c : cases) {
    out = OutputOpen(kOutputOverwrite, Record, 100, kPitch, kH, kW, c.frames, (dir / "d.GIF").c_str());
    ASSERT_NE(out, nullptr);
    ASSERT_TRUE(OutputWriteFrame(palette.data(), FramePixels(0).data(), out));
    EXPECT_STREQ(out->displayName, c.first) << c.frames;
    OutputClose(out);
  }
}

TEST(GraphicsOutput, EveryKindWritesWhatImageMagickReadsBack) {
  imagetest::ScratchDir dir;
  Bytes palette = FramePalette(), pixels = FramePixels(4);
  Bytes expected = ExpectedRgb(pixels, palette);
  struct Case {
    const char* name;
    const char* type;  // ImageMagick's %[type]
    int tolerance;
  } cases[] = {{"k.bmp", "Palette", 0}, {"k.tga", "", 0}, {"k.tif", "Palette", 0},
               {"k.pcx", "Palette", 0}, {"k.gif", "Palette", 0},  {"k.jpg", "", 12}};
  for (const Case& c : cases) {
    GraphicsOutput* out = OutputOpen(kOutputOverwrite, Record, 100, kPitch, kH, kW, 1, (dir / c.name).c_str());
    ASSERT_NE(out, nullptr) << c.name;
    ASSERT_TRUE(OutputWriteFrame(palette.data(), pixels.data(), out));
    const uint64_t closed = OutputClose(out);
    EXPECT_EQ(closed, fs::file_size(dir / c.name));
    Bytes back = imagetest::MagickRgb(dir / c.name);
    ASSERT_EQ(back.size(), expected.size()) << c.name;
    int worst = 0;
    for (size_t i = 0; i < back.size(); ++i) worst = std::max(worst, std::abs(int(back[i]) - int(expected[i])));
    EXPECT_LE(worst, c.tolerance) << c.name;
    if (*c.type) {
      EXPECT_EQ(imagetest::Capture("identify -format '%[type]' " + (dir / c.name)), c.type) << c.name;
    }
  }
  // TGA frames go out in true colour, run-length coded (type 10).
  EXPECT_EQ(imagetest::ReadFile(dir / "k.tga")[2], 10);
  EXPECT_EQ(imagetest::Capture("identify -format '%[compression]' " + (dir / "k.tga")), "RLE");
  {
  }
}

TEST(GraphicsOutput, FlicForBareNamesAndFlcAndTheRest) {
  imagetest::ScratchDir dir;
  Bytes palette = FramePalette();
  messages.clear();
  GraphicsOutput* out = OutputOpen(kOutputOverwrite, Record, -6667, kPitch, kH, kW, 3, (dir / "movie").c_str());
  ASSERT_NE(out, nullptr);
  for (int n = 0; n < 3; ++n) ASSERT_TRUE(OutputWriteFrame(palette.data(), FramePixels(n).data(), out));
  EXPECT_EQ(std::string(out->displayName), dir / "movie.flc");
  uint64_t size = OutputClose(out);
  EXPECT_EQ(size, fs::file_size(dir / "movie.flc"));
  FlicReader r;
  ASSERT_TRUE(FlicOpen(r, (dir / "movie.flc").c_str()));
  EXPECT_EQ(r.frameCount, 3u);
  EXPECT_EQ(r.width, 16u);  // 13 rounded up to 4
  EXPECT_EQ(r.framePeriod, -6667);
  Bytes frame(size_t(r.width) * r.height);
  FlicReadFrame(r, frame.data());
  FlicReadFrame(r, frame.data());
  Bytes want = FramePixels(1);
  for (uint32_t y = 0; y < kH; ++y)
    EXPECT_TRUE(std::equal(want.begin() + y * kPitch, want.begin() + y * kPitch + kW, frame.begin() + y * 16));
  EXPECT_TRUE(messages.empty());

  // Any other extension: an error, or silence for the compressor's probe.
  EXPECT_EQ(OutputOpen(kOutputOverwrite, Record, 100, kPitch, kH, kW, 3, (dir / "x.fvo").c_str()), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "2:Unsupported output file type.");
  EXPECT_EQ(OutputOpen(kOutputOverwrite | kOutputProbe, Record, 100, kPitch, kH, kW, 3, (dir / "x.fvo").c_str()),
            nullptr);
  EXPECT_EQ(messages.size(), 1u);
  EXPECT_EQ(OutputOpen(kOutputOverwrite, nullptr, 100, kPitch, kH, kW, 3, (dir / "x.avi").c_str()), nullptr);
}

TEST(GraphicsOutput, FailedWritesFailTheOutput) {
  imagetest::ScratchDir dir;
  Bytes palette = FramePalette();
  messages.clear();
  // A series in a missing folder: refused at once, naming its first file.
  EXPECT_EQ(OutputOpen(kOutputOverwrite, Record, 100, kPitch, kH, kW, 10, (dir / "missing/s.bmp").c_str()), nullptr);
  ASSERT_EQ(messages.size(), 1u);
  // The specified text, then the file and the system's reason.
  EXPECT_EQ(messages[0], "2:Error writing the output.\nCannot write " + (dir / "missing/s00.bmp") +
                             ": No such file or directory");
  // A flic that cannot be created.
  EXPECT_EQ(OutputOpen(kOutputOverwrite, Record, 100, kPitch, kH, kW, 10, (dir / "missing/f.flc").c_str()), nullptr);
  EXPECT_EQ(messages.back(), "2:Error creating the output flic.\nCannot write " + (dir / "missing/f.flc") +
                                 ": No such file or directory");
}

// A series is put in place whole or not at all: a run that failed or was
// cancelled (the caller marks it failed) keeps the old series as it was and
// adds none of its files; without leave to replace, a file that appeared
// under the first name meanwhile stops the whole series; a name that cannot
// take its file is found before anything moves.
TEST(GraphicsOutput, SeriesIsPutInPlaceWholeOrNotAtAll) {
  Bytes palette = FramePalette();
  const Bytes old{1, 2, 3};
  struct Case {
    const char* what;
    int flags;
    void (*meanwhile)(const fs::path& dir);  // before closing
    bool failed;
    uint64_t placed;                          // frames put in place
    const char* error;
  } cases[] = {
      {"whole", kOutputOverwrite, nullptr, false, 3, nullptr},
      {"failed or cancelled", kOutputOverwrite, nullptr, true, 0, nullptr},
      {"another run took the first name", kOutputOverwrite | kOutputNoReplace,
       [](const fs::path& d) { imagetest::WriteFile(d / "s0.bmp", {9}); }, false, 0, "s0.bmp: File exists"},
      {"a later name became a folder", kOutputOverwrite,
       [](const fs::path& d) { fs::remove(d / "s2.bmp"), fs::create_directory(d / "s2.bmp"); }, false, 0, "s2.bmp: Is a directory"},
  };
  for (const Case& c : cases) {
    imagetest::ScratchDir dir;
    const bool oldSeries = !(c.flags & kOutputNoReplace);  // else the names are free when asked
    if (oldSeries)
      for (const char* n : {"s0.bmp", "s1.bmp", "s2.bmp", "s3.bmp"}) imagetest::WriteFile(dir / n, old);
    messages.clear();
    GraphicsOutput* out = OutputOpen(c.flags, Record, 100, kPitch, kH, kW, 3, (dir / "s.bmp").c_str());
    ASSERT_NE(out, nullptr) << c.what;
    for (int n = 0; n < 3; ++n) ASSERT_TRUE(OutputWriteFrame(palette.data(), FramePixels(n).data(), out));
    if (c.meanwhile) c.meanwhile(dir.path());
    out->failed = c.failed;
    EXPECT_EQ(OutputClose(out) != 0, c.placed != 0) << c.what;
    for (int n = 0; n < 3; ++n) {
      const fs::path name = dir / ("s" + std::to_string(n) + ".bmp");
      if (c.placed) {
        EXPECT_EQ(imagetest::MagickRgb(name), ExpectedRgb(FramePixels(n), palette)) << c.what;
      } else if (oldSeries && fs::is_regular_file(name)) {
        EXPECT_EQ(imagetest::ReadFile(name), old) << c.what;
      }
    }
    if (oldSeries) {
      EXPECT_EQ(imagetest::ReadFile(dir / "s3.bmp"), old) << c.what;  // not of this run
    }
    if (c.error) {
      ASSERT_EQ(messages.size(), 1u) << c.what;
      EXPECT_NE(messages[0].find(c.error), std::string::npos) << messages[0];
    } else {
      EXPECT_TRUE(messages.empty()) << c.what;
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    const std::vector<std::string> want =
        oldSeries ? std::vector<std::string>{"s0.bmp", "s1.bmp", "s2.bmp", "s3.bmp"} : std::vector<std::string>{"s0.bmp"};
    EXPECT_EQ(names, want) << c.what;  // nothing written aside is left
  }
}

TEST(GraphicsOutput, DeclinedOverwriteCancels) {
  imagetest::ScratchDir dir;
  imagetest::WriteFile(dir / "old00.bmp", {1, 2, 3});
  imagetest::WriteFile(dir / "old.flc", {1, 2, 3});
  messages.clear();
  // Without a window or terminal the question takes its default answer, No.
  EXPECT_EQ(OutputOpen(0, Record, 100, kPitch, kH, kW, 20, (dir / "old.bmp").c_str()), nullptr);
  EXPECT_EQ(OutputOpen(0, Record, 100, kPitch, kH, kW, 20, (dir / "old").c_str()), nullptr);
  EXPECT_EQ(messages, (std::vector<std::string>{"3:", "3:"}));
  EXPECT_EQ(imagetest::ReadFile(dir / "old.flc"), (Bytes{1, 2, 3}));
}

}  // namespace
