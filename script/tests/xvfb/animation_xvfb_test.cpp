// Animations on a real X display (Xvfb), through the shared screenshot
// helper: the outside flics played by ANIMATIONPLAY and turned into bitmaps
// by ANIMATIONLOADTOBITMAP against GStreamer's flxdec; a transparent play
// over a known background and a play that puts the background back against
// the test writer's model. Screenshots go to build/<type>/artefacts/.
#include <gtest/gtest.h>

#include <fstream>

#include "flic_support.h"
#include "support/movie_util.h"

namespace {

using namespace animtest;

class AnimationsOnX : public convtest::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (!Have("xvfb-run") || !Have("import") || !Have("xdotool")) GTEST_SKIP() << "Xvfb, ImageMagick or xdotool missing";
  }
  // Runs the script under Xvfb until it titles its window "ready"; the
  // client area (w x h at the screen's top left) of the screenshot as RGB.
  std::vector<uint8_t> Shot(const std::string& name, const std::string& script, uint32_t w, uint32_t h,
                            const std::string& screen = "640x480x24") {
    std::ofstream(P(name + ".fs")) << script;
    const std::string png = std::string(ARTEFACTS) + "/animation-" + name + ".png";
    const std::string command = "bash '" + std::string(XVFB_SHOT) + "' --screen " + screen + " '" + FLIVOSCW + "' '" +
                                P(name + ".fs") + "' '" + png + "' >/dev/null 2>'" + P("shot.txt") + "'";
    if (std::system(command.c_str()) != 0) {
      ADD_FAILURE() << name << ": " << Text(P("shot.txt"));
      return {};
    }
    const std::string crop = "convert '" + png + "' -crop " + std::to_string(w) + "x" + std::to_string(h) +
                             "+0+0 +repage -depth 8 'rgb:" + P("shot.rgb") + "'";
    if (std::system(crop.c_str()) != 0) return {};
    return convtest::ReadAll(P("shot.rgb"));
  }
  // A writer-made movie of one picture, saved in the scratch folder.
  fvotest::SampleMovie Still(const std::string& name, uint32_t w, uint32_t h) {
    fvotest::SampleMovie m = fvotest::MakeSample(w, h, 1, false, 31);
    m.plan.frameRateCode = 40;
    m.written = fvotest::WriteMovie(m.plan);
    std::ofstream(P(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(m.written.bytes.data()), std::streamsize(m.written.bytes.size()));
    return m;
  }
};

// The last frame of each flic as ANIMATIONPLAY shows it, and three frames
// of 2422.flc turned into bitmaps and shown side by side, against flxdec.
TEST_F(AnimationsOnX, FlicsAgainstFlxdec) {
  if (access((FlicDir() + "a.fli").c_str(), R_OK) != 0) GTEST_SKIP() << "no outside test files at " << FlicDir();
  if (!Have("gst-launch-1.0")) GTEST_SKIP() << "GStreamer is not installed";
  const size_t frameBytes = 320 * 200 * 3;
  for (const char* name : {"a.fli", "2422.flc"}) {
    const std::string flic = FlicDir() + name;
    ASSERT_TRUE(CompressFlic(flic, P("movie.fvo"))) << name;
    const std::vector<uint8_t> frames = FlxdecFrames(flic, P("flx.rgb"));
    const size_t last = FlxdecIndex(flic, FlicFrames(flic) - 1);
    ASSERT_GE(frames.size(), (last + 1) * frameBytes) << name;
    const std::vector<uint8_t> shot =
        Shot(std::string("play-") + name,
             "SCREENWINDOWPOS 0 0\nSCREENGRAPHICS OK 320 200\nANIMATIONPLAY R 0 0 1 4 \"movie\"\n"
             "SCREENWINDOWTITLE \"ready\"\nDELAY 60000\n",
             320, 200);
    ASSERT_EQ(shot.size(), frameBytes) << name;
    const Likeness l = CompareRgb(shot.data(), frames.data() + last * frameBytes, 320 * 200);
    EXPECT_EQ(l.differing, 0u) << name;
    EXPECT_GE(l.psnr, 38.0) << name;
  }

  const std::string flic = FlicDir() + "2422.flc";
  ASSERT_TRUE(CompressFlic(flic, P("movie.fvo")));
  const std::vector<uint8_t> frames = FlxdecFrames(flic, P("flx.rgb"));
  const std::vector<uint8_t> shot = Shot("loadtobitmap",
                                         "SCREENWINDOWPOS 0 0\nSCREENGRAPHICS OK 960 200\n"
                                         "ANIMATIONLOADTOBITMAP \"movie\" X Y Z\nBITMAPSETPALETTE X\n"
                                         "BITMAPTOSCREEN X 0 0\nBITMAPTOSCREEN Y 320 0\nBITMAPTOSCREEN Z 640 0\n"
                                         "SCREENWINDOWTITLE \"ready\"\nDELAY 60000\n",
                                         960, 200, "1024x480x24");
  ASSERT_EQ(shot.size(), 3 * frameBytes);
  for (uint32_t f = 0; f < 3; ++f) {
    const uint8_t* want = frames.data() + FlxdecIndex(flic, f) * frameBytes;
    std::vector<uint8_t> piece;
    for (uint32_t r = 0; r < 200; ++r)
      piece.insert(piece.end(), shot.begin() + (r * 960 + f * 320) * 3, shot.begin() + (r * 960 + f * 320 + 320) * 3);
    EXPECT_EQ(CompareRgb(piece.data(), want, 320 * 200).differing, 0u) << "frame " << f;
  }
}

// A background of stripes in colours the movie's palette also has: 0x100
// shows the frame over it with TEXTTRANSCOLOR's pixels letting it through
// (caught while the play loops); 0x10 puts back the stripes and the palette.
TEST_F(AnimationsOnX, TransparencyAndBackground) {
  const fvotest::SampleMovie m = Still("still.fvo", 64, 48);
  fvotest::ReferencePlayer ref(m.plan, m.written);
  ref.Apply(0);
  const fvotest::Image& picture = ref.picture();
  const fvotest::Palette8 palette = ref.palette();
  // The colour the picture uses most is made transparent.
  std::array<size_t, 256> uses{};
  for (uint8_t v : picture.px) ++uses[v];
  const int clear = int(std::max_element(uses.begin(), uses.end()) - uses.begin());
  const std::string stripes =
      "SCREENWINDOWPOS 0 0\nSCREENGRAPHICS OK 320 200\nSCREENFILLEDBOX 0 0 320 200 10\n"
      "SCREENFILLEDBOX 0 0 40 200 70\nSCREENFILLEDBOX 40 0 40 200 140\nSCREENFILLEDBOX 80 0 40 200 250\n";
  auto stripe = [](uint32_t x) { return x < 40 ? 70 : x < 80 ? 140 : x < 120 ? 250 : 10; };

  const std::vector<uint8_t> over =
      Shot("transparent", stripes + "TEXTTRANSCOLOR " + std::to_string(clear) +
                              "\nSCREENWINDOWTITLE \"ready\"\nANIMATIONPLAY R 20 8 -1 256 \"still\"\n",
           320, 200);
  ASSERT_EQ(over.size(), 320u * 200 * 3);
  size_t wrong = 0;
  for (uint32_t y = 0; y < 200; ++y)
    for (uint32_t x = 0; x < 320; ++x) {
      // The play's x of 20 is rounded down to 20 (a multiple of 4).
      const bool inside = x >= 20 && x < 84 && y >= 8 && y < 56;
      const int v = inside && picture.at(x - 20, y - 8) != clear ? picture.at(x - 20, y - 8) : stripe(x);
      for (int k = 0; k < 3; ++k) wrong += over[(y * 320 + x) * 3 + k] != palette[3 * v + k];
    }
  EXPECT_EQ(wrong, 0u);

  const std::vector<uint8_t> after = Shot(
      "background", stripes + "ANIMATIONPLAY R 20 8 1 16 \"still\"\nSCREENWINDOWTITLE \"ready\"\nDELAY 60000\n", 320, 200);
  ASSERT_EQ(after.size(), 320u * 200 * 3);
  wrong = 0;
  for (uint32_t y = 0; y < 200; ++y)
    for (uint32_t x = 0; x < 320; ++x) {
      // The default palette: grey, red, green and blue ramps of 0..63.
      const int v = stripe(x), level = v % 64, ramp = v / 64;
      const uint8_t want[3] = {uint8_t(ramp == 0 || ramp == 1 ? level : 0), uint8_t(ramp == 0 || ramp == 2 ? level : 0),
                               uint8_t(ramp == 0 || ramp == 3 ? level : 0)};
      for (int k = 0; k < 3; ++k) wrong += after[(y * 320 + x) * 3 + k] != want[k];
    }
  EXPECT_EQ(wrong, 0u);
}

}  // namespace
