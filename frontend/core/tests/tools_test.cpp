// The runner with the real tools: flivocw on an ImageMagick GIF series and
// wavtoolw on a sox WAV, started in a directory named with a blank and ";".
// Their reports reach the history; the results are read by the library and
// by soxi.
#include "fixture.h"
#include "flivo.h"
#include "tool_run.h"

namespace {

using convtest::Shell;

TEST_F(RealTools, CompressorAndSoundProcessorReportIntoTheHistory) {
  for (int i = 1; i <= 4; ++i)
    Shell("convert -size 48x32 xc:navy -fill yellow -draw 'circle " + std::to_string(8 * i) +
          ",16 " + std::to_string(8 * i + 5) + ",16' -colors 16 '" + dir_ + "/ball0" + std::to_string(i) +
          ".gif'");
  Shell("sox -n -r 22050 -b 16 -c 2 '" + dir_ + "/tone;1.wav' synth 0.5 sine 440");
  Write(Config("Flivoer.INI"), "[FlivoMain]\nDirectory=" + real_ + "\n");
  Start();
  wb_->commandTabFlag = true;

  EXPECT_TRUE(wb_->RunCommand(dir_, "flivoc \"ball??.gif*1-4\" \"my clip.fvo\" /N240000"));
  ASSERT_TRUE(WaitForHistory("Flivoed in")) << wb_->History().back();
  EXPECT_TRUE(wb_->RunCommand("", "wavtool \"tone;1.wav\" \"out $x.wav\" /R11025 /B8 /C1"));
  ASSERT_TRUE(WaitForHistory("out $x.wav")) << wb_->History().back();
  WaitForChildren();

  FlivoMovie* m = FlivoOpen((dir_ + "/my clip.fvo").c_str(), FlivoOpenNoScale, -1);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FrameCount, 4u);
  EXPECT_EQ(m->FrameWidth, 48u);
  std::vector<uint8_t> target(48 * 32);
  ASSERT_TRUE(FlivoToBuffer(m, 0, 0, 48, 32, target.data(), 0));
  // Each frame shows the yellow ball where ImageMagick drew it, on navy.
  auto colour = [&](int x, int y) {
    const uint8_t* p = m->Palette + 3 * target[size_t(y) * 48 + x];
    return std::vector<int>{p[0], p[1], p[2]};
  };
  for (int i = 1; i <= 4; ++i) {
    FlivoDoFrame(m);
    const auto ball = colour(8 * i, 16), corner = colour(47, 0);
    EXPECT_TRUE(ball[0] > 200 && ball[1] > 200 && ball[2] < 80) << i;
    EXPECT_TRUE(corner[0] < 40 && corner[1] < 40 && corner[2] > 90) << i;
    FlivoNextFrame(m);
  }
  FlivoClose(m);
  EXPECT_EQ(Shell("soxi -r '" + dir_ + "/out $x.wav'"), "11025\n");
  EXPECT_EQ(Shell("soxi -c '" + dir_ + "/out $x.wav'"), "1\n");
}

}  // namespace
