// The command lines of the compressor, graphics processor and sound
// processor tabs: tables of control states give the switch texts; the same
// states run through the runner reach the recording stand-in as those
// arguments, and run with the real tools they are never refused as syntax
// errors. The compressor's hint file is written, passed and cleaned up.
#include "tabcommands.h"

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "fixture.h"
#include "mixplay.h"
#include "paths.h"
#include "tool_run.h"

namespace {

using convtest::Shell;

struct FlivoCase {
  std::function<void(FlivoTabState&)> set;
  std::string switches;  // "$H" stands for the hint switch's file name
};

const std::vector<FlivoCase>& FlivoCases() {
  static const std::vector<FlivoCase> cases = {
      // The example line: regular rate, key error %, auto-key, lossless
      // sound at 22,050 Hz, 16 bits.
      {[](FlivoTabState& s) { s.options.Rate = 2, s.options.Quality = 2; }, "/N240000/K20/A95/L0 /R22050/B16"},
      // No sound: /L-1 and none of the sound switches.
      {[](FlivoTabState& s) { s.options.NoSound = true, s.options.Rate = 2, s.options.Channels = 1; },
       "/N240000/K20/A95/L-1"},
      {[](FlivoTabState& s) { s.options.KeyCompressType = 2; }, "/N240000/K-490/A95/L0"},
      {[](FlivoTabState& s) {
         s.options.RegularCompressType = 1, s.options.KeyCompressType = 4, s.options.KeyErrorPerc = "";
         s.options.Rate = kTypedRate, s.typedRate = " 32000 ";
       },
       "/N-80/K0/A95/L0 /R32000"},
      // Every option on, the hint file among them.
      {[](FlivoTabState& s) {
         FlivoSettings& o = s.options;
         o.KeyFrames = true, o.KeyFramesNum = "10", o.YScale = 2, o.MixOriginal = o.EveryOther = o.Ring = true;
         o.Start = o.End = o.FrameRate = true, o.StartNum = "1", o.EndNum = "3", o.FrameRateNum = "-1500";
         o.X = o.Y = o.W = o.H = true, o.XNum = "0", o.YNum = "0", o.WNum = "32", o.HNum = "24";
         o.LossySound = 3, o.Rate = 1, o.Quality = 1, o.Channels = 2;
         o.PaletteColors = o.PaletteStart = o.PaletteEvery = true;
         o.PaletteColorsNum = "200", o.PaletteStartNum = "10", o.PaletteEveryNum = "5";
         o.Halftone = 1, o.PaletteControl = 2, o.WindowsColors = 1, o.Overwrite = true;
         s.paletteName = "$D/pal.bmp";
         s.frameTable = {"2 3 0 0"};
       },
       "/N240000/K20/A95/J10/Z2/M/V/G/@\"*$H\" /S1/E3/F-1500/X0/Y0/W32/H24/L3 /R11025/B8/C2/Q200/I10/T1/P2/D1/U5/"
       "&pal.bmp /O"},
      // The input file's palette in any case gives no switch; another folder's
      // name with a blank is quoted after the letter.
      {[](FlivoTabState& s) { s.paletteName = "  the INPUT file "; }, "/N240000/K20/A95/L0"},
      {[](FlivoTabState& s) { s.paletteName = "$D/pals dir/p.bmp"; }, "/N240000/K20/A95/L0 /&\"$D/pals dir/p.bmp\""},
      // Stored indexes beyond their lists select the first entries.
      {[](FlivoTabState& s) {
         FlivoSettings& o = s.options;
         o.RegularCompressType = 200, o.YScale = 255, o.Halftone = 7, o.Rate = 9, o.Quality = 3, o.LossySound = 40;
       },
       "/N240000/K20/A95/L9"},
  };
  return cases;
}

struct GraphicsCase {
  std::function<void(GraphicsTabState&)> set;
  std::string switches;
};

const std::vector<GraphicsCase>& GraphicsCases() {
  static const std::vector<GraphicsCase> cases = {
      {[](GraphicsTabState&) {}, ""},
      {[](GraphicsTabState& s) {
         GraphicsProcessorSettings& o = s.options;
         o.PaletteColors = o.PaletteStart = o.PaletteEvery = true;
         o.PaletteColorsNum = "16", o.PaletteStartNum = "0", o.PaletteEveryNum = "3";
         o.Halftone = 2, o.PaletteControl = 1, o.WindowsColors = 2, o.Overwrite = true;
         s.paletteName = "$D/pal.bmp", s.frameRate = true, s.frameRateNum = "10";
         o.Start = o.End = true, o.StartNum = "1", o.EndNum = "3";
         o.XOffset = o.YOffset = o.Width = o.Height = true;
         o.XOffsetNum = "0", o.YOffsetNum = "0", o.WidthNum = "16", o.HeightNum = "12";
       },
       "/Q16/I0/T2/P1/D2/U3/&pal.bmp /O/F10/S1/E3/X0/Y0/W16/H12"},
  };
  return cases;
}

struct SoundCase {
  std::function<void(SoundTabState&)> set;
  std::string switches;
};

const std::vector<SoundCase>& SoundCases() {
  static const std::vector<SoundCase> cases = {
      {[](SoundTabState& s) { s.options.Rate = 2, s.options.Quality = 1, s.options.Channels = 1; }, "/R22050/B8/C1"},
      {[](SoundTabState& s) {
         SoundProcessorSettings& o = s.options;
         o.Overwrite = o.Track = o.Start = o.End = true, o.TrackNum = "1", o.StartNum = "100", o.EndNum = "400";
         o.Rate = kTypedRate, s.typedRate = "16000", o.Channels = 2;
       },
       "/O/R16000/C2/T1/S100/E400"},
      // Forced input types carry their rate and skip; the first type none.
      {[](SoundTabState& s) { s.options.InputType = 4, s.options.ForceRate = "22050", s.options.SkipBytes = "44"; },
       "/Y4/D22050/K44"},
      {[](SoundTabState& s) { s.options.ForceRate = "22050", s.options.SkipBytes = "44"; }, ""},
  };
  return cases;
}

std::string Substitute(std::string text, const std::string& key, const std::string& value) {
  for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  return text;
}

class TabCommands : public WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    tmp_ = root_ + "/tmp dir";
    fs::create_directories(tmp_);
    saved_ = getenv("TMPDIR") ? getenv("TMPDIR") : "";
    setenv("TMPDIR", tmp_.c_str(), 1);
    dir_ = work_ + "/clips";
    fs::create_directories(dir_);
    setenv("FLIVO_HEADLESS", "1", 1);
  }
  void TearDown() override {
    if (saved_.empty()) unsetenv("TMPDIR");
    else setenv("TMPDIR", saved_.c_str(), 1);
    WorkbenchTest::TearDown();
  }
  std::vector<std::string> TempFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(tmp_)) names.push_back(e.path().string());
    return names;
  }
  FileListState List(const std::vector<std::string>& selected) const {
    FileListState list{dir_, {}, selected, true};
    for (const auto& e : fs::directory_iterator(dir_)) list.items.push_back(e.path().filename().string());
    return list;
  }
  // Runs a built line with the real program in dir_; its exit status.
  int RunReal(const std::string& program, const std::string& line) {
    std::vector<std::string> args;
    EXPECT_TRUE(SplitCommandLine(line, &args)) << line;
    args[0] = program;
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0 || !freopen("/dev/null", "w", stderr)) _exit(126);
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  std::string tmp_, saved_, dir_;
};

// Each state's switches, the same line as the stand-in receives it through
// the runner, and the real tool's verdict on it.
TEST_F(TabCommands, ControlStatesGiveTheirLines) {
  for (int i = 1; i <= 3; ++i)
    Shell("convert -size 32x24 xc:'rgb(" + std::to_string(70 * i) + ",40,90)' -colors 8 '" + dir_ + "/pic" +
          std::to_string(i) + ".gif'");
  Shell("convert -size 8x8 xc:green -colors 4 '" + dir_ + "/pal.bmp'");
  fs::create_directories(dir_ + "/pals dir");
  fs::copy_file(dir_ + "/pal.bmp", dir_ + "/pals dir/p.bmp");
  Shell("sox -n -r 11025 -b 8 -c 1 '" + dir_ + "/tone.wav' synth 0.5 sine 440");
  Start();
  const FileListState gif = List({"pic1.gif"}), wav = List({"tone.wav"});
  int run = 0;
  auto check = [&](const std::string& program, const std::string& tool, const std::string& switches,
                   const std::string& want, const std::string& hint, const std::string& names) {
    const std::string expected = Substitute(Substitute(want, "$D", dir_), "$H", hint);
    EXPECT_EQ(switches.substr(0, switches.find_last_not_of(' ') + 1), expected);
    const std::vector<StandInRun> runs = Runs();
    ASSERT_EQ(runs.size(), size_t(++run)) << expected;
    std::vector<std::string> args;
    SplitCommandLine(names + " " + expected, &args);
    args.push_back("/#" + std::to_string(wb_->ReportId()));
    EXPECT_EQ(runs.back().program, tool);
    EXPECT_EQ(runs.back().args, args);
    EXPECT_EQ(runs.back().cwd, dir_);
    // Not refused as a syntax error (2), and in fact carried out.
    EXPECT_EQ(RunReal(program, tool + " " + names + " " + expected), 0) << expected;
  };
  int n = 0;
  for (const auto& c : FlivoCases()) {
    FlivoTabState s;
    c.set(s);
    s.paletteName = Substitute(s.paletteName, "$D", dir_);
    const std::string out = "out" + std::to_string(++n) + ".fvo";
    host_.answers = {1};  // the three pictures as one series
    ASSERT_TRUE(RunFlivoTab(*wb_, host_, s, gif, out, nullptr));
    WaitForChildren();
    const std::vector<std::string> hints = TempFiles();
    ASSERT_EQ(hints.size(), s.frameTable.empty() ? 0u : 1u);
    const std::string hint = hints.empty() ? "" : hints[0];
    if (!hint.empty()) EXPECT_EQ(Runs().back().hint, "2 3 0 0\r|");
    check(FLIVOCW_PROGRAM, "flivocw", FlivoSwitches(s, hint, dir_), c.switches, hint, "pic?.gif*1-3 " + out);
    EXPECT_TRUE(TempFiles().empty()) << "the compressor removes its hint file";
  }
  for (const auto& c : GraphicsCases()) {
    GraphicsTabState s;
    c.set(s);
    s.paletteName = Substitute(s.paletteName, "$D", dir_);
    const std::string out = "out" + std::to_string(++n) + ".bmp";
    host_.answers = {1};
    ASSERT_TRUE(RunGraphicsTab(*wb_, host_, s, gif, out, nullptr));
    WaitForChildren();
    check(PIXTOOLW_PROGRAM, "pixtoolw", PixToolSwitches(s, dir_), c.switches, "", "pic?.gif*1-3 " + out);
  }
  for (const auto& c : SoundCases()) {
    SoundTabState s;
    c.set(s);
    const std::string out = "out" + std::to_string(++n) + ".wav";
    ASSERT_TRUE(RunSoundTab(*wb_, host_, s, wav, out, nullptr));
    WaitForChildren();
    check(WAVTOOLW_PROGRAM, "wavtoolw", WavToolSwitches(s), c.switches, "", "tone.wav " + out);
  }
  EXPECT_TRUE(host_.errors.empty());
  // The input and the output went to the recent files.
  EXPECT_EQ(wb_->recentFiles[0], dir_ + "/out" + std::to_string(n) + ".wav");
  EXPECT_EQ(wb_->recentFiles[1], dir_ + "/tone.wav");
}

// The hint file never outlives a run that starts no tool, and a table that
// cannot be written stops the run with a message.
TEST_F(TabCommands, HintFileOnlyReachesAStartedCompressor) {
  for (const char* name : {"f1.tga", "f2.tga", "a.bmp", "b.bmp"}) Write(dir_ + "/" + name, "");
  Start();
  FlivoTabState s;
  s.frameTable = {"", "  5 10 0 0", " "};
  // Cancelled series question; several files refused; Shift held.
  host_.answers = {3, 2};
  EXPECT_FALSE(RunFlivoTab(*wb_, host_, s, List({"f1.tga"}), "f1.fvo", nullptr));
  EXPECT_FALSE(RunFlivoTab(*wb_, host_, s, List({"a.bmp", "b.bmp"}), "a.fvo", nullptr));
  host_.shift = true;
  EXPECT_FALSE(RunFlivoTab(*wb_, host_, s, List({"a.bmp"}), "a.fvo", nullptr));
  host_.shift = false;
  EXPECT_TRUE(TempFiles().empty());
  // A tool that cannot be started.
  fs::remove(tools_ + "/flivocw");
  EXPECT_FALSE(RunFlivoTab(*wb_, host_, s, List({"a.bmp"}), "a.fvo", nullptr));
  EXPECT_TRUE(TempFiles().empty());
  // The refused multiple selection, then the missing tool.
  ASSERT_EQ(host_.errors.size(), 2u);
  EXPECT_EQ(host_.errors[1], "Error, could not start " + tools_ + "/flivocw: No such file or directory");
  InstallStandIns(root_ + "/again", STANDIN_PROGRAM);
  fs::rename(root_ + "/again/flivocw", tools_ + "/flivocw");
  // The temporary directory is gone: the error names it and nothing runs.
  fs::remove_all(tmp_);
  EXPECT_FALSE(RunFlivoTab(*wb_, host_, s, List({"a.bmp"}), "a.fvo", nullptr));
  ASSERT_EQ(host_.errors.size(), 3u);
  EXPECT_EQ(host_.errors[2], "Error saving to " + tmp_ + "/");
  // Only blanks and empty lines: no hint file, no /@, the tool runs.
  fs::create_directories(tmp_);
  s.frameTable = {"", " \t"};
  EXPECT_TRUE(RunFlivoTab(*wb_, host_, s, List({"a.bmp"}), "a.fvo", nullptr));
  WaitForChildren();
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_EQ(Runs()[0].args, (std::vector<std::string>{"a.bmp", "a.fvo", "/N240000/K20/A95/L0",
                                                      "/#" + std::to_string(wb_->ReportId())}));
  EXPECT_TRUE(TempFiles().empty());
}

TEST(TabOutputNames, ProposalsFollowTheOutputType) {
  const std::string dir = "/d";
  struct Case {
    ToolTab tab;
    int type;
    std::string input, want;
  } cases[] = {
      {ToolTab::Flivo, 0, "/d/clip.avi", "clip.fvo"},        {ToolTab::Flivo, 4, "/d/clip.avi", "clip.tga"},
      {ToolTab::Flivo, 1, "/d/anim.flc", "New_anim.flc"},    {ToolTab::Graphics, 0, "/d/clip.avi", "clip.flc"},
      {ToolTab::Graphics, 0, "/d/frame001.TGA", "frame001.tga"}, {ToolTab::Graphics, 0, "/d/x.c", "x.flc"},
      {ToolTab::Graphics, 7, "/d/x.c", "x.gif"},             {ToolTab::Sound, 3, "/d/clip.avi", "clip.wav"},
      {ToolTab::Flivo, 200, "/d/clip.avi", "clip.fvo"},
  };
  for (const auto& c : cases) {
    std::string basedOn, output = "old.fvo";
    EXPECT_TRUE(ProposeTabOutput(c.tab, c.type, dir, c.input, basedOn, output));
    EXPECT_EQ(output, c.want) << c.input << " " << c.type;
  }
  // The graphics tab's type 0 follows the input from one selection to the next.
  std::string basedOn, output;
  ProposeTabOutput(ToolTab::Graphics, 0, dir, "/d/a.bmp", basedOn, output);
  ProposeTabOutput(ToolTab::Graphics, 0, dir, "/d/b.pcx", basedOn, output);
  EXPECT_EQ(output, "New_b.pcx");
  // A type change takes effect once the base has lost its extension.
  ProposeTabOutput(ToolTab::Flivo, 0, dir, "/d/c.avi", basedOn, output);
  DropProposalExtension(basedOn);
  ProposeTabOutput(ToolTab::Flivo, 2, dir, "/d/c.avi", basedOn, output);
  EXPECT_EQ(output, "c.bmp");
  // The same input again (a refresh after a report) keeps the name shown:
  // a series' own name, or one the user typed.
  output.clear();
  ProposeTabOutput(ToolTab::Flivo, 0, dir, "/d/frame001.tga", basedOn, output);
  EXPECT_EQ(output, "frame001.fvo");
  output = "frame.fvo";
  ProposeTabOutput(ToolTab::Flivo, 0, dir, "/d/frame001.tga", basedOn, output);
  EXPECT_EQ(output, "frame.fvo");
  EXPECT_FALSE(ProposeTabOutput(ToolTab::Sound, 0, dir, "", basedOn, output));
  EXPECT_EQ(output, "");
}

// A name the user typed stays while the same input stays highlighted (the
// refresh after each report selects it again); a proposal follows the input,
// also to the file it proposed. The inputs are those whose proposal is
// their own name, which the prefix then changes.
TEST(TabOutputNames, TypedNamesStayAndProposalsFollowTheInput) {
  struct Case {
    std::function<bool(const std::string& input, std::string& basedOn, std::string& output)> propose;
    std::string input, proposal, typed;
  } cases[] = {
      {[](auto& in, auto& b, auto& o) { return ProposeTabOutput(ToolTab::Flivo, 0, "/d", in, b, o); },
       "anim150.fvo", "New_anim150.fvo", "mine2.fvo"},
      {[](auto& in, auto& b, auto& o) { return ProposeTabOutput(ToolTab::Sound, 0, "/d", in, b, o); },
       "tone.wav", "New_tone.wav", "mine.wav"},
      {[](auto& in, auto& b, auto& o) { return ProposeTabOutput(ToolTab::Graphics, 0, "/d", in, b, o); },
       "anim03.gif", "New_anim03.gif", "mine.gif"},
      {[](auto& in, auto& b, auto& o) { return ProposeMixOutput("/d", in, true, b, o); },
       "clip.fvo", "Mix_clip.fvo", "mine.fvo"},
  };
  for (const auto& c : cases) {
    std::string basedOn, output;
    ASSERT_TRUE(c.propose("/d/" + c.input, basedOn, output));
    EXPECT_EQ(output, c.proposal) << c.input;
    // Typed, then the list refreshed after each of two runs.
    output = c.typed;
    for (int run = 0; run < 2; ++run) {
      c.propose("/d/" + c.input, basedOn, output);
      EXPECT_EQ(output, c.typed) << c.input << " run " << run;
    }
    // The proposal's own file: a name of its own, never the input's name.
    c.propose("/d/" + c.proposal, basedOn, output);
    EXPECT_NE(output, c.proposal) << c.input;
    EXPECT_EQ(output, c.proposal.substr(0, 4) + c.proposal) << c.input;
    // Back to the first input: its proposal again.
    c.propose("/d/" + c.input, basedOn, output);
    EXPECT_EQ(output, c.proposal) << c.input;
  }
}

TEST(TabDefaults, ResetTheOptions) {
  FlivoSettings f;
  f.NormalErrorPerc = "30";
  f.Overwrite = f.NoSound = true;
  f.Rate = kTypedRate;
  f.OutputType = 5;
  f.Filter = 3;
  FlivoDefaults(f);
  EXPECT_EQ(f.NormalErrorPerc, "65");  // the start-up value is "30"
  EXPECT_FALSE(f.Overwrite || f.NoSound);
  EXPECT_EQ(f.Rate, 0);
  EXPECT_EQ(f.OutputType, 0);
  EXPECT_EQ(f.Filter, 3);  // the file controls stay
  FlivoTabState st;
  st.options = f;
  EXPECT_EQ(FlivoSwitches(st, "", "/d"), "/N240000/K20/A95/L0 ");

  GraphicsTabState g;
  g.paletteName = "p.bmp", g.frameRate = true, g.options.Overwrite = true, g.options.XOffset = true;
  GraphicsDefaults(g);
  EXPECT_EQ(PixToolSwitches(g, "/d"), "");
  EXPECT_EQ(g.paletteName, kInputPaletteName);

  SoundTabState s;
  s.options.InputType = 2, s.options.ForceRate = "8000", s.options.Rate = kTypedRate, s.typedRate = "8000";
  s.options.Filter = 2;
  SoundDefaults(s);
  EXPECT_EQ(WavToolSwitches(s), "");
  EXPECT_EQ(s.options.Filter, 0);

  // Typing into the compression edits stores per type, cut.
  StoreCompressionEdit(f, false, 0, "1234567890");
  StoreCompressionEdit(f, true, 2, "12345 %");
  StoreCompressionEdit(f, true, 4, "7");
  EXPECT_EQ(f.NormalRate, "123456789");
  EXPECT_EQ(f.KeyFramePerc, "1234");
  EXPECT_EQ(CompressionEditText(f, true, 4), "");
  EXPECT_TRUE(TypedRateKept(" 32000"));
  EXPECT_FALSE(TypedRateKept("0"));
  EXPECT_FALSE(TypedRateKept("fast"));
  EXPECT_FALSE(TypedRateKept(""));
}

}  // namespace
