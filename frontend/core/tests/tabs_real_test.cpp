// The tool tabs' runs with the real tools on files made by ImageMagick,
// GStreamer and sox: a numbered series taken as one movie, a multiple
// selection made into a list file, a frame hint table that shows in the
// frame sizes the library reads, pictures out of an AVI and a converted WAV,
// sounds mixed into a track and a played file's report.
#include <algorithm>

#include "fixture.h"
#include "flivo.h"
#include "mixplay.h"
#include "tabcommands.h"
#include "tool_run.h"

namespace {

using convtest::Shell;

class TabsReal : public RealTools {
 protected:
  void SetUp() override {
    RealTools::SetUp();
    tmp_ = root_ + "/tmp";
    fs::create_directories(tmp_);
    saved_ = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", tmp_.c_str(), 1);
  }
  void TearDown() override {
    if (saved_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", saved_.c_str(), 1);
    RealTools::TearDown();
  }
  FileListState List(const std::vector<std::string>& selected) const {
    FileListState list{dir_, {}, selected, true};
    for (const auto& e : fs::directory_iterator(dir_)) list.items.push_back(e.path().filename().string());
    std::sort(list.items.begin(), list.items.end());
    return list;
  }
  // The output the tab proposes for a selected file.
  std::string Proposal(ToolTab tab, int type, const std::string& selected) const {
    std::string basedOn, output;
    ProposeTabOutput(tab, type, dir_, dir_ + "/" + selected, basedOn, output);
    return output;
  }
  // Waits for the tool's report and for the tool's end.
  void WaitForTool(const std::string& reportText) {
    EXPECT_TRUE(WaitForHistory(reportText)) << wb_->History().back();
    WaitForChildren();
  }
  bool TempEmpty() const { return fs::is_empty(tmp_); }
  std::string tmp_, saved_;
};

// What a list-file editor ends with: the selected names, one a line.
class WrittenListFile : public ListFileSteps {
 public:
  WrittenListFile(std::string name, std::vector<std::string> lines) : name_(std::move(name)), lines_(std::move(lines)) {}
  std::string MakeListFile() override {
    std::ofstream out(name_);
    for (const auto& line : lines_) out << line << "\n";
    return name_;
  }
  void ShowListFile(const std::string& name) override { shown = name; }
  std::string shown;

 private:
  std::string name_;
  std::vector<std::string> lines_;
};

TEST_F(TabsReal, SeriesAndListFileBecomeOneMovie) {
  Shell("cd '" + dir_ + "' && convert -size 32x600 gradient:red-blue -colors 8 -crop 32x24 +repage -scene 6 "
        "exam%03d.bmp");
  StartReal();
  const std::string output = Proposal(ToolTab::Flivo, 0, "exam007.bmp");
  EXPECT_EQ(output, "exam007.fvo");
  FlivoTabState s;
  s.frameTable = {"1 2 0 1"};
  // A cancelled series question starts nothing and leaves no hint file.
  host_.answers = {3};
  EXPECT_FALSE(RunFlivoTab(*wb_, host_, s, List({"exam007.bmp"}), output, nullptr));
  EXPECT_TRUE(TempEmpty());
  host_.answers = {1};
  EXPECT_TRUE(RunFlivoTab(*wb_, host_, s, List({"exam007.bmp"}), output, nullptr));
  WaitForTool("Flivoed in");
  EXPECT_EQ(MovieFrameCount(dir_ + "/exam.fvo"), 25u);
  EXPECT_TRUE(TempEmpty()) << "the compressor removed its hint file";

  // Three pictures selected: made into a list file, then compressed from it.
  WrittenListFile editor(dir_ + "/three.lst", {"exam010.bmp", "exam020.bmp", "exam030.bmp"});
  host_.answers = {1};
  EXPECT_FALSE(RunFlivoTab(*wb_, host_, s, List({"exam010.bmp", "exam020.bmp", "exam030.bmp"}), "x.fvo", &editor));
  EXPECT_EQ(editor.shown, dir_ + "/three.lst");
  EXPECT_TRUE(TempEmpty());
  EXPECT_TRUE(RunFlivoTab(*wb_, host_, s, List({"three.lst"}), Proposal(ToolTab::Flivo, 0, "three.lst"), nullptr));
  WaitForTool("three.fvo");
  EXPECT_EQ(MovieFrameCount(dir_ + "/three.fvo"), 3u);
  EXPECT_TRUE(host_.errors.empty());
}

// Frames 5-10 compressed losslessly while /N asks for 60000: on noise they
// come out larger than their neighbours.
TEST_F(TabsReal, HintTableShowsInTheFrameSizes) {
  // Twelve 160x120 pictures of a noisy gradient.
  Shell("cd '" + dir_ + "' && convert -size 160x1440 gradient:navy-orange -seed 7 -attenuate 0.4 +noise Gaussian "
        "-colors 64 -crop 160x120 +repage -scene 1 noise%02d.bmp");
  StartReal();
  FlivoTabState s;
  s.options.NormalRate = "60000";
  s.options.KeyCompressType = 0, s.options.KeyRate = "60000";
  s.options.FrameRate = true, s.options.FrameRateNum = "15";
  s.frameTable = {"5 10 0 0"};
  host_.answers = {1};
  ASSERT_TRUE(RunFlivoTab(*wb_, host_, s, List({"noise01.bmp"}), "noise.fvo", nullptr));
  WaitForTool("Flivoed in");
  EXPECT_TRUE(TempEmpty());
  FlivoMovie* m = FlivoOpen((dir_ + "/noise.fvo").c_str(), FlivoOpenNoScale, -1);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->FrameCount, 12u);
  std::vector<uint32_t> sizes;
  for (uint32_t i = 0; i < m->FrameCount; ++i) {
    FlivoDoFrame(m);
    sizes.push_back(m->CurrentFrameSize);
    FlivoNextFrame(m);
  }
  FlivoClose(m);
  const uint32_t hinted = *std::min_element(sizes.begin() + 4, sizes.begin() + 10);
  for (int neighbour : {2, 3, 10, 11}) EXPECT_GT(hinted, sizes[size_t(neighbour)]) << neighbour;
}

TEST_F(TabsReal, PicturesFromAnAviAndAConvertedWav) {
  Shell("gst-launch-1.0 -q videotestsrc num-buffers=6 pattern=smpte ! "
        "video/x-raw,format=BGR,width=64,height=48,framerate=10/1 ! avimux ! filesink location='" + dir_ +
        "/clip.avi'");
  Shell("sox -n -r 44100 -b 16 -c 2 '" + dir_ + "/voice.wav' synth 0.4 sine 300");
  StartReal();
  GraphicsTabState g;
  g.options.OutputType = 2;  // "Output as BMPs"
  const std::string pictures = Proposal(ToolTab::Graphics, 2, "clip.avi");
  EXPECT_EQ(pictures, "clip.bmp");
  ASSERT_TRUE(RunGraphicsTab(*wb_, host_, g, List({"clip.avi"}), pictures, nullptr));
  WaitForTool("clip");
  const std::string seen = Shell("cd '" + dir_ + "' && identify -format '%r %z\\n' clip?.bmp");
  EXPECT_EQ(seen, [] {
    std::string six;
    for (int i = 0; i < 6; ++i) six += "PseudoClass sRGB  8\n";
    return six;
  }());

  SoundTabState w;
  w.options.Rate = 2, w.options.Quality = 1, w.options.Channels = 1;
  const std::string wav = Proposal(ToolTab::Sound, 0, "voice.wav");
  EXPECT_EQ(wav, "New_voice.wav");
  ASSERT_TRUE(RunSoundTab(*wb_, host_, w, List({"voice.wav"}), wav, nullptr));
  WaitForTool("New_voice.wav");
  const std::string out = "'" + dir_ + "/New_voice.wav'";
  EXPECT_EQ(Shell("soxi -r " + out + " && soxi -b " + out + " && soxi -c " + out), "22050\n8\n1\n");
}

// Three sox WAVs (beside the video, in another folder, one named with a
// blank) mixed into track 3 of a compressed file: the library finds the
// track with the rate, width and channels the tab asked for.
TEST_F(TabsReal, SoundsMixedIntoTrackThree) {
  Shell("cd '" + dir_ + "' && convert -size 32x96 gradient:red-blue -colors 8 -crop 32x24 +repage pic%d.gif");
  const std::string other = work_ + "/other sounds";
  fs::create_directories(other);
  Shell("sox -n -r 44100 -b 16 -c 2 '" + dir_ + "/voice.wav' synth 0.6 sine 300");
  Shell("sox -n -r 8000 -b 8 -c 1 '" + other + "/tone.wav' synth 0.6 sine 500");
  Shell("sox -n -r 22050 -b 16 -c 1 '" + dir_ + "/my voice.wav' synth 0.6 sine 700");
  StartReal();
  FlivoTabState f;
  f.options.FrameRate = true, f.options.FrameRateNum = "10";
  host_.answers = {1};
  ASSERT_TRUE(RunFlivoTab(*wb_, host_, f, List({"pic0.gif"}), "clip.fvo", nullptr));
  WaitForTool("Flivoed in");
  ASSERT_EQ(MovieFrameCount(dir_ + "/clip.fvo"), 4u);

  struct Case {
    std::string soundDir, sound;
    int rate, quality, channels;  // list entries
    uint32_t format;              // of track 3
  } cases[] = {
      {dir_, "voice.wav", 1, 1, 1, 0xC0000000u | 11025},
      {other, "tone.wav", 2, 2, 2, 0xF0000000u | 22050},
      {dir_, "my voice.wav", 0, 0, 0, 0xE0000000u | 22050},
  };
  int n = 0;
  for (const auto& c : cases) {
    MixTabState s;
    s.options.Track = 3, s.options.Overwrite = true;
    s.options.Rate = c.rate, s.options.Quality = c.quality, s.options.Channels = c.channels;
    FileListState sound{c.soundDir, {}, {c.sound}, true};
    for (const auto& e : fs::directory_iterator(c.soundDir)) sound.items.push_back(e.path().filename().string());
    std::string basedOn, output;
    ASSERT_TRUE(ProposeMixOutput(dir_, dir_ + "/clip.fvo", true, basedOn, output));
    EXPECT_EQ(output, "Mix_clip.fvo");
    output = "mix" + std::to_string(++n) + ".fvo";
    ASSERT_TRUE(RunMixTab(*wb_, host_, s, dir_ + "/clip.fvo", dir_, sound, output, nullptr));
    WaitForTool(output);
    FlivoMovie* m = FlivoOpen((dir_ + "/" + output).c_str(), FlivoOpenNoScale, -1);
    ASSERT_NE(m, nullptr) << c.sound;
    EXPECT_EQ(m->TrackFormat[2], c.format) << c.sound;
    for (int t : {0, 1, 3}) EXPECT_EQ(m->TrackFormat[t], 0u) << c.sound;
    EXPECT_EQ(FlivoSoundInTrack(m, FlivoOpenTrack0 << 2), 1u);
    FlivoClose(m);
  }
  EXPECT_TRUE(host_.errors.empty());
}

// The player started from the tab with the summary reports its title and
// version into the history.
TEST_F(TabsReal, PlayerReportsIntoTheHistory) {
  Shell("cd '" + dir_ + "' && convert -size 32x48 gradient:red-blue -colors 8 -crop 32x24 +repage pic%d.gif");
  StartReal();
  FlivoTabState f;
  host_.answers = {1};
  ASSERT_TRUE(RunFlivoTab(*wb_, host_, f, List({"pic0.gif"}), "clip.fvo", nullptr));
  WaitForTool("Flivoed in");
  FlivoPlaySettings o;
  o.ShowSummary = true;
  ASSERT_TRUE(RunPlayTab(*wb_, o, dir_ + "/clip.fvo", dir_));
  WaitForTool("FlivoPlay - V1.0  Done.");
}

}  // namespace
