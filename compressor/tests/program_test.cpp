// The program flivocw end to end (run as a process, headless) and its
// switch and hint-file readers. Inputs are the sample GIF series that
// ImageMagick made; results are checked through the library, ImageMagick and
// the flic reader.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "clip.h"
#include "compressor.h"
#include "flic.h"
#include "flivo.h"
#include "support/movie_check.h"

using namespace cliptest;

namespace {

const std::string kSamples = std::string(FLIVO_SOURCE_DIR) + "/samples/";

struct Result {
  int code = -1;
  std::string err;
};

// Starts flivocw with the arguments in dir (headless), stderr to errName.
pid_t StartTool(const std::vector<std::string>& args, const std::string& dir, const std::string& errName,
                rlim_t fileLimit) {
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    int fd = open(errName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, 2);
    int nul = open("/dev/null", O_RDWR);
    dup2(nul, 0);
    dup2(nul, 1);
    setenv("FLIVO_HEADLESS", "1", 1);
    if (fileLimit) {
      signal(SIGXFSZ, SIG_IGN);
      struct rlimit limit = {fileLimit, fileLimit};
      setrlimit(RLIMIT_FSIZE, &limit);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(FLIVOCW));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(FLIVOCW, argv.data());
    _exit(121);
  }
  return pid;
}

Result Finish(pid_t pid, const std::string& errName) {
  Result r;
  int status = 0;
  waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  std::ifstream in(errName);
  std::stringstream ss;
  ss << in.rdbuf();
  r.err = ss.str();
  std::remove(errName.c_str());
  return r;
}

// Runs flivocw with the arguments in dir (headless), stderr captured; with
// fileLimit the files it writes cannot grow beyond that many bytes (writes
// then fail as on a full disk).
Result RunTool(const std::vector<std::string>& args, const std::string& dir, rlim_t fileLimit = 0) {
  const std::string errName = dir + "/../" + dir.substr(dir.rfind('/') + 1) + ".stderr";
  const fvotest::WrittenMovies movies({dir});
  Result r = Finish(StartTool(args, dir, errName, fileLimit), errName);
  movies.Check("flivocw");
  return r;
}

class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/flivoc_prog_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~TempDir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    if (DIR* d = opendir(path.c_str())) {
      while (dirent* e = readdir(d))
        if (e->d_name[0] != '.') names.push_back(e->d_name);
      closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string path;
};

void WriteText(const std::string& name, const std::string& text) { std::ofstream(name) << text; }
std::string ReadAll(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The picture ImageMagick reads from a file, as 8-bit RGB.
Bytes MagickRgb(const std::string& file, const std::string& dir) {
  const std::string out = dir + "/magick.rgb";
  const std::string cmd = "convert '" + file + "' -depth 8 rgb:'" + out + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  std::string s = ReadAll(out);
  std::remove(out.c_str());
  return Bytes(s.begin(), s.end());
}

std::string Series(int last) { return kSamples + "rose??.gif*1-" + std::to_string(last); }

}  // namespace

TEST(CompressorSwitches, ValuesRangesAndRateForms) {
  char line[512] = "in.gif out.fvo /N240000/K20/A100 /J0 /Z2 /@*hints.txt /O /G /V /F-40 /L-1 /M";
  CompressorSwitches s;
  GetCompressorSwitches(line, &s);
  EXPECT_FALSE(s.syntaxError);
  EXPECT_EQ(s.rateN, 240000);
  EXPECT_EQ(s.rateK, 20);
  EXPECT_EQ(s.autoKey, 100u);
  EXPECT_EQ(s.keyInterval, kNeverKeyFrame);
  EXPECT_EQ(s.yMode, 2u);
  EXPECT_STREQ(s.hintFile, "hints.txt");
  EXPECT_TRUE(s.deleteHint && s.overwrite && s.ring && s.everyOther && s.mixOriginal);
  EXPECT_EQ(s.frameRate, -40);
  EXPECT_EQ(s.lossy, -1);
  TrimBlanks(line);
  EXPECT_STREQ(line, "in.gif out.fvo");
  // Values with no meaning are syntax errors that name the switch.
  for (const char* bad : {"/Z3", "/Z-1", "/A101", "/A-5", "/J-2", "/C3", "/B12", "/R-1", "/R16777216", "/L10", "/L99",
                          "/L-2", "/N-400", "/N-300", "/K-350"}) {
    char text[64];
    std::snprintf(text, sizeof text, "in.gif out.fvo %s", bad);
    CompressorSwitches refused;
    GetCompressorSwitches(text, &refused);
    EXPECT_TRUE(refused.syntaxError) << bad;
    EXPECT_EQ(refused.problem, std::string("Switch ") + bad + " is out of range.");
  }
  struct Rate {
    int32_t v;
    bool ok;
  } rates[] = {{-601, false}, {-600, true}, {-401, true}, {-400, false}, {-350, false}, {-301, false}, {-300, false},
               {-201, false}, {-200, true},
               {0, true},     {100, true},  {101, false}, {150, false}, {999, false}, {1000, true}};
  for (const Rate& r : rates) EXPECT_EQ(RateValueAccepted(r.v), r.ok) << r.v;
  EXPECT_EQ(RateCodeFor(0, 100), 100);
  EXPECT_EQ(RateCodeFor(-40, 100), -4000);
  EXPECT_EQ(RateCodeFor(-1501, 100), -1501);
  EXPECT_EQ(RateCodeFor(15, 100), -6666);
  // 100 ms frames, 1000 bytes a frame: 10000 bytes a second; 50 percent.
  EXPECT_EQ(ConvertPercentRate(-50, 10000, 24000, 24), 5000);
  EXPECT_EQ(ConvertPercentRate(-450, 10000, 24000, 24), -450);
}

TEST(CompressorHints, RangesRatesKeyMarksAndFrameZero) {
  const Clip clip = MakeClip(8, 8, 1);
  ClipSource source(clip);
  EncoderSettings s = SettingsFor(clip, 0, 0);
  s.frames = 12;
  s.firstFrameNumber = 1;
  CompressorRun run(&source, s, nullptr);
  const std::string name = TempPath("hints.txt");
  WriteText(name, "5 3 240000 1\n0 2 100 1\n7\n9 9 * 1\n1 1 50 0\n11 40 -1 1\n" + std::string(200, 'x') + "\n");
  ASSERT_TRUE(ReadHintFile(run, name.c_str()));
  std::remove(name.c_str());
  std::vector<int32_t> rates(12, -1);
  rates[0] = 50;
  rates[2] = rates[3] = rates[4] = 240000;
  std::vector<uint8_t> marks(12, 0);
  marks[0] = marks[2] = marks[3] = marks[4] = marks[8] = marks[10] = marks[11] = 1;
  EXPECT_EQ(run.frameRates, rates);
  EXPECT_EQ(run.keyFrameMarks, marks);
  EXPECT_FALSE(ReadHintFile(run, "/nonexistent/hints.txt"));
  EXPECT_EQ(run.frameRates, std::vector<int32_t>(12, -1));
}

TEST(CompressorProgram, SyntaxErrorsShowTheThreeHelpBoxes) {
  TempDir dir;
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"a.gif", "b.fvo", "/N150"}, {"a.gif", "b.fvo", "/K-250"}, {"a.gif"}, {"a.gif", "b.fvo", "/N"}}) {
    Result r = RunTool(args, dir.path);
    EXPECT_EQ(r.code, 2) << args.back();
    EXPECT_NE(r.err.find("Syntax:  Flivo <Input Graphics File> <FlivoName>[.FVO] [/Switches]"), std::string::npos);
    EXPECT_NE(r.err.find("Switches (1 of 2):"), std::string::npos);
    EXPECT_NE(r.err.find("StartFrame  EndFrame  DataRate  KeyFrame(0/1)"), std::string::npos);
  }
  EXPECT_TRUE(dir.Files().empty());
}

TEST(CompressorProgram, SampleSeriesAtRateZeroDecodesToImageMagicksPictures) {
  TempDir dir;
  Result r = RunTool({Series(6), "out", "/N0", "/K0"}, dir.path);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Flivoed in "), std::string::npos);
  EXPECT_NE(r.err.find(" To: "), std::string::npos);
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.fvo"});  // ".fvo" added, no temporary files left
  Decoded d = DecodeFile(dir.path + "/out.fvo");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.header.FrameCount, 6u);
  EXPECT_EQ(d.header.FrameWidth, 320u);
  EXPECT_EQ(d.header.FrameHeight, 240u);
  for (int f = 0; f < 6; ++f) {
    char name[64];
    std::snprintf(name, sizeof name, "rose%02d.gif", f + 1);
    Bytes rgb = MagickRgb(kSamples + name, dir.path);
    ASSERT_EQ(rgb.size(), 320u * 240 * 3);
    int worst = 0;
    for (size_t i = 0; i < 320u * 240; ++i)
      for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(d.palettes[f][3 * d.frames[f][i] + c]) - rgb[3 * i + c]));
    EXPECT_LE(worst, 3) << f;  // 6-bit palette entries
  }
}

TEST(CompressorProgram, BuiltPalettesRingFrameAndEveryOtherFrame) {
  // /P1 builds a palette (recorded in a palette flic for the second pass).
  TempDir dir;
  Result r = RunTool({Series(9), "out.fvo", "/P1", "/G", "/V", "/N0", "/K0", "/F-50"}, dir.path);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(dir.Files(), std::vector<std::string>{"out.fvo"});
  Decoded d = DecodeFile(dir.path + "/out.fvo");
  ASSERT_TRUE(d.ok);
  EXPECT_EQ(d.header.FrameCount, 4u);  // (9 + 1) / 2 = 5 with the ring frame
  EXPECT_EQ(d.header.HeaderFlags, 1u);
  EXPECT_EQ(d.header.FrameRateCode, -5000);
  ASSERT_EQ(d.frames.size(), 5u);
  Bytes rgb = MagickRgb(kSamples + "rose02.gif", dir.path);  // the ring frame is input 2 again
  ASSERT_EQ(rgb.size(), 320u * 240 * 3);
  long long err = 0;
  for (size_t i = 0; i < 320u * 240; ++i)
    for (int c = 0; c < 3; ++c) err += std::abs(int(d.palettes[4][3 * d.frames[4][i] + c]) - rgb[3 * i + c]);
  EXPECT_LT(err / (320 * 240 * 3), 12);
}

TEST(CompressorProgram, FlicAndBmpSeriesOutputs) {
  TempDir dir;
  Result r = RunTool({Series(4), "shown.bmp", "/O", "/N0", "/K0"}, dir.path);
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Created shown0.bmp to shown3.bmp in "), std::string::npos) << r.err;
  for (int f = 0; f < 4; ++f) {
    Bytes got = MagickRgb(dir.path + "/shown" + std::to_string(f) + ".bmp", dir.path);
    char name[64];
    std::snprintf(name, sizeof name, "rose%02d.gif", f + 1);
    EXPECT_EQ(got, MagickRgb(kSamples + name, dir.path)) << f;  // rate 0: the pictures themselves
  }
  r = RunTool({Series(4), "shown.flc", "/M"}, dir.path);
  ASSERT_EQ(r.code, 0) << r.err;
  FlicReader flic;
  ASSERT_TRUE(FlicOpen(flic, (dir.path + "/shown.flc").c_str()));
  EXPECT_EQ(flic.frameCount, 8u);  // each original frame before its compressed one
  EXPECT_EQ(flic.width, 320u);
  FlicEndRead(flic);
}

TEST(CompressorProgram, FailuresKeepExistingFilesAndLeaveNoTemporaries) {
  TempDir dir;
  const std::string out = dir.path + "/out.fvo";
  WriteText(out, "precious");
  // Declined overwrite (headless answers No).
  Result r = RunTool({Series(2), "out.fvo"}, dir.path);
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(ReadAll(out), "precious");
  // A member that cannot be read in the middle of the run.
  for (int i = 1; i <= 3; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "rose%02d.gif", i);
    std::string data = ReadAll(kSamples + name);
    if (i == 3) data.resize(40);  // a header and nothing of the picture
    std::ofstream(dir.path + "/in" + std::to_string(i) + ".gif", std::ios::binary) << data;
  }
  r = RunTool({"in?.gif*1-3", "out.fvo", "/O"}, dir.path);
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(r.err.find("Flivoed"), std::string::npos);
  EXPECT_EQ(ReadAll(out), "precious");
  // The output names a member of the list: refused before anything is written.
  WriteText(dir.path + "/in.lst", "in1.gif\n# comment\nin2.gif\n");
  const std::string member = ReadAll(dir.path + "/in2.gif");
  r = RunTool({"in.lst", "in2.gif", "/O"}, dir.path);
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("Output filename must be different than the input filename."), std::string::npos);
  EXPECT_EQ(ReadAll(dir.path + "/in2.gif"), member);
  // A full disk: the file cannot be written to its end.
  r = RunTool({Series(24), "out.fvo", "/O"}, dir.path, 20000);
  EXPECT_NE(r.code, 0);
  EXPECT_EQ(r.err.find("Flivoed"), std::string::npos);
  EXPECT_NE(r.err.find("Error writing"), std::string::npos) << r.err;
  EXPECT_EQ(ReadAll(out), "precious");
  // A hint file named with "*" goes at the end, also when the run fails.
  WriteText(dir.path + "/hints.txt", "1 1 0 1\n");
  r = RunTool({"in?.gif*1-3", "out.fvo", "/O", "/@*hints.txt"}, dir.path);
  EXPECT_NE(r.code, 0);
  std::vector<std::string> want = {"in.lst", "in1.gif", "in2.gif", "in3.gif", "out.fvo"};
  EXPECT_EQ(dir.Files(), want);
}

// A session end, Ctrl-C or a hang-up while the passes run: the old output
// stays, the temporary files go.
TEST(CompressorProgram, SignalsDuringThePassesLeaveNothingBehind) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    TempDir dir;
    const std::string out = dir.path + "/out.fvo";
    WriteText(out, "precious");
    std::string list;
    for (int i = 0; i < 40; ++i) list += kSamples + "rose??.gif*1-24\n";
    WriteText(dir.path + "/long.lst", list);
    const std::string errName = dir.path + ".stderr";
    const pid_t pid = StartTool({"long.lst", "out.fvo", "/O"}, dir.path, errName, 0);
    // Once the temporary output exists the passes are running.
    bool running = false;
    for (int i = 0; i < 12000 && !running; ++i) {  // a minute or more: only a hang guard
      for (const std::string& name : dir.Files())
        if (name.rfind("flv", 0) == 0) running = true;
      if (!running) usleep(5000);
    }
    kill(pid, sig);
    Result r = Finish(pid, errName);
    ASSERT_TRUE(running) << sig;
    EXPECT_EQ(r.code, kExitCancelled) << sig << r.err;
    EXPECT_EQ(r.err.find("Flivoed"), std::string::npos) << sig;
    EXPECT_EQ(ReadAll(out), "precious") << sig;
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"long.lst", "out.fvo"})) << sig;
  }
}

// stderr a pipe nobody reads any more (`flivocw ... 2>&1 | head -1`): the
// failed writes are no reason to stop, the run completes.
TEST(CompressorProgram, AClosedStderrPipeDoesNotEndTheRun) {
  TempDir dir;
  WriteText(dir.path + "/out.fvo", "old");
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  close(fds[0]);
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0) _exit(120);
    dup2(fds[1], 1);
    dup2(fds[1], 2);
    setenv("FLIVO_HEADLESS", "1", 1);
    const std::string series = kSamples + "rose??.gif*1-24";
    execl(FLIVOCW, FLIVOCW, series.c_str(), "out.fvo", "/O", static_cast<char*>(nullptr));
    _exit(121);
  }
  close(fds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  FlivoMovie* m = FlivoOpen((dir.path + "/out.fvo").c_str(), 0, 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->FrameCount, 24u);
  FlivoClose(m);
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"out.fvo"}));
}
