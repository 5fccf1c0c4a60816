// The runner with the real tools: flivocw on an ImageMagick GIF series and
// wavtoolw on a sox WAV, started in a directory named with a blank and ";".
// Their reports reach the history; the results are read by the library and
// by soxi.
#include "batch.h"
#include "fixture.h"
#include "listfile.h"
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

  // A switch the compressor refuses: its report keeps the status line it
  // had ("Loading...") and brings the first line of its error box; the
  // history's next line tells that it failed.
  EXPECT_TRUE(wb_->RunCommand("", "flivoc ball01.gif refused.fvo /K207"));
  WaitForChildren();
  const auto& h = wb_->History();
  ASSERT_GE(h.size(), 5u);
  EXPECT_EQ(h[h.size() - 5], "  Loading...");
  EXPECT_EQ(h[h.size() - 4], "  Switch /K207 is out of range.");
  EXPECT_EQ(h[h.size() - 2], "  flivocw ended with an error (exit status 2).");
  EXPECT_FALSE(fs::exists(dir_ + "/refused.fvo"));
}

}  // namespace

// The batch player with the real compressor: three lines with arguments on
// ImageMagick series run one after the other, each after the previous
// report; then a list made by the list editor's MakeListFile, one member cut
// to frames 3-8, compressed from the list.
namespace {

class BatchWindowForTools : public BatchWindow {
 public:
  BatchWindowForTools(Workbench& wb, BatchPlayer& player) : wb_(wb), player_(player) {}
  void SetLine(size_t, const std::string&) override {}
  void WaitStep(int) override {
    wb_.ServeReports();
    player_.ServeReports();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  void ProcessMessages() override { wb_.ServeReports(); }

 private:
  Workbench& wb_;
  BatchPlayer& player_;
};

TEST_F(RealTools, BatchOfCompressionsAndAListFromTheListEditor) {
  for (int i = 1; i <= 10; ++i)
    Shell("convert -size 32x24 xc:navy -fill yellow -draw 'circle " + std::to_string(3 * i) + ",12 " +
          std::to_string(3 * i + 3) + ",12' -colors 16 '" + dir_ + "/ball" + (i < 10 ? "0" : "") +
          std::to_string(i) + ".gif'");
  Write(dir_ + "/three.fbt",
        "flivoc \"ball??.gif*1-4\" \"%1 one.fvo\" /N240000\n"
        "flivoc \"ball??.gif*1-10\" \"%1 two.fvo\" /N240000\n"
        "flivoc \"%1 one.fvo\" \"%1 three.fvo\" /N240000\n");
  Write(Config("Flivoer.INI"), "[FlivoMain]\nDirectory=" + real_ + "\n");
  Start();
  host_.onBatch = [this](BatchPlayer& player) {
    BatchWindowForTools window(*wb_, player);
    player.Run(window);
  };
  wb_->RunCommand(dir_, "three out");
  WaitForChildren();
  EXPECT_EQ(MovieFrameCount(dir_ + "/out one.fvo"), 4u);
  EXPECT_EQ(MovieFrameCount(dir_ + "/out two.fvo"), 10u);
  EXPECT_EQ(MovieFrameCount(dir_ + "/out three.fvo"), 4u);  // made from the first output: it ran after it
  // Three reports, in the order of the lines, each before the next line's echo.
  std::vector<size_t> reports, echoes;
  const auto& h = wb_->History();
  for (size_t i = 0; i < h.size(); ++i) {
    if (h[i].find("Flivoed in") != std::string::npos) reports.push_back(i);
    if (h[i].find("> flivoc ") != std::string::npos) echoes.push_back(i);
  }
  ASSERT_EQ(reports.size(), 3u);
  ASSERT_EQ(echoes.size(), 3u);
  EXPECT_LT(reports[0], echoes[1]);
  EXPECT_LT(reports[1], echoes[2]);
  EXPECT_LE(fs::last_write_time(dir_ + "/out one.fvo"), fs::last_write_time(dir_ + "/out two.fvo"));
  EXPECT_LE(fs::last_write_time(dir_ + "/out two.fvo"), fs::last_write_time(dir_ + "/out three.fvo"));

  // A list of two members made as the file menu makes it; the second cut to frames 3-8.
  host_.outputName = dir_ + "/clips.lst";
  host_.answers = {1};
  host_.onListEditor = [this](ListEditState& state) {
    bool modified = false;
    state.lines[1] = RebuildListLine(state.lines[1], true, "3", &modified);
    state.lines[1] = RebuildListLine(state.lines[1], false, "8", &modified);
    ASSERT_TRUE(wb_->ConfirmSaveList(state));
  };
  const std::string list = wb_->MakeListFile(dir_, {"out one.fvo", "out two.fvo"});
  EXPECT_EQ(list, dir_ + "/clips.lst");
  EXPECT_EQ(Read(list), "out one.fvo\nout two.fvo /e8 /s3\n");
  wb_->RunCommand(dir_, "flivoc clips.lst listed.fvo /N240000");
  ASSERT_TRUE(WaitForHistory("listed.fvo")) << wb_->History().back();
  WaitForChildren();
  EXPECT_EQ(MovieFrameCount(dir_ + "/listed.fvo"), 4u + 6u);  // all of the first, frames 3 to 8 of the second
}

}  // namespace
