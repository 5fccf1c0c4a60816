// FlivoToScreen: movies played into a bank-switched screen seen through the
// 64 KB window, with a simulated video memory behind a test bank routine,
// checked frame by frame against the writer's reference pictures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "banked/banked.h"
#include "support/movie_util.h"

using namespace fvotest;

namespace {

constexpr uint32_t kBank = 65536;
constexpr uint8_t kBackground = 0x5A;

// Eight banks of video memory; the window shows the selected one.
struct VideoMemory {
  std::vector<uint8_t> vram = std::vector<uint8_t>(8 * kBank, kBackground);
  int bank = 0;
  int switches = 0;
  // The window is shared by all tests here, so it is filled from bank 0 to drop what an earlier
  // one left in it.
  VideoMemory() { std::memcpy(BankedScreenWindow(), vram.data(), kBank); }
  // The window is a copy, not a mapping: its contents must go back to the old bank before bank
  // changes, or what was drawn there would be lost or land in the wrong bank.
  void Select(uint16_t b) {
    std::memcpy(vram.data() + size_t(bank) * kBank, BankedScreenWindow(), kBank);
    bank = b;
    std::memcpy(BankedScreenWindow(), vram.data() + size_t(bank) * kBank, kBank);
    ++switches;
  }
  void Flush() { std::memcpy(vram.data() + size_t(bank) * kBank, BankedScreenWindow(), kBank); }
};
// The bank routine is a plain function that gets a bank number and nothing else, so it finds the
// memory through this pointer, which must be set before a movie draws.
VideoMemory* g_vm = nullptr;
void Select(uint16_t b) { g_vm->Select(b); }

struct ScreenCase {
  const char* name;
  uint32_t width, height, left, top, pitch;
  uint32_t openFlags;
};

class ToScreen : public testing::TestWithParam<ScreenCase> {};

TEST_P(ToScreen, FramesLandOnTheScreenAcrossBankBoundaries) {
  const ScreenCase c = GetParam();
  SampleMovie sample = MakeSample(c.width, c.height, 5, true, 21, 40);
  MoviePtr m = OpenBytes(sample.written.bytes, c.openFlags);
  ASSERT_TRUE(m);
  VideoMemory vm;
  g_vm = &vm;
  const uint16_t banks[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  ASSERT_TRUE(FlivoToScreen(m.get(), c.left, c.top, c.pitch, banks, Select));
  const bool doubled = c.openFlags & FlivoOpenDouble;
  // Interlaced means that, of the bits under FlivoOpenNoScale, exactly the interlace flag is set.
  const bool interlaced = (c.openFlags & FlivoOpenNoScale) == FlivoOpenInterlace;
  ReferencePlayer ref(sample.plan, sample.written);
  ref.SetPicture(Image(c.width, c.height, kBackground));
  // Runs one past the last frame to check the ring frame too, which the sample was made with.
  for (uint32_t f = 0; f <= sample.written.frameCount; ++f) {
    ref.Apply(f);
    FlivoDoFrame(m.get());
    EXPECT_EQ(FlivoToBufferRect(m.get(), FlivoBlitMerged), 0u);  // a screen has no change map
    // Pixels drawn since the last bank switch are still in the window alone; without this the
    // comparison would read old memory.
    vm.Flush();
    const Image& want = ref.picture();
    for (uint32_t y = 0; y < c.height; ++y) {
      const uint32_t lines = doubled ? 2 : 1;
      for (uint32_t k = 0; k < lines; ++k) {
        const uint32_t line = c.top + (doubled || interlaced ? 2 * y : y) + k;
        const uint8_t* row = vm.vram.data() + size_t(line) * c.pitch + c.left;
        for (uint32_t x = 0; x < c.width; ++x)
          ASSERT_EQ(row[x], want.at(x, y)) << "frame " << f << " pixel " << x << "," << y << " line " << line;
      }
      if (interlaced)  // the lines between keep what they held
        ASSERT_EQ(vm.vram[size_t(c.top + 2 * y + 1) * c.pitch + c.left], kBackground);
    }
    // Needs left above 0 in each layout, as the byte before the frame would otherwise belong to
    // another line.
    ASSERT_EQ(vm.vram[size_t(c.top) * c.pitch + c.left - 1], kBackground) << "left of the frame";
    FlivoNextFrame(m.get());
  }
  EXPECT_GT(vm.switches, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, ToScreen,
    testing::Values(
        // 640-byte lines: 102.4 lines per bank, so block rows straddle mid-line.
        ScreenCase{"svga640", 320, 240, 100, 30, 640, 0},
        ScreenCase{"unaligned_pitch", 64, 48, 5500 & ~3u, 8, 6000, 0},
        ScreenCase{"doubled", 160, 100, 16, 10, 800, FlivoOpenDouble},
        ScreenCase{"interlaced", 160, 100, 40, 3, 1024, FlivoOpenInterlace}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ToScreenLinear, WithoutARoutineTheBanksArgumentIsTheScreen) {
  SampleMovie sample = MakeSample(64, 32, 3, false, 5);
  MoviePtr m = OpenBytes(sample.written.bytes);
  ASSERT_TRUE(m);
  std::vector<uint8_t> screen(200 * 100, kBackground);
  ASSERT_TRUE(FlivoToScreen(m.get(), 9, 4, 200, screen.data(), nullptr));  // left rounds down to 8
  EXPECT_EQ(m->BufferLeft, 8u);
  ReferencePlayer ref(sample.plan, sample.written);
  ref.SetPicture(Image(64, 32, kBackground));
  for (uint32_t f = 0; f < 3; ++f) {
    ref.Apply(f);
    FlivoDoFrame(m.get());
    for (uint32_t y = 0; y < 32; ++y)
      for (uint32_t x = 0; x < 64; ++x) ASSERT_EQ(screen[(4 + y) * 200 + 8 + x], ref.picture().at(x, y));
    FlivoNextFrame(m.get());
  }
}

// 320 * 200 is 64000 bytes, which fits the 65536-byte window without a bank switch.
TEST(ToScreenLinear, Pitch320IsTheLinearModeInTheWindow) {
  SampleMovie sample = MakeSample(320, 200, 2, false, 9);
  MoviePtr m = OpenBytes(sample.written.bytes);
  ASSERT_TRUE(m);
  ASSERT_TRUE(FlivoToScreen(m.get(), 0, 0, 320, nullptr, nullptr));
  ReferencePlayer ref(sample.plan, sample.written);
  ref.Apply(0);
  FlivoDoFrame(m.get());
  // The pitch equals the picture width, so the rows lie end to end and one comparison covers the
  // frame.
  EXPECT_EQ(0, std::memcmp(BankedScreenWindow(), ref.picture().px.data(), 320 * 200));
}

}  // namespace
