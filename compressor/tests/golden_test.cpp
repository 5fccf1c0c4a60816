// Output stability: the compressed files, the frames the library decodes
// from them and the palettes the quantiser makes, held byte for byte against
// hashes recorded from a build known to be right. Inputs are generated clips
// and histograms, the outside flic files, and clips made by ImageMagick and
// GStreamer. Speed work on the encoder, the decoder or the quantiser must
// leave every hash as it is.
//
// FLIVO_PRINT_HASHES=1 prints the table of current hashes (to record a new
// intended change of output, paste it over kExpected).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "clip.h"
#include "quantiser.h"

using namespace cliptest;

namespace {

const std::map<std::string, uint64_t> kExpected = {
    {"moving.r0.fvo", 0xa576e6254170f0dbull},
    {"moving.r0.frames", 0x9525d9683e100101ull},
    {"moving.r0.double", 0x0bc1e4c4c135cd99ull},
    {"moving.dflt.fvo", 0xa576e6254170f0dbull},
    {"moving.dflt.frames", 0x9525d9683e100101ull},
    {"moving.dflt.double", 0x0bc1e4c4c135cd99ull},
    {"noise.r0.fvo", 0x281699141648ecaaull},
    {"noise.r0.frames", 0xbc181b22ebe23546ull},
    {"noise.r0.double", 0xb47bd5aae9dccb91ull},
    {"noise.dflt.fvo", 0x281699141648ecaaull},
    {"noise.dflt.frames", 0xbc181b22ebe23546ull},
    {"noise.dflt.double", 0xb47bd5aae9dccb91ull},
    {"a_fli.r0.fvo", 0xf7a0ec47101ec455ull},
    {"a_fli.r0.frames", 0xa113ab6ed1fbbf8full},
    {"a_fli.r0.double", 0x2858bba1e97b873eull},
    {"a_fli.dflt.fvo", 0xf7a0ec47101ec455ull},
    {"a_fli.dflt.frames", 0xa113ab6ed1fbbf8full},
    {"a_fli.dflt.double", 0x2858bba1e97b873eull},
    {"2422_flc.r0.fvo", 0x821423e8cdf215d6ull},
    {"2422_flc.r0.frames", 0x1992f64015f9e859ull},
    {"2422_flc.r0.double", 0xff3426d85388bfd4ull},
    {"2422_flc.dflt.fvo", 0x6e56d708bb4e1df1ull},
    {"2422_flc.dflt.frames", 0x4631f828f21876b1ull},
    {"2422_flc.dflt.double", 0xb717c909b15cef34ull},
    {"rose_pan.r0.fvo", 0x1903a0c540a1f01bull},
    {"rose_pan.r0.frames", 0xdd632de6afa394eaull},
    {"rose_pan.r0.double", 0xdd1fc491f50fb6a1ull},
    {"rose_pan.dflt.fvo", 0xaa124fc22a202f0aull},
    {"rose_pan.dflt.frames", 0x1d6fdb22437ebacfull},
    {"rose_pan.dflt.double", 0x09e48d145c439fd9ull},
    {"snow.r0.fvo", 0x359d4187b78088ceull},
    {"snow.r0.frames", 0x3f955e1b95afee1dull},
    {"snow.r0.double", 0x45e7626ebddc08c9ull},
    {"snow.dflt.fvo", 0x359d4187b78088ceull},
    {"snow.dflt.frames", 0x3f955e1b95afee1dull},
    {"snow.dflt.double", 0x45e7626ebddc08c9ull},
    {"noise320.lossy.fvo", 0x508f38fca5fa0815ull},
    {"noise320.lossy.frames", 0x18b683356a4979e5ull},
    {"noise320.lossy.double", 0x30f20625012f74b5ull},
    {"noise320.lossy_window.fvo", 0xdc5885af91efce1cull},
    {"noise320.lossy_window.frames", 0x71b5199dce0ea725ull},
    {"noise320.lossy_window.double", 0x26bed507b71e76b5ull},
    {"noise320.lossy_ordinary.fvo", 0x96b7b1217c3e10f7ull},
    {"noise320.lossy_ordinary.frames", 0x7e1d88d8304f3633ull},
    {"noise320.lossy_ordinary.double", 0xa3b239914c244d01ull},
    {"moving.lossy_window.fvo", 0xd7fac07e3add49c3ull},
    {"moving.lossy_window.frames", 0x6dc90033df136a31ull},
    {"moving.lossy_window.double", 0x219500b22aba5d15ull},
    {"noise320.lossy.turned", 0x819ec77dfb14bffeull},
    {"noise320.lossy_window.turned", 0x628e12b0eb68dd7eull},
    {"noise320.lossy_ordinary.turned", 0x3eab44954d3aeba3ull},
    {"moving.lossy_window.turned", 0x194b53dcd01dffa8ull},
    {"quant.generated.256", 0x5b4e33dc82a4e3cdull},
    {"quant.generated.20reserved", 0xee204adbd8950fc5ull},
    {"quant.generated.16", 0xcbbe0934655999d1ull},
    {"quant.rose.256", 0xc99955e0e86ae30cull},
    {"quant.rose.64", 0xbbb6f3649e6a4acaull},
    {"quant.plasma.256", 0xf98bebf4a827fcd1ull},
    {"quant.plasma.64", 0xccb200cc9a2b30ecull},
    // The decoder's other targets and a 640x480 clip (recorded before the
    // decoder's second speed change).
    {"moving.r0.turned", 0x4ce10dbb68af5410ull},
    {"moving.dflt.turned", 0x4ce10dbb68af5410ull},
    {"noise.r0.turned", 0x29fd206c07150cd6ull},
    {"noise.dflt.turned", 0x29fd206c07150cd6ull},
    {"noise640.r0.fvo", 0x94037b7ed95e0555ull},
    {"noise640.r0.frames", 0xbee62a5bc2bc4dc0ull},
    {"noise640.r0.double", 0xbbd702260b8a5f52ull},
    {"noise640.r0.turned", 0xcf1ec487e1b9725dull},
    {"noise640.dflt.fvo", 0x94037b7ed95e0555ull},
    {"noise640.dflt.frames", 0xbee62a5bc2bc4dc0ull},
    {"noise640.dflt.double", 0xbbd702260b8a5f52ull},
    {"noise640.dflt.turned", 0xcf1ec487e1b9725dull},
    {"a_fli.r0.turned", 0xdbad4d0386fa957eull},
    {"a_fli.dflt.turned", 0xdbad4d0386fa957eull},
    {"2422_flc.r0.turned", 0x33e98e22bac82aa6ull},
    {"2422_flc.dflt.turned", 0xe41804b9be509e9bull},
    {"rose_pan.r0.turned", 0x27d0cf353a87bda2ull},
    {"rose_pan.dflt.turned", 0x64e6e52bcaffd237ull},
    {"snow.r0.turned", 0xaf952df672299205ull},
    {"snow.dflt.turned", 0xaf952df672299205ull},
};

uint64_t Hash(const uint8_t* p, size_t n, uint64_t h = 0xcbf29ce484222325ull) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  return h;
}
uint64_t Hash(const Bytes& b, uint64_t h = 0xcbf29ce484222325ull) { return Hash(b.data(), b.size(), h); }

bool Have(const char* tool) { return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0; }

class Golden : public ::testing::Test {
 public:
  // Holds a hash against the recorded one (or prints it).
  static void Check(const std::string& name, uint64_t got) {
    if (std::getenv("FLIVO_PRINT_HASHES")) {
      std::printf("    {\"%s\", 0x%016llxull},\n", name.c_str(), static_cast<unsigned long long>(got));
      return;
    }
    auto it = kExpected.find(name);
    ASSERT_NE(it, kExpected.end()) << "no recorded hash for " << name;
    EXPECT_EQ(it->second, got) << name << " changed";
  }

 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/flivo_golden_XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  void Shell(const std::string& cmd) const {
    ASSERT_EQ(std::system(("cd '" + dir_ + "' && " + cmd).c_str()), 0) << cmd;
  }

  static Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }

  // Hashes every stored frame the library decodes from the file, plain and
  // with doubled lines, then the file itself.
  static void CheckFile(const std::string& name, const std::string& path) {
    const Bytes file = ReadFile(path);
    ASSERT_FALSE(file.empty()) << path;
    Check(name + ".fvo", Hash(file));
    for (uint32_t flags : {uint32_t(FlivoOpenNoScale), uint32_t(FlivoOpenDouble)}) {
      FlivoMovie* m = FlivoOpen(path.c_str(), flags, -1);
      ASSERT_NE(m, nullptr) << path;
      const uint32_t rows = flags == FlivoOpenDouble ? 2 * m->FrameHeight : m->FrameHeight;
      Bytes target(size_t(m->FrameWidth) * rows);
      ASSERT_NE(FlivoToBuffer(m, 0, 0, int32_t(m->FrameWidth), rows, target.data(), 0), 0u);
      uint64_t h = Hash(target);
      const uint32_t n = m->FrameCount + (m->HeaderFlags & 1);
      for (uint32_t i = 0; i < n; ++i) {
        FlivoDoFrame(m);
        h = Hash(target, h);
        h = Hash(m->Palette, 768, h);
        FlivoNextFrame(m);
      }
      FlivoClose(m);
      Check(name + (flags == FlivoOpenDouble ? ".double" : ".frames"), h);
    }
    Check(name + ".turned", TurnedHash(path));
  }

  // The decoder's other target paths: interlaced into a bottom-up buffer
  // through a colour translation, with the rectangles the change map gives.
  static uint64_t TurnedHash(const std::string& path) {
    FlivoMovie* m = FlivoOpen(path.c_str(), FlivoOpenInterlace, -1);
    if (!m) return 0;
    uint8_t turn[256];
    for (int i = 0; i < 256; ++i) turn[i] = uint8_t(255 - i);
    FlivoColorTrans(m, turn);
    const uint32_t pitch = m->FrameWidth + 8, rows = 2 * m->FrameHeight + 2;
    Bytes target(size_t(pitch) * rows, 0x5A);
    uint64_t h = 0xcbf29ce484222325ull;
    if (FlivoToBuffer(m, 4, 1, int32_t(pitch), rows, target.data(), 1) != 0) {
      const uint32_t n = m->FrameCount + (m->HeaderFlags & 1);
      for (uint32_t i = 0; i < n; ++i) {
        FlivoDoFrame(m);
        while (FlivoToBufferRect(m, FlivoBlitMerged)) {
          const uint32_t rect[4] = {m->LastRectX, m->LastRectY, m->LastRectW, m->LastRectH};
          h = Hash(reinterpret_cast<const uint8_t*>(rect), sizeof rect, h);
        }
        h = Hash(target, h);
        FlivoNextFrame(m);
      }
    }
    FlivoClose(m);
    return h;
  }

  // Compresses with flivocw at rate 0 and at its default rate, run in the
  // scratch folder, and checks both files and their frames.
  void CheckTool(const std::string& name, const std::string& input) {
    for (const char* rate : {"/N0 /K0", ""}) {
      const std::string out = std::string(*rate ? "r0" : "dflt") + ".fvo";
      Shell("FLIVO_HEADLESS=1 '" + std::string(FLIVOCW) + "' '" + input + "' " + out + " " + rate + " /F25 /O >/dev/null 2>&1");
      CheckFile(name + "." + (*rate ? "r0" : "dflt"), P(out));
    }
  }

  // Frames f01.png.. of a clip reduced to one 256-colour palette as f01.gif..
  void OnePalette() {
    Shell("convert f??.png -append -colors 256 +dither -unique-colors pal.gif && "
          "for f in f??.png; do convert $f +dither -remap pal.gif ${f%.png}.gif; done");
  }

  std::string dir_;
};

// A clip of 256-colour noise: full blocks with long codes in every tree.
Clip NoiseClip(uint32_t width, uint32_t height, uint32_t count) {
  Clip c;
  c.width = width;
  c.height = height;
  uint32_t rng = 77;
  auto next = [&] { return rng = rng * 1664525u + 1013904223u; };
  Bytes pal(768);
  for (auto& v : pal) v = uint8_t(next() >> 24);
  for (uint32_t f = 0; f < count; ++f) {
    Bytes frame(size_t(width) * height);
    for (size_t i = 0; i < frame.size(); ++i) {
      // Half the frame noise, half a slow gradient with a few steps.
      uint32_t y = uint32_t(i / width);
      frame[i] = y < height / 2 ? uint8_t(next() >> 24) : uint8_t((i % width) / 8 + f);
    }
    c.frames.push_back(frame);
    c.palettes.push_back(pal);
  }
  return c;
}

TEST_F(Golden, GeneratedClipsEncodeAndDecodeAsRecorded) {
  struct Case {
    const char* name;
    Clip clip;
  } cases[] = {
      {"moving", MakeClip(160, 120, 16, 8, 3)},
      {"noise", NoiseClip(128, 96, 6)},
      {"noise640", NoiseClip(640, 480, 3)},
  };
  for (const auto& c : cases) {
    for (int32_t rate : {0, -1}) {
      const std::string name = std::string(c.name) + (rate == 0 ? ".r0" : ".dflt");
      EncoderSettings s = SettingsFor(c.clip, rate == 0 ? 0 : -1, rate == 0 ? 0 : -1);
      Encoded e = EncodeClip(c.clip, s, P(name + ".fvo"));
      ASSERT_TRUE(e.ok) << name;
      CheckFile(name, P(name + ".fvo"));
    }
  }
}

TEST_F(Golden, PaletteWindowsAndRatesEncodeAsRecorded) {
  // Lossy rates make solid and two-colour blocks, whose colours a palette
  // window limits. The larger noise clip gives long colour lists per block.
  struct Case {
    const char* name;
    Clip clip;
    int32_t rateN, rateK;
    uint32_t windowStart, windowCount;
  } cases[] = {
      {"noise320.lossy", NoiseClip(320, 240, 4), 2000, 2000, 0, 256},
      {"noise320.lossy_window", NoiseClip(320, 240, 4), 2000, 2000, 16, 200},
      {"noise320.lossy_ordinary", NoiseClip(320, 240, 4), 20000, 20, 0, 256},
      {"moving.lossy_window", MakeClip(160, 120, 16, 8, 3), 2000, 2000, 100, 60},
  };
  for (const auto& c : cases) {
    EncoderSettings s = SettingsFor(c.clip, c.rateN, c.rateK);
    s.windowStart = c.windowStart;
    s.windowCount = c.windowCount;
    Encoded e = EncodeClip(c.clip, s, P(std::string(c.name) + ".fvo"));
    ASSERT_TRUE(e.ok) << c.name;
    CheckFile(c.name, P(std::string(c.name) + ".fvo"));
  }
}

TEST_F(Golden, OutsideFlicsEncodeAndDecodeAsRecorded) {
  // FLIVO_TESTDATA_DIR in the environment points a checkout elsewhere at the files.
  const char* place = std::getenv("FLIVO_TESTDATA_DIR");
  const std::string flics = std::string(place ? place : FLIVO_TESTDATA_DIR) + "/flic/";
  if (access((flics + "a.fli").c_str(), R_OK) != 0) GTEST_SKIP() << "no outside test files at " << flics;
  CheckTool("a_fli", flics + "a.fli");
  CheckTool("2422_flc", flics + "2422.flc");
}

TEST_F(Golden, MagickAndGStreamerClipsEncodeAndDecodeAsRecorded) {
  if (!Have("convert") || !Have("gst-launch-1.0")) GTEST_SKIP() << "ImageMagick or GStreamer is not installed";
  // A panned photograph (ImageMagick's rose) and GStreamer's snow.
  Shell("convert rose: -resize 600% rose.png && for i in $(seq 1 10); do "
        "convert rose.png -crop 160x120+$((i * 8))+$((i * 4)) +repage f$(printf %02d $i).png; done && rm rose.png");
  OnePalette();
  CheckTool("rose_pan", "f??.gif*1-10");
  Shell("rm -f f??.* pal.gif && gst-launch-1.0 -q videotestsrc pattern=snow num-buffers=8 ! "
        "video/x-raw,width=160,height=120 ! videoconvert ! pngenc ! multifilesink location=g%02d.png && "
        "for i in $(seq 0 7); do mv g0$i.png f0$((i + 1)).png; done");
  OnePalette();
  CheckTool("snow", "f??.gif*1-8");
}

// The quantiser on a histogram: the palette it makes and how many colours.
void CheckQuantised(const std::string& name, std::vector<uint64_t> histogram, int high, int low, int colours) {
  std::vector<uint8_t> palette(768);
  for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i * 7);
  const int made = QuantizeColors(nullptr, high, low, colours, 0, histogram.data(), palette.data());
  Golden::Check(name, Hash(palette, uint64_t(made)));
}

TEST_F(Golden, QuantiserPalettesAsRecorded) {
  std::vector<uint64_t> generated(kColorCodes, 0);
  uint32_t rng = 5;
  auto next = [&] { return rng = rng * 1664525u + 1013904223u; };
  for (int i = 0; i < 20000; ++i) {
    // Clustered colours with uneven counts.
    uint32_t r = (next() >> 26), g = (r + (next() >> 29)) & 63, b = (next() >> 28) * 4 % 64;
    generated[ColorCode(r, g, b)] += 1 + (next() >> 24) % 50;
  }
  CheckQuantised("quant.generated.256", generated, 0, 0, 256);
  CheckQuantised("quant.generated.20reserved", generated, 10, 10, 236);
  CheckQuantised("quant.generated.16", generated, 0, 0, 16);

  if (!Have("convert")) GTEST_SKIP() << "ImageMagick is not installed";
  for (const char* picture : {"rose: -resize 400%", "-size 320x240 -seed 11 plasma:fractal"}) {
    Shell("convert " + std::string(picture) + " -depth 8 rgb:photo.rgb");
    Bytes rgb = ReadFile(P("photo.rgb"));
    ASSERT_FALSE(rgb.empty());
    std::vector<uint64_t> histogram(kColorCodes, 0);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) ++histogram[ColorCode(rgb[i] >> 2, rgb[i + 1] >> 2, rgb[i + 2] >> 2)];
    const std::string name = std::string("quant.") + (picture[0] == 'r' ? "rose" : "plasma");
    CheckQuantised(name + ".256", histogram, 0, 0, 256);
    CheckQuantised(name + ".64", histogram, 0, 0, 64);
  }
}

}  // namespace
