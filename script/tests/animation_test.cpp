// Animation commands in this process (headless, on the test clock): the
// open flags and track mask, the slots, the end-mark cycle, frames that do
// not fit their target, targets that go away under a slot, and
// ANIMATIONPLAY's loops, keys, background and transparency. Pictures are
// checked against the test writer's own model of what it encoded.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/wait.h>

#include "animation.h"
#include "flic_support.h"
#include "audio/audio.h"
#include "clock/clock.h"
#include "script_run.h"
#include "support/movie_util.h"
#include "tool_run.h"
#include "videowin.h"

namespace {

using namespace script;
using namespace animtest;

// A movie made by the test writer, with its model.
struct Movie {
  fvotest::SampleMovie sample;
  std::string path;
  // The coded picture after the frames in play order (ring frame index FrameCount).
  fvotest::Image Picture(const std::vector<uint32_t>& order) const {
    fvotest::ReferencePlayer ref(sample.plan, sample.written);
    for (uint32_t f : order) ref.Apply(f);
    return ref.picture();
  }
};

class Animations : public convtest::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    PlatformTestClockEnable(true, 1);
    AudioUseFakeDevices(true);
  }
  void TearDown() override {
    s_.reset();
    VideoWindowClose();
    PlatformTestClockEnable(false);
    ToolTest::TearDown();
  }

  Movie Make(const std::string& name, uint32_t w, uint32_t h, uint32_t frames, bool ring = false,
             int32_t rateCode = 40) {
    Movie m;
    m.sample = fvotest::MakeSample(w, h, frames, ring, frames * 7 + w);
    m.sample.plan.frameRateCode = rateCode;
    m.sample.written = fvotest::WriteMovie(m.sample.plan);
    m.path = P(name);
    std::ofstream(m.path, std::ios::binary)
        .write(reinterpret_cast<const char*>(m.sample.written.bytes.data()), std::streamsize(m.sample.written.bytes.size()));
    return m;
  }

  // Runs lines on the test's one interpreter; false when a script error
  // stopped them (the box text is then in box_).
  bool Run(const std::string& text) {
    scripttest::LastBox().clear();
    PlatformVideoSetMessageHook(scripttest::KeepBox);
    bool ok = true;
    try {
      RunScriptText(*s_, "t.fs", text);
    } catch (const ScriptAbort&) {
      ok = false;
    }
    PlatformVideoSetMessageHook(nullptr);
    box_ = scripttest::LastBox();
    return ok;
  }
  std::string Var(const std::string& name) { return GetVarValue(*s_, name); }

  // A window of w x h cleared to colour.
  void Screen(uint32_t w, uint32_t h, uint8_t colour = 0) {
    ASSERT_TRUE(VideoWindowOpen(0, -1, -1, h, w));
    VideoWindowClear(colour);
  }
  static uint8_t At(uint32_t x, uint32_t y) {
    const FlivoBuffer* b = VideoState().buffer;
    const uint32_t row = b->BottomUp ? b->BufferHeight - 1 - y : y;
    return b->Pixels[size_t(row) * b->Pitch + x];
  }
  // The screen's w x h rectangle at (x, y) as a picture.
  static fvotest::Image Shot(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
    fvotest::Image im(w, h);
    for (uint32_t r = 0; r < h; ++r)
      for (uint32_t c = 0; c < w; ++c) im.at(c, r) = At(x + c, y + r);
    return im;
  }
  static fvotest::Image Crop(const fvotest::Image& im, uint32_t w, uint32_t h) {
    fvotest::Image out(w, h);
    for (uint32_t r = 0; r < h; ++r)
      for (uint32_t c = 0; c < w; ++c) out.at(c, r) = im.at(c, r);
    return out;
  }
  // Pixels of the whole screen outside the rectangle that differ from colour.
  static int OutsideChanged(uint32_t x, uint32_t y, uint32_t w, uint32_t h, uint8_t colour) {
    const FlivoBuffer* b = VideoState().buffer;
    int n = 0;
    for (uint32_t r = 0; r < b->BufferHeight; ++r)
      for (uint32_t c = 0; c < b->BufferWidth; ++c)
        if ((c < x || c >= x + w || r < y || r >= y + h) && At(c, r) != colour) ++n;
    return n;
  }

  std::unique_ptr<ScriptState> s_ = std::make_unique<ScriptState>();
  std::string box_;
};

TEST_F(Animations, OpenFlagsTrackMaskAndFileNames) {
  const struct {
    const char* tracks;  // ANIMATIONTRACKS value, or null for none
    int32_t flags;
    uint32_t open;
  } cases[] = {
      {nullptr, 0, 0xFE000},   {nullptr, 1, 0xFE400}, {nullptr, 2, 0xFE200}, {nullptr, 3, 0xFE600},
      {nullptr, 0xFC, 0xFE000}, {"1", 0, 0x2000},      {"133", 1, 0xA400},  {"-1", 2, 0xFE200},
      {"0", 3, 0x600},
  };
  for (const auto& c : cases) {
    s_ = std::make_unique<ScriptState>();
    if (c.tracks) {
      ASSERT_TRUE(Run(std::string("ANIMATIONTRACKS ") + c.tracks)) << box_;
    }
    EXPECT_EQ(AnimationOpenFlags(*s_, c.flags), c.open) << (c.tracks ? c.tracks : "-") << " " << c.flags;
  }
  const std::pair<const char*, const char*> names[] = {
      {"a", "a.fvo"},         {"dir\\m", "dir/m.fvo"}, {"x.y/m", "x.y/m.fvo"},
      {"m.FVO", "m.FVO"},     {"m.", "m."},            {"Dir\\Sub.d\\Clip.flv", "Dir/Sub.d/Clip.flv"},
  };
  for (const auto& [in, out] : names) EXPECT_EQ(AnimationFileName(in), out) << in;
}

TEST_F(Animations, SlotsFieldsAndErrors) {
  const Movie m = Make("clip.fvo", 32, 24, 3);
  Make("averylongname.fvo", 16, 8, 2);
  ASSERT_TRUE(Run("ANIMATIONOPEN A 3 \"" + P("clip") + "\"\n"
                  "ANIMATIONFRAMES F A\nANIMATIONWIDTH W A\nANIMATIONHEIGHT H A\n"
                  "ANIMATIONOPEN B 0 \"" + P("averylongname") + "\"\n"
                  "ANIMATIONOPEN C 0 \"" + P("missing") + "\"\n"
                  "ANIMATIONOPEN D 0 \"" + dir_ + "\"\n"))
      << box_;
  EXPECT_EQ(Var("A"), "3000");
  EXPECT_EQ(Var("F"), "3");
  EXPECT_EQ(Var("W"), "32");
  EXPECT_EQ(Var("H"), "24");
  EXPECT_EQ(Var("B"), "3001");
  EXPECT_EQ(Var("C"), "0");
  EXPECT_EQ(Var("D"), "0");
  EXPECT_EQ(s_->animations[0].name, "clip");
  EXPECT_EQ(s_->animations[1].name, "averylon");
  EXPECT_EQ(s_->animations[0].movie->OpenFlags & 0x600, 0x600u);

  // Closing frees the slot for the next open; all 32 taken gives 0.
  ASSERT_TRUE(Run("ANIMATIONCLOSE 3000\nANIMATIONOPEN A 0 \"" + P("clip") + "\"\n")) << box_;
  EXPECT_EQ(Var("A"), "3000");
  std::string opens;
  for (int i = 0; i < 31; ++i) opens += "ANIMATIONOPEN N" + std::to_string(i) + " 0 \"" + P("clip.fvo") + "\"\n";
  ASSERT_TRUE(Run(opens + "ANIMATIONOPEN FULL 0 \"" + P("clip") + "\"\n")) << box_;
  EXPECT_EQ(Var("N29"), "3031");
  EXPECT_EQ(Var("N30"), "0");
  EXPECT_EQ(Var("FULL"), "0");
  CloseAllAnimations(*s_);

  const std::pair<const char*, const char*> errors[] = {
      {"ANIMATIONFRAMES F 3000", "Bad animation parameter:\r\n    ANIMATIONFRAMES F 3000"},
      {"ANIMATIONADVANCE 2999", "Bad animation parameter"},
      {"ANIMATIONCLOSE 3032", "Bad animation parameter"},
      {"ANIMATIONOPEN A 0", "Needed a parameter in command"},
      {"ANIMATIONOPEN A x \"m\"", "Needed a number in command"},
      {"ANIMATIONPLAY R 0 0 1 1024 \"\"", "Needed a non-empty parameter in command"},
      {"ANIMATIONPLAY R 0 0 1 0 \"m\"", "A window hasn't been created yet"},
      {"ANIMATIONTOSCREEN 3000 0 0", "Bad animation parameter"},
  };
  for (const auto& [line, text] : errors) {
    EXPECT_FALSE(Run(line)) << line;
    EXPECT_NE(box_.find(text), std::string::npos) << line << "\n" << box_;
  }
  ASSERT_TRUE(Run("ANIMATIONOPEN A 0 \"" + P("clip") + "\"")) << box_;
  EXPECT_FALSE(Run("ANIMATIONTOSCREEN 3000 0 0"));
  EXPECT_NE(box_.find("A window hasn't been created yet"), std::string::npos) << box_;
  (void)m;
}

// ANIMATIONADVANCE shows frame after frame; on the last frame of a file
// without ring frame it sets the end mark and the next advance starts over.
// A ring frame leads back to the start without an end mark. GOTO and
// BACKTOSTART leave the mark alone.
TEST_F(Animations, EndMarkCycle) {
  for (bool ring : {false, true}) {
    s_ = std::make_unique<ScriptState>();
    Screen(64, 48, 7);
    const Movie m = Make("cycle.fvo", 32, 24, 3, ring);
    ASSERT_TRUE(Run("ANIMATIONOPEN A 0 \"" + P("cycle") + "\"\nANIMATIONTOSCREEN A 8 4")) << box_;
    const std::vector<uint32_t> order =
        ring ? std::vector<uint32_t>{0, 1, 2, 3, 1, 2} : std::vector<uint32_t>{0, 1, 2, 0, 1, 2};
    for (size_t i = 0; i < order.size(); ++i) {
      ASSERT_TRUE(Run("ANIMATIONADVANCE 3000")) << box_;
      std::vector<uint32_t> played(order.begin(), order.begin() + long(i) + 1);
      EXPECT_EQ(fvotest::FirstDifference(m.Picture(played), Shot(8, 4, 32, 24)), "") << ring << " step " << i;
      const bool mark = !ring && order[i] == 2;
      EXPECT_EQ(s_->animations[0].endMark, mark) << ring << " step " << i;
    }
    EXPECT_EQ(OutsideChanged(8, 4, 32, 24, 7), 0);
    if (ring) continue;
    ASSERT_TRUE(Run("ANIMATIONBACKTOSTART 3000\nANIMATIONGOTO 3000 2")) << box_;
    EXPECT_TRUE(s_->animations[0].endMark);
    EXPECT_EQ(s_->animations[0].movie->CurrentFrame, 1u);
  }
}

// Frames that do not fit: the visible part is drawn, nothing outside the
// screen or the target is written (checked by the address sanitizer).
TEST_F(Animations, FramesThatDoNotFitAreClipped) {
  Screen(64, 48, 7);
  const Movie small = Make("small.fvo", 32, 24, 2);
  const Movie big = Make("big.fvo", 96, 64, 2);
  ASSERT_TRUE(Run("ANIMATIONOPEN S 0 \"" + P("small") + "\"\nANIMATIONOPEN B 0 \"" + P("big") + "\"\n"
                  "ANIMATIONTOSCREEN S 48 40\nANIMATIONADVANCE S\n"))
      << box_;
  EXPECT_EQ(fvotest::FirstDifference(Crop(small.Picture({0}), 16, 8), Shot(48, 40, 16, 8)), "");
  EXPECT_EQ(OutsideChanged(48, 40, 16, 8, 7), 0);

  VideoWindowClear(7);
  ASSERT_TRUE(Run("ANIMATIONTOSCREEN B 0 0\nANIMATIONADVANCE B\nANIMATIONADVANCE B")) << box_;
  EXPECT_EQ(fvotest::FirstDifference(Crop(big.Picture({0, 1}), 64, 48), Shot(0, 0, 64, 48)), "");

  // Centred, the big frame starts left of and above the screen: clipped as
  // bitmaps are, nothing is drawn.
  VideoWindowClear(7);
  ASSERT_TRUE(Run("ANIMATIONTOSCREEN B -1 -1\nANIMATIONADVANCE B")) << box_;
  EXPECT_EQ(OutsideChanged(0, 0, 0, 0, 7), 0);
}

// A slot aimed at the screen follows the screen buffer: closed (SCREENTEXT),
// it draws nothing; opened again by SCREENGRAPHICS in another size, the frame
// goes to the same place. A buffer replaced behind the hooks' back is
// noticed before the decode.
TEST_F(Animations, SlotsFollowTheScreenBuffer) {
  Make("follow.fvo", 32, 24, 3);
  ASSERT_TRUE(Run("SCREENGRAPHICS OK 64 48\nSCREENCLEAR 7\nANIMATIONOPEN A 0 \"" + P("follow") +
                  "\"\nANIMATIONTOSCREEN A 16 8\nANIMATIONADVANCE A\nSCREENTEXT\nANIMATIONADVANCE A"))
      << box_;
  EXPECT_EQ(s_->animations[0].target.kind, kTargetScreen);
  EXPECT_EQ(s_->animations[0].target.aimedAt, nullptr);
  ASSERT_TRUE(Run("SCREENGRAPHICS OK 160 100\nSCREENCLEAR 7\nANIMATIONADVANCE A")) << box_;
  EXPECT_EQ(OutsideChanged(16, 8, 32, 24, 7), 0);
  EXPECT_GT(OutsideChanged(0, 0, 0, 0, 7), 0);

  ASSERT_TRUE(VideoWindowOpen(0, -1, -1, 100, 200));
  VideoWindowClear(7);
  ASSERT_TRUE(Run("ANIMATIONADVANCE A")) << box_;
  EXPECT_EQ(OutsideChanged(16, 8, 32, 24, 7), 0);
  EXPECT_GT(OutsideChanged(0, 0, 0, 0, 7), 0);

  // An error's window reset closes the screen the same way.
  EXPECT_FALSE(Run("ANIMATIONADVANCE 3001"));
  ASSERT_TRUE(Run("ANIMATIONADVANCE A")) << box_;
  EXPECT_EQ(s_->animations[0].target.aimedAt, nullptr);
}

// Loops: 0 returns 1 without opening; 2 shows the frames twice and ends on
// the last one after two periods of the movie (virtual time); a file that
// cannot be opened gives 0.
TEST_F(Animations, PlayLoopsAndTiming) {
  Screen(64, 48, 7);
  const Movie m = Make("timed.fvo", 32, 24, 25, false, 40);
  ASSERT_TRUE(Run("ANIMATIONPLAY Z 0 0 0 0 \"" + P("missing") + "\"\n"
                  "ANIMATIONPLAY G 0 0 1 0 \"" + P("missing") + "\"\n"))
      << box_;
  EXPECT_EQ(Var("Z"), "1");
  EXPECT_EQ(Var("G"), "0");
  const uint32_t start = PlatformTimeMs();
  ASSERT_TRUE(Run("ANIMATIONPLAY R 8 4 2 0 \"" + P("timed") + "\"")) << box_;
  const int32_t took = int32_t(PlatformTimeMs() - start);
  EXPECT_EQ(Var("R"), "1");
  EXPECT_NEAR(took, 2000, 40);
  std::vector<uint32_t> twice;
  for (int round = 0; round < 2; ++round)
    for (uint32_t f = 0; f < 25; ++f) twice.push_back(f);
  EXPECT_EQ(fvotest::FirstDifference(m.Picture(twice), Shot(8, 4, 32, 24)), "");
  EXPECT_EQ(OutsideChanged(8, 4, 32, 24, 7), 0);

  // A slot driven by the script: ANIMATIONSTILLDELAY tells that the next
  // frame is not due yet, ANIMATIONDELAY waits until it is.
  ASSERT_TRUE(Run("ANIMATIONOPEN A 0 \"" + P("timed") + "\"\nANIMATIONADVANCE A\nANIMATIONSTILLDELAY W1 A")) << box_;
  const uint32_t before = PlatformTimeMs();
  ASSERT_TRUE(Run("ANIMATIONDELAY A\nANIMATIONSTILLDELAY W2 A")) << box_;
  EXPECT_EQ(Var("W1"), "1");
  EXPECT_EQ(Var("W2"), "0");
  EXPECT_NEAR(int32_t(PlatformTimeMs() - before), 40, 5);

  // Flag 4: no frame timing.
  const uint32_t fast = PlatformTimeMs();
  ASSERT_TRUE(Run("ANIMATIONPLAY R 8 4 2 4 \"" + P("timed") + "\"")) << box_;
  EXPECT_LT(int32_t(PlatformTimeMs() - fast), 100);
}

// Flag 0x80: Esc ends even an endless play, another key is taken and lost;
// without the flag keys stay in the queue.
TEST_F(Animations, PlayKeys) {
  Screen(64, 48, 7);
  Make("keys.fvo", 32, 24, 4, false, 40);
  const std::string file = " \"" + P("keys") + "\"";
  VideoKeyPut('a');
  VideoKeyPut(27);
  ASSERT_TRUE(Run("ANIMATIONPLAY R 0 0 -1 128" + file)) << box_;
  EXPECT_EQ(VideoState().keyCount, 0u);
  VideoKeyPut('a');
  ASSERT_TRUE(Run("ANIMATIONPLAY R 0 0 1 128" + file)) << box_;
  EXPECT_EQ(VideoState().keyCount, 0u);
  VideoKeyPut('a');
  ASSERT_TRUE(Run("ANIMATIONPLAY R 0 0 1 0" + file)) << box_;
  EXPECT_EQ(VideoState().keyCount, 1u);
  VideoKeyTake();
}

// Flags 0x10 and 0x100 put back the screen under the frame.
TEST_F(Animations, PlayBackgroundAndTransparency) {
  Screen(64, 48, 0);
  const Movie m = Make("over.fvo", 32, 24, 3, false, 40);
  FlivoBuffer* b = VideoState().buffer;
  for (uint32_t r = 0; r < b->BufferHeight; ++r)
    for (uint32_t c = 0; c < b->BufferWidth; ++c) b->Pixels[size_t(r) * b->Pitch + c] = uint8_t(c * 3 + r);
  const fvotest::Image before = Shot(0, 0, 64, 48);
  ASSERT_TRUE(Run("ANIMATIONPLAY R 4 8 1 16 \"" + P("over") + "\"")) << box_;
  EXPECT_EQ(fvotest::FirstDifference(before, Shot(0, 0, 64, 48)), "");

  // 0x100 composes over a saved background, which goes back at the end,
  // clipped alike at the right edge.
  ASSERT_TRUE(Run("ANIMATIONPLAY R 48 8 1 256 \"" + P("over") + "\"")) << box_;
  EXPECT_EQ(fvotest::FirstDifference(before, Shot(0, 0, 64, 48)), "");
  (void)m;
}

// An open animation played through the frame picture goes on into its own
// target afterwards, never into the freed picture.
TEST_F(Animations, SlotPlayedTransparentThenAdvanced) {
  Screen(64, 48, 7);
  const Movie m = Make("slot.fvo", 32, 24, 3, false, 40);
  ASSERT_TRUE(Run("ANIMATIONOPEN A 0 \"" + P("slot") + "\"\nANIMATIONTOSCREEN A 0 0\n"
                  "ANIMATIONPLAY R 32 24 1 256 A\nANIMATIONADVANCE A"))
      << box_;
  EXPECT_TRUE(s_->animations[0].target.frame.pixels.empty());
  EXPECT_EQ(s_->animations[0].target.kind, kTargetScreen);
  // The play stopped on the last frame, which the advance shows again and
  // marks; the next advance starts over with the key frame.
  EXPECT_TRUE(s_->animations[0].endMark);
  ASSERT_TRUE(Run("ANIMATIONADVANCE A")) << box_;
  EXPECT_EQ(fvotest::FirstDifference(m.Picture({0}), Shot(0, 0, 32, 24)), "");
  EXPECT_EQ(OutsideChanged(0, 0, 32, 24, 7), 0);

  // On a windowed screen flag 8 is ignored: the frame went straight to the
  // screen, where the animation goes on; with 256 it goes back to having
  // no target.
  ASSERT_NE(VideoState().buffer->BlitMode, uint32_t(FlivoBlitNone));
  ASSERT_TRUE(Run("ANIMATIONOPEN B 0 \"" + P("slot") + "\"\nANIMATIONPLAY R 16 8 1 8 B\n"
                  "ANIMATIONOPEN C 0 \"" + P("slot") + "\"\nANIMATIONPLAY R 16 8 1 256 C"))
      << box_;
  EXPECT_EQ(s_->animations[1].target.kind, kTargetScreen);
  EXPECT_EQ(s_->animations[1].target.x, 16);
  EXPECT_EQ(s_->animations[2].target.kind, kTargetNone);
}

// ANIMATIONTOBITMAP: the frames go into the bitmap with the movie's
// palette; a bitmap smaller than the frame gets its top left part; a freed
// target is dropped and nothing is drawn into the bitmap made in its slot.
TEST_F(Animations, BitmapTargets) {
  const Movie m = Make("tobmp.fvo", 32, 24, 3);
  ASSERT_TRUE(Run("BITMAPALLOC B 32 24\nBITMAPALLOC S 16 8\nANIMATIONOPEN A 0 \"" + P("tobmp") +
                  "\"\nANIMATIONOPEN C 0 \"" + P("tobmp") + "\"\n"
                  "ANIMATIONTOBITMAP A B\nANIMATIONTOBITMAP C S\nANIMATIONADVANCE A\nANIMATIONADVANCE C\n"
                  "ANIMATIONADVANCE C"))
      << box_;
  const ScriptBitmap& b = *s_->bitmaps[0];
  EXPECT_EQ(fvotest::FirstDifference(m.Picture({0}), fvotest::Image(32, 24) = [&] {
              fvotest::Image im(32, 24);
              im.px = b.pixels;
              return im;
            }()),
            "");
  fvotest::ReferencePlayer ref(m.sample.plan, m.sample.written);
  ref.Apply(0);
  const auto palette = ref.palette();
  EXPECT_TRUE(b.hasPalette);
  EXPECT_TRUE(std::equal(palette.begin(), palette.end(), b.palette.begin()));
  fvotest::Image small(16, 8);
  small.px = s_->bitmaps[1]->pixels;
  EXPECT_EQ(fvotest::FirstDifference(Crop(m.Picture({0, 1}), 16, 8), small), "");

  ASSERT_TRUE(Run("BITMAPFREE S\nANIMATIONADVANCE C\nBITMAPALLOC N 16 8\nANIMATIONADVANCE C")) << box_;
  EXPECT_EQ(Var("N"), "9001");
  EXPECT_EQ(s_->animations[1].target.kind, kTargetNone);
  for (uint8_t v : s_->bitmaps[1]->pixels) ASSERT_EQ(v, 0);
}

// ANIMATIONLOADTOBITMAP: three variables get frames 1, 2 and 3, the third
// in the bitmap made first; a file that cannot be opened gives 0 up to a
// ";"; running out of bitmaps keeps the frames taken and gives 0 to the rest.
TEST_F(Animations, LoadToBitmaps) {
  const Movie m = Make("load.fvo", 32, 24, 5);
  auto picture = [&](const std::string& var) {
    fvotest::Image im(32, 24);
    im.px = s_->bitmaps[std::stoi(Var(var)) - kFirstBitmapNumber]->pixels;
    return im;
  };
  ASSERT_TRUE(Run("ANIMATIONLOADTOBITMAP \"" + P("load") + "\" X Y Z\n"
                  "ANIMATIONLOADTOBITMAP \"" + P("missing") + "\" P Q; VARSET W 1")) << box_;
  EXPECT_EQ(Var("X"), "9001");
  EXPECT_EQ(Var("Y"), "9002");
  EXPECT_EQ(Var("Z"), "9000");
  EXPECT_EQ(fvotest::FirstDifference(m.Picture({0}), picture("X")), "");
  EXPECT_EQ(fvotest::FirstDifference(m.Picture({0, 1}), picture("Y")), "");
  EXPECT_EQ(fvotest::FirstDifference(m.Picture({0, 1, 2}), picture("Z")), "");
  EXPECT_TRUE(s_->bitmaps[1]->hasPalette);  // the first frame brings a palette
  EXPECT_EQ(Var("P"), "0");
  EXPECT_EQ(Var("Q"), "0");
  EXPECT_EQ(Var("W"), "1");

  std::string fill;
  for (size_t i = 3; i < kBitmapSlots - 3; ++i) fill += "BITMAPALLOC F" + std::to_string(i) + " 1 1\n";
  ASSERT_TRUE(Run(fill + "ANIMATIONLOADTOBITMAP \"" + P("load") + "\" A B C D")) << box_;
  EXPECT_EQ(Var("A"), "9126");
  EXPECT_EQ(Var("B"), "9127");
  EXPECT_EQ(Var("C"), "0");
  EXPECT_EQ(Var("D"), "0");
  EXPECT_FALSE(s_->bitmapInUse[kBitmapSlots - 3]);
  EXPECT_EQ(fvotest::FirstDifference(m.Picture({0, 1}), picture("B")), "");
  ASSERT_TRUE(Run("BITMAPALLOC G 1 1\nANIMATIONLOADTOBITMAP \"" + P("load") + "\" E")) << box_;
  EXPECT_EQ(Var("E"), "0");
}

// ANIMATIONLIST into the debug file; the placement of -1, -1 with a moved
// origin: ANIMATIONPLAY subtracts the origin, ANIMATIONTOSCREEN centres.
TEST_F(Animations, ListAndPlacement) {
  Make("clip.fvo", 32, 24, 2);
  EXPECT_FALSE(Run("ANIMATIONLIST"));
  EXPECT_NE(box_.find("A window hasn't been created yet"), std::string::npos) << box_;
  ASSERT_TRUE(Run("SCREENGRAPHICS OK 64 48\nSCREENCLEAR 7\nDEBUGFILE \"" + P("d.txt") + "\"\n"
                  "ANIMATIONOPEN A 0 \"" + P("clip") + "\"\nANIMATIONOPEN B 0 \"" + P("clip") + "\"\n"
                  "ANIMATIONCLOSE A\nANIMATIONLIST   ;DEBUGFILE \"\""))
      << box_;
  EXPECT_NE(Text(P("d.txt")).find("Number: 3001  Name: clip  Width: 32  Height: 24\r\n"),
            std::string::npos);

  ASSERT_EQ(VideoState().clientWidth, 64u);
  ASSERT_TRUE(Run("SCREENADJUSTXY 8 4\nANIMATIONPLAY R -1 -1 1 4 \"" + P("clip") + "\"")) << box_;
  EXPECT_EQ(OutsideChanged(16 - 8, 12 - 4, 32, 24, 7), 0);
  ASSERT_TRUE(Run("SCREENCLEAR 7\nANIMATIONTOSCREEN B -1 -1\nANIMATIONADVANCE B")) << box_;
  EXPECT_EQ(OutsideChanged(16, 12, 32, 24, 7), 0);
  EXPECT_GT(OutsideChanged(0, 0, 0, 0, 7), 0);
  // Other positions are script coordinates, x rounded down to a multiple of 4.
  ASSERT_TRUE(Run("SCREENCLEAR 7\nANIMATIONPLAY R 3 2 1 4 \"" + P("clip") + "\"")) << box_;
  EXPECT_EQ(OutsideChanged(8, 6, 32, 24, 7), 0);
  EXPECT_GT(OutsideChanged(0, 0, 0, 0, 7), 0);
}

// ---- outside flics, compressed by flivocw at rate 0

// The screen's w x h rectangle at (x, y) as RGB, seen through the buffer's palette.
std::vector<uint8_t> ScreenRgb(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  const FlivoBuffer* b = VideoState().buffer;
  std::vector<uint8_t> rgb;
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t c = 0; c < w; ++c) {
      const uint32_t row = b->BottomUp ? b->BufferHeight - 1 - (y + r) : y + r;
      const uint8_t* entry = b->PaletteEntries + 4 * b->Pixels[size_t(row) * b->Pitch + x + c];
      rgb.insert(rgb.end(), {entry[2], entry[1], entry[0]});
    }
  return rgb;
}

TEST_F(Animations, OutsideFlicsPlayAsFlxdecDecodesThem) {
  if (access((FlicDir() + "a.fli").c_str(), R_OK) != 0) GTEST_SKIP() << "no outside test files at " << FlicDir();
  if (!Have("gst-launch-1.0")) GTEST_SKIP() << "GStreamer is not installed";
  for (const char* name : {"a.fli", "2422.flc"}) {
    const std::string fvo = P(std::string(name) + ".fvo");
    ASSERT_TRUE(CompressFlic(FlicDir() + name, fvo)) << name;
    const std::vector<uint8_t> frames = FlxdecFrames(FlicDir() + name, P("flx.rgb"));
    const size_t frameBytes = 320 * 200 * 3;
    ASSERT_GE(frames.size(), frameBytes) << name;
    Screen(320, 200, 0);
    ASSERT_TRUE(Run("ANIMATIONPLAY R 0 0 1 4 \"" + fvo + "\"")) << box_;
    const size_t last = FlxdecIndex(FlicDir() + name, FlicFrames(FlicDir() + name) - 1);
    ASSERT_GE(frames.size(), (last + 1) * frameBytes) << name;
    const Likeness l = CompareRgb(ScreenRgb(0, 0, 320, 200).data(), frames.data() + last * frameBytes, 320 * 200);
    EXPECT_EQ(l.differing, 0u) << name;
    EXPECT_GE(l.psnr, 38.0) << name;
  }
}

// ---- flivoscw as a program

// Runs flivoscw on the script in the folder with the environment settings
// given (FLIVO_TEST_CLOCK taken away unless set there); the exit status.
int RunPlayer(const std::string& dir, const std::string& script, const std::string& env) {
  const std::string command = "cd '" + dir + "' && env -u FLIVO_TEST_CLOCK FLIVO_HEADLESS=1 " + env + " timeout 60 '" +
                              FLIVOSCW + "' " + script + " 2>stderr.txt";
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// An endless play with flag 0x80 ends at the Esc that arrives half a second
// in (virtual time); the script goes on after it.
TEST_F(Animations, EscEndsAnEndlessPlay) {
  Make("esc.fvo", 32, 24, 4, false, 40);
  std::ofstream(P("esc.fs")) << "SCREENGRAPHICS OK 64 48\nANIMATIONPLAY R 0 0 -1 128 \"esc\"\n"
                                "DEBUGFILE \"out.txt\"\nDEBUGTEXT R\n";
  ASSERT_EQ(RunPlayer(dir_, "esc.fs", "FLIVO_TEST_CLOCK=1 FLIVO_TEST_EVENTS=500:esc"), 0) << Text(P("stderr.txt"));
  EXPECT_NE(Text(P("out.txt")).find("1"), std::string::npos);
}

// A movie with a sound track made by sox, played by ANIMATIONPLAY without a
// window through SDL's disk audio driver: the captured stream holds the
// track's sound, in order and without gaps.
// The track through SDL's disk driver, on both sound paths: every sample of
// the source, in order and without a gap (the play waits for its sound to
// be played before it closes the movie, and the looping buffer counts a
// block as played only once its cursor has passed it).
TEST_F(Animations, SoundPlaysThroughTheDiskDriver) {
  if (!Have("sox")) GTEST_SKIP() << "sox is not installed";
  const std::string wav = P("voice.wav");
  ASSERT_EQ(std::system(("sox -q -n -r 11025 -b 8 -c 1 '" + wav + "' synth 1.2 sine 300 sine 700").c_str()), 0);
  ASSERT_EQ(std::system(("cd '" + dir_ + "' && FLIVO_HEADLESS=1 FLIVO_STATUS=plain '" + std::string(FLIVOCW) +
                         "' voice.wav voice.fvo /O /L0 /C1 /B8 /R11025 >/dev/null 2>&1")
                            .c_str()),
            0);
  // The source's samples as the compressor takes them (8-bit unsigned).
  const convtest::Bytes wavBytes = convtest::ReadAll(wav);
  ASSERT_GT(wavBytes.size(), 44u);
  const std::vector<uint8_t> source(wavBytes.begin() + 44, wavBytes.end());
  const auto sound = [](uint8_t v) { return v != 0x80; };
  const auto firstWanted = std::find_if(source.begin(), source.end(), sound);
  const auto lastWanted = std::find_if(source.rbegin(), source.rend(), sound).base();
  for (const char* path : {"", "SYSTEMUSEDIRECTSOUND\n"}) {
    SCOPED_TRACE(*path ? "looping buffer" : "block queue");
    std::ofstream(P("sound.fs")) << path << "ANIMATIONPLAY R 0 0 1 1024 \"voice\"\n";
    ASSERT_EQ(RunPlayer(dir_, "sound.fs", "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=captured.raw"), 0);
    // The device plays stereo: its left samples from the first sound on
    // are the source's from its first sound on, to its last.
    const convtest::Bytes raw = convtest::ReadAll(P("captured.raw"));
    std::vector<uint8_t> left;
    for (size_t i = 0; i + 1 < raw.size(); i += 2) left.push_back(raw[i]);
    const auto first = std::find_if(left.begin(), left.end(), sound);
    ASSERT_NE(first, left.end());
    ASSERT_GE(left.end() - first, lastWanted - firstWanted);
    EXPECT_TRUE(std::equal(firstWanted, lastWanted, first)) << "the track is cut or not contiguous";
    EXPECT_TRUE(std::none_of(first + (lastWanted - firstWanted), left.end(), sound));
  }
}

}  // namespace
