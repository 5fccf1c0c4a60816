// flivoplw as a program: exit codes, texts on stderr, the front-end
// protocol against a test listener, and (when Xvfb is there) a real window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "notify/notify.h"
#include "player_test_util.h"
#include "support/front_end.h"

extern char** environ;

namespace {

struct Child {
  pid_t pid = -1;
};

// Starts argv with the environment changes (NAME=VALUE sets, NAME alone
// removes), in the directory cwd when given; stderr goes to errPath.
Child Start(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& errPath,
            const std::string& cwd = "") {
  std::vector<std::string> envs;
  for (char** e = environ; *e; ++e) {
    std::string s = *e;
    bool replaced = false;
    for (const auto& c : env) {
      std::string name = c.substr(0, c.find('='));
      if (s.compare(0, name.size() + 1, name + "=") == 0) replaced = true;
    }
    if (!replaced) envs.push_back(s);
  }
  for (const auto& c : env)
    if (c.find('=') != std::string::npos) envs.push_back(c);
  std::vector<char*> argv, envp;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  for (const auto& e : envs) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  Child c;
  if (posix_spawn(&c.pid, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  return c;
}

// Exit code, or -1 when it did not end within ms (it is then killed). The
// limits the tests give only guard against a hang: a loaded machine is slow.
int Wait(Child& c, int ms) {
  for (int waited = 0; waited <= ms; waited += 10) {
    int status = 0;
    pid_t r = waitpid(c.pid, &status, WNOHANG);
    if (r == c.pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(c.pid, SIGKILL);
  waitpid(c.pid, nullptr, 0);
  return -1;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

class PlayerProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    notifyDir_ = dir_.path + "/notify";
    mkdir(notifyDir_.c_str(), 0700);
    errPath_ = dir_.path + "/stderr.txt";
  }
  void TearDown() override {
    unlink(errPath_.c_str());
  }
  // Runs flivoplw headless with these arguments (in cwd when given); the
  // exit code.
  int Run(std::vector<std::string> args, int ms = 120000, const std::string& cwd = "") {
    args.insert(args.begin(), FLIVOPLW);
    Child c = Start(args, {"FLIVO_HEADLESS=1", "FLIVO_NOTIFY_DIR=" + notifyDir_}, errPath_, cwd);
    if (c.pid < 0) return -2;
    return Wait(c, ms);
  }
  std::string Err() { return ReadFile(errPath_); }

  MovieDir dir_;
  std::string notifyDir_, errPath_;
};

std::string Report(const std::vector<NotifyMessage>& got) { return FrontEndReport(got); }

TEST_F(PlayerProgram, PlaysToTheEndAndReports) {
  std::string movie = dir_.Write("movie.fvo", 6, 3, 32, 24, 20);
  FrontEnd fe(notifyDir_, "Flivoer for Windows - workbench", 0);
  ASSERT_TRUE(fe.ok());
  EXPECT_EQ(Run({movie, "/S", "/#" + std::to_string(fe.id())}), 0) << Err();
  auto got = fe.Received();
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].kind, kNotifyCaption);
  EXPECT_EQ(got[1].kind, kNotifyHello);
  EXPECT_EQ(got[2].kind, kNotifyCopyData);
  EXPECT_EQ(Report(got), std::string("FlivoPlay - V1.0  Done.") + '\0');
  // The summary goes to stderr without a display.
  std::string err = Err();
  EXPECT_NE(err.find("Flivoer Summary"), std::string::npos);
  EXPECT_NE(err.find("Total frames played: 6"), std::string::npos);
  EXPECT_NE(err.find("Frame rate: 50.0"), std::string::npos);
}

TEST_F(PlayerProgram, FailuresGiveExitCodesAndReports) {
  FrontEnd fe(notifyDir_, "Flivoer for Windows", 0);
  ASSERT_TRUE(fe.ok());
  std::string missing = dir_.path + "/nothing";
  EXPECT_EQ(Run({missing, "/#" + std::to_string(fe.id())}), 1);
  EXPECT_NE(Err().find("Error opening file: " + missing + ".fvo.\nNo such file or directory"), std::string::npos)
      << Err();
  EXPECT_EQ(Report(fe.Received()), std::string("FlivoPlay - V1.0  Error opening file.") + '\0');

  EXPECT_EQ(Run({"/Y"}), 2);
  EXPECT_NE(Err().find("SYNTAX: FlivoPly <Flivo1 Flivo2...> [/Switches]"), std::string::npos) << Err();
  EXPECT_EQ(Run({}), 2);

  std::string movie = dir_.Write("m.fvo", 2, 4);
  EXPECT_EQ(Run({movie, "/P", "/P"}), 2);
}

// Positions, sizes and counts at the int limits are taken without
// overflowing (the sanitizer build stops at the first signed overflow).
TEST_F(PlayerProgram, SwitchValuesAtTheIntLimits) {
  std::string movie = dir_.Write("m.fvo", 2, 4);
  struct Row {
    std::vector<std::string> switches;
    int code;  // 2: a switch with a listed range refuses the value
  };
  const std::vector<Row> rows = {
      {{"/X2147483647", "/Y-2147483648"}, 0},
      {{"/X-2147483648", "/Y2147483647"}, 0},
      {{"/X-2147483647", "/Y2147483646"}, 0},
      {{"/W2147483647", "/H-2147483648"}, 0},
      {{"/M2147483647", "/E2147483647"}, 0},
      {{"/M-2147483648", "/E-2147483648"}, 0},
      {{"/T2147483647"}, 2}, {{"/A-2147483648"}, 2}, {{"/U2147483647"}, 2},
      {{"/I-2147483648"}, 2}, {{"/V2147483647"}, 2}, {{"/D-2147483648"}, 2},
  };
  for (const auto& row : rows) {
    std::vector<std::string> args = {movie};
    args.insert(args.end(), row.switches.begin(), row.switches.end());
    EXPECT_EQ(Run(args), row.code) << row.switches[0] << "\n" << Err();
    if (row.code == 2) EXPECT_NE(Err().find("is out of range"), std::string::npos) << Err();
  }
}

// Command lines as a shell passes them, run in the movies' directory: each
// argument one name or one group of switches.
TEST_F(PlayerProgram, ShellCommandLines) {
  mkdir((dir_.path + "/sub dir").c_str(), 0755);
  mkdir((dir_.path + "/v").c_str(), 0755);
  dir_.Write("sub dir/clip.fvo", 2, 7, 16, 16, 10);
  dir_.Write("v/n5.fvo", 3, 8, 16, 16, 10);
  struct Case {
    std::vector<std::string> args;
    int code;
    std::string err;  // a text stderr holds
  } cases[] = {
      {{"sub dir/clip", "/S"}, 0, "Total frames played: 2"},   // ".fvo" added, lower case
      {{"v/n5", "/S/F"}, 0, "Total frames played: 3"},         // "/n5" is no switch
      {{"./v/n5.fvo", "sub dir/clip.fvo", "/S"}, 0, "Total frames played: 2"},
      {{dir_.path + "/v/n5.fvo", "/S"}, 0, "Total frames played: 3"},
      {{"nodir/x.fvo"}, 1, "Error opening file: nodir/x.fvo.\nNo such file or directory"},
      // The help asked for goes to stdout (tools/tests/help_switches.sh reads it).
      {{"-h"}, 0, ""},
      {{"--help", "v/n5"}, 0, ""},  // the help, no movie opened
      {{"/?"}, 0, ""},
      // Number switches take the values their help lists.
      {{"v/n5", "/U8"}, 2, "Switch /U8 is out of range (0 to 7)."},
      {{"v/n5", "/A4"}, 2, "Switch /A4 is out of range (0 to 3)."},
      {{"v/n5", "/I5"}, 2, "Switch /I5 is out of range (0 to 4)."},
      {{"v/n5", "/D5"}, 2, "Switch /D5 is out of range (0 to 4)."},
      {{"v/n5", "/V5"}, 2, "Switch /V5 is out of range (0 to 4)."},
      {{"v/n5", "/T128"}, 2, "Switch /T128 is out of range (0 to 127)."},
      {{"v/n5", "/T-1"}, 2, "Switch /T-1 is out of range (0 to 127)."},
      {{"v/n5", "/S", "/U7", "/T0"}, 0, "Total frames played: 3"},
      {{"v/n5", "/Y"}, 2, "Unknown or malformed switch: /Y\n\n  SYNTAX: FlivoPly"},
      {{"/S"}, 2, "Missing the name of a Flivoer file to play."},
      {{"v/n5", "/S-"}, 2, "Unexpected text among the switches: -"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Run(c.args, 120000, dir_.path), c.code) << c.args[0] << ": " << Err();
    EXPECT_NE(Err().find(c.err), std::string::npos) << c.args[0] << ": " << Err();
    if (c.code != 1) {
      EXPECT_EQ(Err().find("Error opening"), std::string::npos) << c.args[0];
    }
  }
  std::filesystem::remove_all(dir_.path + "/sub dir");
  std::filesystem::remove_all(dir_.path + "/v");
}

TEST_F(PlayerProgram, FrontEndProtocolChoices) {
  std::string movie = dir_.Write("m.fvo", 2, 5, 16, 16, 10);
  {
    // A window that is not the workbench: no hello, but the report.
    FrontEnd fe(notifyDir_, "Some other window", 0);
    ASSERT_TRUE(fe.ok());
    EXPECT_EQ(Run({movie, "/#" + std::to_string(fe.id())}), 0);
    auto got = fe.Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].kind, kNotifyCaption);
    EXPECT_EQ(got[1].kind, kNotifyCopyData);
  }
  {
    // The workbench declines: nothing more is sent.
    FrontEnd fe(notifyDir_, "Flivoer for Windows", kNotifyForget);
    ASSERT_TRUE(fe.ok());
    EXPECT_EQ(Run({movie, "/#" + std::to_string(fe.id())}), 0);
    auto got = fe.Received();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].kind, kNotifyHello);
  }
  // Nobody listening under that number, and a bare "/#": played all the same.
  EXPECT_EQ(Run({movie, "/#77", "/#"}), 0) << Err();
}

TEST_F(PlayerProgram, ScriptedEscEndsAnEndlessLoop) {
  std::string movie = dir_.Write("loop.fvo", 3, 6, 16, 16, 20);
  Child c = Start({FLIVOPLW, movie, "/L", "/S"},
                  {"FLIVO_HEADLESS=1", "FLIVO_NOTIFY_DIR=" + notifyDir_, "FLIVO_TEST_EVENTS=300:space,500:space,700:esc"},
                  errPath_);
  ASSERT_GT(c.pid, 0);
  EXPECT_EQ(Wait(c, 120000), 0) << Err();
  EXPECT_NE(Err().find("Flivoer Summary"), std::string::npos) << Err();
}

TEST_F(PlayerProgram, SimulatedPaletteDisplay) {
  std::string movie = dir_.Write("p.fvo", 4, 9, 32, 24, 10);
  for (const char* remap : {"", "/R"}) {
    Child c = Start({FLIVOPLW, movie, "/S", remap},
                    {"FLIVO_HEADLESS=1", "FLIVO_DISPLAY_BITS=8", "FLIVO_NOTIFY_DIR=" + notifyDir_}, errPath_);
    ASSERT_GT(c.pid, 0);
    EXPECT_EQ(Wait(c, 120000), 0) << Err();
    EXPECT_NE(Err().find("Screen colors: 256\n  Display blitter: CreateDIBSection"), std::string::npos) << Err();
  }
}

TEST_F(PlayerProgram, RunsUnderSdlDummyAndOffscreenDrivers) {
  std::string movie = dir_.Write("d.fvo", 3, 8, 16, 16, 10);
  for (const char* driver : {"dummy", "offscreen"}) {
    std::vector<std::string> env = {"FLIVO_HEADLESS", "DISPLAY", "WAYLAND_DISPLAY",
                                    std::string("SDL_VIDEODRIVER=") + driver, "FLIVO_NOTIFY_DIR=" + notifyDir_};
    // SDL's offscreen driver loads and unloads the system's EGL libraries,
    // which leave allocations behind that LeakSanitizer cannot even name.
    if (std::string(driver) == "offscreen") env.push_back("ASAN_OPTIONS=detect_leaks=0");
    Child c = Start({FLIVOPLW, movie, "/Q"}, env, errPath_);
    ASSERT_GT(c.pid, 0);
    EXPECT_EQ(Wait(c, 120000), 0) << driver << ": " << Err();
  }
}

// The track through SDL's disk driver on both sound paths, counted sample
// for sample: the player closes a movie only once its devices have played
// the last sample, however late a busy machine plays it.
TEST_F(PlayerProgram, PlaysSoundToTheEnd) {
  std::vector<uint8_t> track;
  std::string movie = dir_.WriteBytes("sound.fvo", SoundMovie(12, &track));
  std::string captured = dir_.path + "/captured.raw";
  for (const bool loopBuffer : {false, true}) {
    SCOPED_TRACE(loopBuffer ? "looping buffer (/Z)" : "block queue");
    std::vector<std::string> args = {FLIVOPLW, movie, "/S"};
    if (loopBuffer) args.push_back("/Z");
    Child c = Start(args,
                    {"FLIVO_HEADLESS=1", "FLIVO_NOTIFY_DIR=" + notifyDir_, "SDL_AUDIODRIVER=disk",
                     "SDL_DISKAUDIOFILE=" + captured},
                    errPath_);
    ASSERT_GT(c.pid, 0);
    EXPECT_EQ(Wait(c, 120000), 0) << Err();
    EXPECT_NE(Err().find("Total frames played: 12"), std::string::npos) << Err();
    // The device plays stereo: the left samples that are not silence (the
    // probe, or silence while the device ran dry) are the whole track, in
    // order.
    std::string raw = ReadFile(captured);
    std::vector<uint8_t> left;
    for (size_t i = 0; i + 1 < raw.size(); i += 2)
      if (uint8_t(raw[i]) != 0x80) left.push_back(uint8_t(raw[i]));
    EXPECT_EQ(left.size(), track.size());
    EXPECT_TRUE(std::equal(left.begin(), left.end(), track.begin(), track.end())) << "the track is cut or out of order";
    unlink(captured.c_str());
  }
}

// No sound device: the player says once that sound is off and why, plays
// on, and ALSA's own error lines stay off stderr. The ALSA configuration
// names a default device that does not exist, as on a machine without a
// sound card; SDL's pulseaudio driver would find no server in the test
// either, so its ALSA driver is chosen.
TEST_F(PlayerProgram, WithoutASoundDeviceSaysSoOnceAndPlaysOn) {
  std::vector<uint8_t> track;
  const std::string movie = dir_.WriteBytes("nosound.fvo", SoundMovie(12, &track));
  const std::string config = dir_.path + "/asound.conf";
  std::ofstream(config) << "pcm.!default { type plug slave.pcm \"nosuchdevice\" }\n";
  Child c = Start({FLIVOPLW, movie, movie, "/S"},
                  {"FLIVO_HEADLESS=1", "FLIVO_NOTIFY_DIR=" + notifyDir_, "SDL_AUDIODRIVER=alsa",
                   "ALSA_CONFIG_PATH=" + config},
                  errPath_);
  ASSERT_GT(c.pid, 0);
  EXPECT_EQ(Wait(c, 20000), 0) << Err();
  const std::string err = Err();
  EXPECT_EQ(err.find("ALSA lib"), std::string::npos) << err;
  const std::string said = "flivoplw: sound is off: ";
  const size_t at = err.find(said);
  ASSERT_NE(at, std::string::npos) << err;
  EXPECT_GT(err.find('\n', at), at + said.size()) << "a reason follows: " << err;
  EXPECT_EQ(err.rfind(said), at) << "said once for both movies: " << err;
  EXPECT_NE(err.find("Total frames played: 12"), std::string::npos) << err;
}

// SIGTERM and SIGINT end a looping headless player at once, with a sound
// track playing (the audio back end installs no handlers of its own) and
// without one.
TEST_F(PlayerProgram, SignalsEndALoopingHeadlessPlayer) {
  std::vector<uint8_t> track;
  const std::string sound = dir_.WriteBytes("sig_sound.fvo", SoundMovie(12, &track));
  const std::string silent = dir_.WriteBytes("sig_silent.fvo", fvotest::WriteMovie(fvotest::BuildPlan(
                                                                   fvotest::MakeSample(32, 24, 6, false, 5).simple))
                                                                   .bytes);
  const struct {
    std::string movie;
    int signal;
  } cases[] = {{sound, SIGTERM}, {sound, SIGINT}, {silent, SIGTERM}, {silent, SIGINT}};
  for (const auto& c : cases) {
    Child child = Start({FLIVOPLW, c.movie, "/L"},
                        {"FLIVO_HEADLESS=1", "FLIVO_NOTIFY_DIR=" + notifyDir_, "SDL_AUDIODRIVER=dummy"}, errPath_);
    ASSERT_GT(child.pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));  // playing, the audio device open
    kill(child.pid, c.signal);
    EXPECT_EQ(Wait(child, 60000), 128 + c.signal) << c.movie << " signal " << c.signal << ": " << Err();
  }
}

// ---- a real window under Xvfb ----

bool Exists(const std::string& p) { return access(p.c_str(), X_OK) == 0; }

TEST_F(PlayerProgram, RealWindowShowsTheFrame) {
  if (!Exists("/usr/bin/Xvfb") || !Exists("/usr/bin/import")) GTEST_SKIP() << "Xvfb or ImageMagick missing";
  int display = 0;
  for (int n = 90 + getpid() % 100; n < 400; ++n) {
    if (access(("/tmp/.X11-unix/X" + std::to_string(n)).c_str(), F_OK) != 0 &&
        access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) != 0) {
      display = n;
      break;
    }
  }
  ASSERT_NE(display, 0);
  std::string name = ":" + std::to_string(display);
  Child x = Start({"/usr/bin/Xvfb", name, "-screen", "0", "640x480x24", "-nolisten", "tcp"}, {},
                  dir_.path + "/xvfb.txt");
  ASSERT_GT(x.pid, 0);
  std::string socket = "/tmp/.X11-unix/X" + std::to_string(display);
  for (int i = 0; i < 6000 && access(socket.c_str(), F_OK) != 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));

  auto sample = fvotest::MakeSample(48, 32, 1, false, 11);
  sample.plan.frameRateCode = 100;
  std::string movie = dir_.WriteBytes("one.fvo", fvotest::WriteMovie(sample.plan).bytes);
  // The picture as it should look: coded pixels through the widened palette.
  fvotest::ReferencePlayer ref(sample.plan, sample.written);
  ref.Apply(0);
  auto pal = ref.palette();
  auto expected = [&](uint32_t px, uint32_t py) {
    uint8_t v = ref.picture().at(px, py);
    return std::array<uint8_t, 3>{pal[3 * v], pal[3 * v + 1], pal[3 * v + 2]};
  };
  // Plays the movie with these switches and looks for the picture, each
  // pixel shown as scale x scale screen pixels.
  auto shows = [&](std::vector<std::string> switches, int scale) {
    std::vector<std::string> args = {FLIVOPLW, movie, "/L", "/J"};
    args.insert(args.end(), switches.begin(), switches.end());
    Child player = Start(args,
                         {"DISPLAY=" + name, "FLIVO_HEADLESS", "SDL_VIDEODRIVER", "WAYLAND_DISPLAY",
                          "FLIVO_NOTIFY_DIR=" + notifyDir_},
                         errPath_);
    if (player.pid <= 0) return false;
    std::string shot = dir_.path + "/shot.rgb";
    bool found = false;
    // Until the picture shows (the minute guards against a player that never shows it).
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!found && std::chrono::steady_clock::now() < end) {
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      Child imp = Start({"/usr/bin/import", "-display", name, "-window", "root", "-depth", "8", "rgb:" + shot}, {},
                        dir_.path + "/import.txt");
      if (Wait(imp, 60000) != 0) continue;
      std::string raw = ReadFile(shot);
      if (raw.size() != 640u * 480 * 3) continue;
      auto at = [&](int x, int y) { return reinterpret_cast<const uint8_t*>(raw.data()) + (size_t(y) * 640 + x) * 3; };
      for (int y = 0; y + 32 * scale <= 480 && !found; ++y)
        for (int x = 0; x + 48 * scale <= 640 && !found; ++x) {
          bool all = true;
          for (int py = 0; py < 32 * scale && all; ++py)
            for (int px = 0; px < 48 * scale && all; ++px) {
              auto e = expected(uint32_t(px / scale), uint32_t(py / scale));
              const uint8_t* p = at(x + px, y + py);
              all = p[0] == e[0] && p[1] == e[1] && p[2] == e[2];
            }
          found = all;
        }
    }
    kill(player.pid, SIGTERM);
    Wait(player, 5000);
    unlink(shot.c_str());
    return found;
  };
  EXPECT_TRUE(shows({"/X16", "/Y16"}, 1)) << "the frame is not in the window; player stderr: " << Err();
  // Full screen 320x240 on a 640x480 screen: every pixel doubled.
  EXPECT_TRUE(shows({"/V1"}, 2)) << "the frame is not on the full screen; player stderr: " << Err();
  kill(x.pid, SIGTERM);
  Wait(x, 5000);
}

}  // namespace
