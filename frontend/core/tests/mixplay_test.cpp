// The mixer and player tabs' command lines: tables of control states give
// the switch texts, the same states run through the runner reach the
// recording stand-in as those arguments (the sound source bare, with its
// full path or with a blank, as one argument each), and run with the real
// mixer and player they are carried out (never refused as syntax errors). The analyser
// command and the permanent frame-rate change with its checks.
#include "mixplay.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "fixture.h"
#include "paths.h"
#include "tabcommands.h"
#include "tool_run.h"

namespace {

using convtest::Shell;

struct MixCase {
  std::function<void(MixTabState&)> set;
  std::string switches;
};

const std::vector<MixCase>& MixCases() {
  static const std::vector<MixCase> cases = {
      // The example line.
      {[](MixTabState& s) { s.options.Lossy = 4, s.options.Track = 2, s.options.Overwrite = true; }, "/L4/M2/O"},
      // Track 1 gives no /M, Track 7 /M7; stored tracks beyond the list are Track 1.
      {[](MixTabState& s) { s.options.Track = 1, s.options.Overwrite = true; }, "/O"},
      {[](MixTabState& s) { s.options.Track = 7, s.options.Overwrite = true; }, "/M7/O"},
      {[](MixTabState& s) { s.options.Track = 0, s.options.Format = 6, s.options.Overwrite = true; }, "/O"},
      {[](MixTabState& s) { s.options.Track = 9, s.options.Lossy = 40, s.options.Overwrite = true; }, "/L9/O"},
      // Every option on; the forced input type brings its rate and skip.
      {[](MixTabState& s) {
         FlivoMixSettings& o = s.options;
         o.Lossy = 2, o.Track = 3, o.FrameRate = true, o.FrameRateNum = "-150", o.Start = true, o.StartNum = "2";
         o.Loop = o.Overwrite = true, o.Rate = 2, o.Quality = 2, o.Channels = 2;
         o.InputTrack = true, o.InputTrackNum = "1", o.InputStart = true, o.InputStartNum = "0";
         o.InputEnd = true, o.InputEndNum = "300", o.Format = 5, o.ForceRate = "8000", o.SkipIntoNum = "44";
       },
       "/L2/M3/F-150/G2/P/O/R22050/B16/C2/T1/S0/E300/Y5/D8000/K44"},
      // A typed rate; the forced rate and skip without a forced type give nothing.
      {[](MixTabState& s) {
         s.options.Rate = kTypedRate, s.typedRate = " 16000 ", s.options.Quality = 1, s.options.Channels = 1;
         s.options.ForceRate = "8000", s.options.SkipIntoNum = "44", s.options.Overwrite = true;
       },
       "/O/R16000/B8/C1"},
  };
  return cases;
}

struct PlayCase {
  std::function<void(FlivoPlaySettings&)> set;
  std::string switches;
};

const std::vector<PlayCase>& PlayCases() {
  static const std::vector<PlayCase> cases = {
      {[](FlivoPlaySettings&) {}, ""},
      // The example line: an endless loop (blank count), the summary,
      // tracks 1 and 3, double height.
      {[](FlivoPlaySettings& o) { o.Loop = true, o.ShowSummary = true, o.Tracks = 5, o.YScale = 2; }, "/L/S/T5/A2"},
      {[](FlivoPlaySettings& o) { o.Loop = true, o.LoopNum = "3", o.FrameRate = true, o.Tracks = 0; }, "/L3/F/T0"},
      // Every option on.
      {[](FlivoPlaySettings& o) {
         o.Loop = o.FrameRate = true, o.LoopNum = "2", o.FrameRateNum = "-100";
         o.Preload = o.ShowSummary = o.NoFrameDrop = true;
         o.X = o.Y = o.W = o.H = true, o.XNum = "10", o.YNum = "20", o.WNum = "64", o.HNum = "48";
         o.SoundOnly = o.DoubleBuffer = true, o.Style = 4;
         o.NoClear = o.NoRemap = o.LoadExtra = o.DeltasOnly = o.NoPause = o.DirectSound = o.ShowFrames = true;
         o.Display = 3, o.Use = 2, o.Tracks = 1, o.DisabledControls = 7, o.YScale = 3;
         o.Simulate = true, o.SimulateNum = "300000", o.ExtraMem = true, o.ExtraMemNum = "1000";
       },
       "/L2/F-100/P/S/N/X10/Y20/W64/H48/O/B/I4/C/R/G/K/J/Z/Q/V3/D2/T1/U7/A3/M300000/E1000"},
      // Stored list entries beyond their lists select the first entries.
      {[](FlivoPlaySettings& o) { o.Display = 9, o.Use = 5, o.Style = 5, o.YScale = 4, o.DisabledControls = 8; }, ""},
  };
  return cases;
}

class MixPlay : public WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    setenv("FLIVO_HEADLESS", "1", 1);
    setenv("FLIVO_TEST_CLOCK", "1", 1);
    dir_ = work_ + "/clips";
    other_ = work_ + "/other sounds";
    fs::create_directories(dir_);
    fs::create_directories(other_);
  }
  void TearDown() override {
    unsetenv("FLIVO_TEST_CLOCK");
    WorkbenchTest::TearDown();
  }
  // clip.fvo made by the real compressor, and three sox WAVs.
  void MakeFiles() {
    Shell("cd '" + dir_ + "' && convert -size 32x72 gradient:red-blue -colors 8 -crop 32x24 +repage pic%d.gif && '" +
          FLIVOCW_PROGRAM + "' 'pic?.gif*0-2' clip.fvo /F10 >/dev/null 2>&1");
    ASSERT_EQ(MovieFrameCount(dir_ + "/clip.fvo"), 3u);
    for (const std::string& name : {dir_ + "/voice.wav", dir_ + "/my voice.wav", other_ + "/tone.wav"})
      Shell("sox -n -r 11025 -b 8 -c 1 '" + name + "' synth 0.5 sine 440");
  }
  FileListState Sound(const std::string& dir, const std::string& name) const {
    FileListState list{dir, {}, {name}, true};
    for (const auto& e : fs::directory_iterator(dir)) list.items.push_back(e.path().filename().string());
    return list;
  }
  // Runs a line with the real program in dir_ as the runner would; its exit
  // status, or -1 for a program still running after seconds (an endless
  // loop), which is then ended.
  int RunReal(const std::string& program, const std::vector<std::string>& args, int seconds = 120) {
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0 || !freopen("/dev/null", "w", stderr)) _exit(126);
      std::vector<std::string> all = args;
      all.insert(all.begin(), program);
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    for (int i = 0; i < seconds * 100; ++i) {
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
  }
  // True when the history echoes the line (after its directory prompt).
  bool Echoed(const std::string& line) const {
    for (const auto& h : wb_->History())
      if (h.size() >= line.size() + 2 && h.compare(h.size() - line.size() - 2, std::string::npos, "> " + line) == 0)
        return true;
    return false;
  }
  // The last stand-in run's arguments without the notify switch.
  std::vector<std::string> LastArgs() const {
    const auto runs = Runs();
    if (runs.empty()) return {};
    std::vector<std::string> args = runs.back().args;
    if (!args.empty() && args.back().rfind("/#", 0) == 0) args.pop_back();
    return args;
  }
  std::string dir_, other_;
};

TEST_F(MixPlay, MixerStatesGiveTheirLines) {
  MakeFiles();
  Start();
  struct Source {
    FileListState list;
    std::string argument;  // as the mixer receives it
  };
  const Source sources[] = {{Sound(dir_, "voice.wav"), "voice.wav"},
                            {Sound(dir_, "my voice.wav"), "my voice.wav"},
                            {Sound(other_, "tone.wav"), other_ + "/tone.wav"}};
  int n = 0;
  for (const auto& c : MixCases()) {
    MixTabState s;
    c.set(s);
    EXPECT_EQ(MixSwitches(s), c.switches);
    const Source& source = sources[n % 3];
    const std::string out = "Mix_clip.fvo";
    ++n;
    ASSERT_TRUE(RunMixTab(*wb_, host_, s, dir_ + "/clip.fvo", dir_, source.list, out, nullptr));
    WaitForChildren();
    std::vector<std::string> args;
    SplitCommandLine(c.switches, &args);
    args.insert(args.begin(), {"clip.fvo", source.argument, out});
    EXPECT_EQ(LastArgs(), args) << c.switches;
    EXPECT_EQ(Runs().back().program, "flivomiw");
    EXPECT_EQ(Runs().back().cwd, dir_);
    EXPECT_EQ(RunReal(FLIVOMIW_PROGRAM, args), 0) << c.switches;
  }
  // The example line as the history echoes it; the video, the sound and
  // the output went to the recent files.
  EXPECT_TRUE(Echoed("FlivoMix clip.fvo voice.wav Mix_clip.fvo /L4/M2/O"));
  EXPECT_EQ(wb_->recentFiles[0], dir_ + "/Mix_clip.fvo");
  EXPECT_EQ(wb_->recentFiles[1], AppendBackslash(sources[(n - 1) % 3].list.directory) +
                                     sources[(n - 1) % 3].list.selected[0]);
  EXPECT_EQ(wb_->recentFiles[2], dir_ + "/clip.fvo");
  EXPECT_TRUE(host_.errors.empty());
}

TEST_F(MixPlay, MixerSoundSelections) {
  for (const char* name : {"take1.wav", "take2.wav", "take3.wav", "a.wav", "b.wav"}) Write(dir_ + "/" + name, "");
  Start();
  MixTabState s;
  // A numbered series of sounds: the series with its full path in the
  // sound list's directory.
  FileListState other = Sound(dir_, "take2.wav");
  other.directory = dir_;
  host_.answers = {1};
  ASSERT_TRUE(RunMixTab(*wb_, host_, s, work_ + "/v.fvo", work_, other, "Mix_v.fvo", nullptr));
  WaitForChildren();
  EXPECT_EQ(LastArgs(), (std::vector<std::string>{"v.fvo", dir_ + "/take?.wav*1-3", "Mix_v.fvo"}));
  // Several sounds without a list file, a cancelled series question and no
  // video start nothing.
  FileListState two = Sound(dir_, "a.wav");
  two.selected.push_back("b.wav");
  host_.answers = {2, 3};
  EXPECT_FALSE(RunMixTab(*wb_, host_, s, dir_ + "/v.fvo", dir_, two, "x.fvo", nullptr));
  EXPECT_FALSE(RunMixTab(*wb_, host_, s, dir_ + "/v.fvo", dir_, Sound(dir_, "take1.wav"), "x.fvo", nullptr));
  EXPECT_FALSE(RunMixTab(*wb_, host_, s, "", dir_, Sound(dir_, "a.wav"), "x.fvo", nullptr));
  EXPECT_EQ(Runs().size(), 1u);
  EXPECT_EQ(host_.errors.size(), 1u);  // the refused multiple selection

  // The output proposal needs both a video and a sound.
  std::string basedOn, output = "old.fvo";
  EXPECT_TRUE(ProposeMixOutput(dir_, dir_ + "/clip.fvo", true, basedOn, output));
  EXPECT_EQ(output, "Mix_clip.fvo");
  EXPECT_TRUE(ProposeMixOutput(dir_, dir_ + "/movie.avi", true, basedOn, output));
  EXPECT_EQ(output, "movie.fvo");
  EXPECT_FALSE(ProposeMixOutput(dir_, dir_ + "/clip.fvo", false, basedOn, output));
  EXPECT_EQ(output, "");
  EXPECT_FALSE(ProposeMixOutput(dir_, "", true, basedOn, output));

  // Defaults: no switches but the input type's.
  s.options.Lossy = 3, s.options.Track = 4, s.options.Format = 2, s.options.ForceRate = "1";
  s.options.Overwrite = s.options.InputEnd = true, s.options.Rate = kTypedRate, s.typedRate = "9000";
  s.options.WaveFilter = 2, s.options.OutputName = "x.fvo";
  MixDefaults(s);
  EXPECT_EQ(MixSwitches(s), "");
  EXPECT_EQ(s.options.WaveFilter, 2);  // the file controls stay
  EXPECT_EQ(s.options.OutputName, "");
}

TEST_F(MixPlay, PlayerStatesGiveTheirLines) {
  MakeFiles();
  Start();
  int n = 0;
  for (const auto& c : PlayCases()) {
    FlivoPlaySettings o;
    c.set(o);
    EXPECT_EQ(PlaySwitches(o), c.switches);
    ASSERT_TRUE(RunPlayTab(*wb_, o, dir_ + "/clip.fvo", dir_));
    WaitForChildren();
    ++n;
    std::vector<std::string> args;
    SplitCommandLine(c.switches, &args);
    args.insert(args.begin(), "clip.fvo");
    EXPECT_EQ(LastArgs(), args) << c.switches;
    EXPECT_EQ(Runs().back().program, "flivoplw");
    EXPECT_EQ(Runs().back().cwd, dir_);
    // Played through, or still looping when the count was left blank.
    const bool endless = c.switches.rfind("/L/", 0) == 0;
    EXPECT_EQ(RunReal(FLIVOPLW_PROGRAM, args, endless ? 3 : 120), endless ? -1 : 0) << c.switches;
  }
  EXPECT_TRUE(Echoed("FlivoPly clip.fvo /L/S/T5/A2"));
  // Nothing highlighted: nothing runs.
  EXPECT_FALSE(RunPlayTab(*wb_, FlivoPlaySettings{}, "", dir_));
  EXPECT_EQ(Runs().size(), size_t(n));
  EXPECT_EQ(wb_->recentFiles[0], dir_ + "/clip.fvo");

  // Defaults: every switch gone, all tracks on.
  FlivoPlaySettings o;
  PlayCases()[3].set(o);
  o.Filter = 1;
  PlayDefaults(o);
  EXPECT_EQ(PlaySwitches(o), "");
  EXPECT_EQ(o.Tracks, 127);
  EXPECT_EQ(o.Filter, 1);
}

// "FvoTune" opens the analyser through its hook with the file's name.
TEST_F(MixPlay, AnalyserCommand) {
  Start();
  std::vector<std::string> seen;
  wb_->hooks.analyse = [&](const std::string& argument) { seen.push_back(argument); };
  RunAnalyserTab(*wb_, dir_ + "/my clip.fvo", dir_);
  RunAnalyserTab(*wb_, "", dir_);
  EXPECT_EQ(seen, std::vector<std::string>{"\"my clip.fvo\""});
  EXPECT_TRUE(Echoed("FvoTune \"my clip.fvo\""));
  EXPECT_EQ(wb_->recentFiles[0], dir_ + "/my clip.fvo");
}

// The permanent frame-rate change: the rate and the file are checked first,
// the question defaults to No, and the outside tool is started in the
// file's directory or reported missing.
TEST_F(MixPlay, ChangeFrameRateChecksAndRuns) {
  Start();
  const std::string file = dir_ + "/my clip.fvo";
  struct Case {
    std::string file, rate;
    int answer;  // 0: no question expected
    std::string error;
  } refused[] = {
      {file, "", 0, "Error, a frame rate number must be entered."},
      {file, " 0 ", 0, "Error, a frame rate number must be entered."},
      {file, "12x", 0, "Error, a frame rate number must be entered."},
      {"", "12", 0, "Error, no file is highlighted."},
      {file, "12", 2, ""},
  };
  for (const auto& c : refused) {
    host_.errors.clear();
    host_.questions.clear();
    if (c.answer) host_.answers = {c.answer};
    EXPECT_FALSE(ChangeFrameRate(*wb_, host_, c.file, c.rate)) << c.rate;
    EXPECT_EQ(host_.errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    EXPECT_EQ(host_.questions.size(), c.answer ? 1u : 0u);
  }
  EXPECT_EQ(host_.questions[0], "Are you sure you want to change the frame rate permanently?");
  // The tool is not part of this tool set: without it, "Command not found.".
  host_.answers = {1};
  EXPECT_TRUE(ChangeFrameRate(*wb_, host_, file, " -150 "));
  const auto& h = wb_->History();
  ASSERT_GE(h.size(), 3u);
  EXPECT_EQ(h[h.size() - 3], dir_ + "> FlivoFR \"my clip.fvo\" /f-150");
  EXPECT_EQ(h[h.size() - 2], "  Command not found.");
  // Where one is installed it gets the name and the rate, in the file's directory.
  fs::create_symlink(STANDIN_PROGRAM, tools_ + "/flivofrw");
  host_.answers = {1};
  EXPECT_TRUE(ChangeFrameRate(*wb_, host_, file, "15"));
  WaitForChildren();
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_EQ(Runs()[0].program, "flivofrw");
  EXPECT_EQ(LastArgs(), (std::vector<std::string>{"my clip.fvo", "/f15"}));
  EXPECT_EQ(Runs()[0].cwd, dir_);
}

}  // namespace
