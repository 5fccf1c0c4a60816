// The player's pieces and its playback loop, in process and headless.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "clock/clock.h"
#include "framework.h"
#include "player.h"
#include "player_test_util.h"
#include "sound.h"
#include "video/video.h"
#include "videowin.h"

namespace {

// NextFileName cuts one name off the front of the list per call, so each row is drained by
// repeated calls and the names gathered are compared as a whole. A comma separates names only
// after a blank: "one , two" gives two clean names, while "one, two,three" keeps both commas
// inside the names.
TEST(PlayerNames, NextFileName) {
  struct Case {
    const char* list;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"a.fvo", {"a.fvo"}},
      {"  a.fvo   b.fvo  ", {"a.fvo", "b.fvo"}},
      {"one , two", {"one", "two"}},
      {"one, two,three", {"one,", "two,three"}},  // the comma belongs to the name
      {"\"my movie.fvo\" second.fvo", {"my movie.fvo", "second.fvo"}},
      {"\"unclosed name.fvo", {"\"unclosed name.fvo"}},
      {"\"\" x", {"", "x"}},  // an empty quoted name ends the list for the player
      {"", {}},
  };
  for (const Case& c : cases) {
    std::string list = c.list, name;
    std::vector<std::string> got;
    // Five calls bound the loop should a list never run out; the longest rows need three, two for
    // names and one that finds nothing.
    for (int i = 0; i < 5; ++i) {
      NextFileName(list, name);
      // Both must be empty to stop. The row with the empty quoted name gives an empty name while x
      // is still in the list, and that empty name has to be recorded.
      if (name.empty() && list.empty()) break;
      got.push_back(name);
    }
    EXPECT_EQ(got, c.names) << c.list;
  }
}

// Only a dot after the last slash or backslash counts as an extension, so dir.v2/movie still gets
// one, while a.b.c already ends in one and stays as it is.
TEST(PlayerNames, DefaultExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"movie", "movie.fvo"},
      {"movie.fvo", "movie.fvo"},
      {"dir.v2\\movie", "dir.v2\\movie.fvo"},
      {"dir.v2/movie", "dir.v2/movie.fvo"},
      {"c:movie", "c:movie.fvo"},
      {"a.b.c", "a.b.c"},
  };
  for (const auto& [in, out] : cases) {
    std::string name = in;
    AddDefaultExtension(name);
    EXPECT_EQ(name, out);
  }
}

TEST(PlayerSoundBar, Widths) {
  EXPECT_EQ(SoundBarPixels(0, 160, 200), 1u);
  // The expected values follow frame * width / frameCount + 1 in whole numbers: 99 * 160 / 200 is
  // 79, plus 1 gives 80. The added 1 keeps the first frame's bar visible.
  EXPECT_EQ(SoundBarPixels(99, 160, 200), 80u);
  EXPECT_EQ(SoundBarPixels(199, 160, 200), 160u);
  EXPECT_EQ(SoundBarPixels(0, 160, 0), 1u);        // no division by zero
  // 300 * 255 + 1 is 76501, which leaves 213 in 8 bits.
  EXPECT_EQ(SoundBarPixels(300, 255, 1), uint8_t(300 * 255 + 1));  // kept to 8 bits
}

struct SwitchCase {
  const char* line;
  bool ok;  // when not: names holds the first line of the help box
  // For an accepted row this is what remains of the line once the switches are cut out, blanks
  // included.
  const char* names = "";
  int32_t frameRate = -1;
  int32_t loops = 1;
  uint32_t openFlags = 0;
  uint32_t style = 0;
};

TEST(PlayerSwitches, Table) {
  MessageCapture capture;
  // Without /T all seven track bits are set from bit 13 up, 0xFE000, so every accepted row without
  // /T expects them. /T5 replaces the whole field with 5 << 13, 0xA000.
  const uint32_t tracks = 127u << 13;
  // Goes with any /F value except -1, which means no rate was given. That is why the /F-1 row
  // expects the same flags as a line without /F.
  const uint32_t rate = FlivoOpenUseFrameRate;
  // The /F rows pin the edge of the scaling: -66 and -1500 are multiplied by 100 to -6600 and
  // -150000, while -1501 and -6600 are taken as they stand. A bare /F reads as 0.
  const SwitchCase cases[] = {
      {"a.fvo", true, "a.fvo", -1, 1, tracks, 0},
      {"a.fvo /F15", true, "a.fvo", 15, 1, tracks | rate, 0},
      {"a.fvo /F-66", true, "a.fvo", -6600, 1, tracks | rate, 0},
      {"a.fvo /F-6600", true, "a.fvo", -6600, 1, tracks | rate, 0},
      {"a.fvo /F-1500", true, "a.fvo", -150000, 1, tracks | rate, 0},
      {"a.fvo /F-1501", true, "a.fvo", -1501, 1, tracks | rate, 0},
      {"a.fvo /F0", true, "a.fvo", 0, 1, tracks | rate, 0},
      {"a.fvo /F", true, "a.fvo", 0, 1, tracks | rate, 0},
      {"a.fvo /F-1", true, "a.fvo", -1, 1, tracks, 0},
      {"/L a.fvo", true, "a.fvo", -1, -1, tracks, 0},
      {"a.fvo /L0", true, "a.fvo", -1, 1, tracks, 0},
      {"a.fvo /L-7", true, "a.fvo", -1, -1, tracks, 0},           // a negative count never runs out
      {"a.fvo /L-2147483648", true, "a.fvo", -1, -1, tracks, 0},  // and is counted without overflow
      {"a.fvo /l3 b.fvo", true, "a.fvo  b.fvo", -1, 3, tracks, 0},
      {"a.fvo /T5 /P /N /G /M2000", true, "a.fvo", -1, 1,
       (5u << 13) | FlivoOpenPreload | FlivoOpenNoSkip | FlivoOpenFillBuffer | FlivoOpenSimulate, 0},
      {"a.fvo /A2", true, "a.fvo", -1, 1, tracks | FlivoOpenDouble, 0},
      {"a.fvo /V2/B", true, "a.fvo", -1, 1, tracks, 23 | 0x100},
      {"a.fvo /V5", false, "Switch /V5 is out of range (0 to 4)."},  // a type the help does not list
      {"a.fvo /V1 /O", true, "a.fvo", -1, 1, tracks, 24},
      {"a.fvo /I2 /C", true, "a.fvo", -1, 1, tracks, 0xC200 | 0x1000},
      {"a.fvo /I4", true, "a.fvo", -1, 1, tracks, 0x4200},
      {"a.fvo /Y", false, "Unknown or malformed switch: /Y"},  // /Y takes a number only
      {"a.fvo /P /P", false, "Unknown or malformed switch: /P"},  // a switch given twice
      {"a.fvo /Q5", false, "Unknown or malformed switch: /Q5"},  // a flag with a number after it
      {"/S /K", false, "Missing the name of a Flivoer file to play."},
      {"", false, "Missing the name of a Flivoer file to play."},
  };
  for (const SwitchCase& c : cases) {
    std::string line = c.line;
    // Fresh settings for each row, so a switch of an earlier row cannot leak into the defaults
    // checked here.
    PlayerSettings s;
    // The capture collects boxes over the whole test; emptying it makes the counts below apply to
    // this row alone.
    capture.boxes.clear();
    bool ok = ReadPlayerSwitches(line, &s);
    ASSERT_EQ(ok, c.ok) << c.line;
    if (!ok) {
      ASSERT_EQ(capture.boxes.size(), 1u) << c.line;
      EXPECT_EQ(capture.boxes[0].caption, "FlivoPlay - V1.0");
      // Searching backwards from position 0 can match only at the start, so this checks the
      // beginning of the text and leaves the switch list after it free to change.
      EXPECT_EQ(capture.boxes[0].text.rfind(std::string(c.names) + "\r\n\r\n  SYNTAX: FlivoPly <Flivo1 Flivo2...> "
                                            "[/Switches]\r\n  Switches:\r\n", 0),
                0u)
          << c.line;
      // A refused line has no settings worth comparing; the remaining columns of such rows are
      // just defaults.
      continue;
    }
    EXPECT_TRUE(capture.boxes.empty()) << c.line;
    // Cutting a switch out leaves the blanks on both sides of it, so "a.fvo /l3 b.fvo" becomes
    // a.fvo and b.fvo with two blanks between them. NextFileName skips such runs later.
    EXPECT_EQ(line, c.names) << c.line;
    EXPECT_EQ(s.frameRate, c.frameRate) << c.line;
    EXPECT_EQ(s.loops, c.loops) << c.line;
    EXPECT_EQ(s.openFlags, c.openFlags) << c.line;
    EXPECT_EQ(s.style, c.style) << c.line;
  }
}

TEST(PlayerSwitches, HelpLists26Switches) {
  std::string help = PlayerHelpText();
  size_t lines = 0;
  // Counts the lines that begin with four blanks and a slash. Stepping one past each hit keeps the
  // search from finding the same line again.
  for (size_t at = 0; (at = help.find("\r\n    /", at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, 26u);
  EXPECT_NE(help.find("    /V##\t- Video type: 1=320x240, 2=320x200, 3=Standard, 4=DIBSection.\r\n"), std::string::npos);
}

TEST(PlayerSummary, TextPieces) {
  FlivoSummaryData d{};
  // Times are in milliseconds: 3700 seconds print as 1 hour 1 minute, with the remaining 40
  // seconds dropped. The same total is the base of the percentages, so 1850000 gives 50.0 and
  // 370000 gives 10.0.
  d.TotalTime = 3700000;
  // In hundredths of a millisecond, so 100000 / 6666 gives the 15.0 frames a second expected
  // below.
  d.FramePeriod = 6666;
  d.OpenTime = 1;
  d.FramesPlayed = 2;
  d.FramesSkipped = 3;
  d.SoundSkips = 4;
  d.BlitTime = 370000;
  d.ReadTime = 0;
  d.DecompressTime = 1850000;
  d.BackgroundReadTime = 37;
  d.DeviceSpeed = 1000000;
  d.SlowestFrameTime = 300;
  // A time of 0 must not divide by zero; it is shown as 1000.0, the rate of a one-millisecond
  // frame. The 300 above gives 1000 / 300, or 3.3.
  d.SecondSlowestFrameTime = 0;
  d.SlowestFrame = 2;
  d.SecondSlowestFrame = 1;
  d.AverageFrameSize = 512;
  d.HighestSecondRate = 9000;
  d.HighestSecondStart = 1;
  d.MemoryUsed = 65536;
  d.ExtraBufferSize = 32768;
  d.ExtraBufferHighWater = 4096;
  std::string expected =
      "  Frame rate: 15.0"
      "\r\n  Frame rate obtained: 0.0"
      "\r\n  Total frames played: 2"
      "\r\n  Skipped frames: 3"
      "\r\n  Sound skips: 4"
      "\r\n  Total playback time: 1 hour 1 minute"
      "\r\n  Total open time: 1 millisecond"
      "\r\n  Average frame size: 512"
      "\r\n  Highest one second data rate: 9000"
      "\r\n  Highest one second data rate start frame: 1"
      "\r\n  Speed of playback device: 1000000"
      "\r\n  Memory used for playback: 65536"
      "\r\n  Total extra buffering memory: 32768"
      "\r\n  Highest extra buffering memory used: 4096"
      "\r\n\n  Percentage spent decompressing: 50.0"
      "\r\n  Percentage spent blitting: 10.0"
      "\r\n  Percentage spent reading: 0.0"
      "\r\n  Percentage spent background reading: 0.0 (when idle)"
      "\r\n\n  Slowest frame: 2  Frame rate: 3.3"
      "\r\n  Second slowest frame: 1  Frame rate: 1000.0"
      "\r\n\r\n  Screen colors: 16777216"
      "\r\n  Display blitter: CreateDIBSection";
  EXPECT_EQ(SummaryText(d, 16777216, 5), expected);

  // With a single frame there is no second slowest one, so that line must vanish. The period of 0
  // and the even two hours check the wording for no fixed rate and for "0 minutes" in the plural.
  d.FramesPlayed = 1;
  d.FramePeriod = 0;
  d.TotalTime = 7200000;
  std::string one = SummaryText(d, 256, 4);
  EXPECT_EQ(one.rfind("  Frame rate: As fast as possible.\r\n", 0), 0u);
  EXPECT_NE(one.find("Total playback time: 2 hours 0 minutes\r\n"), std::string::npos);
  EXPECT_EQ(one.find("Second slowest"), std::string::npos);
  EXPECT_NE(one.find("Display blitter: Standard Windows DIBs"), std::string::npos);
}

// ---- playback in process ----

struct Seen {
  std::vector<std::string> opened;
  // One entry per decoded frame across all files and repeats; its size is also the count that
  // keysAt is looked up by.
  std::vector<std::pair<std::string, uint32_t>> frames;
  std::map<uint32_t, std::vector<uint32_t>> keysAt;  // frame count seen -> keys to inject
  std::vector<std::string> titles;
};
// The observer is a plain function pointer without a context argument, so it reaches the running
// test's record through this global. It must be set whenever Observe is installed.
Seen* g_seen = nullptr;

void Observe(PlayerEvent event, const std::string& name, FlivoMovie* m) {
  if (event == PlayerEvent::Opened) {
    g_seen->opened.push_back(name);
    return;
  }
  g_seen->frames.emplace_back(name, m->CurrentFrame);
  // Read before the player puts this frame's own number in the caption, so it shows the state left
  // by the frame before.
  g_seen->titles.push_back(PlatformWindowTitle(VideoState().window));
  // The frame just added is already counted, so keys are numbered from 1 and the count runs on
  // over files and loops: in a four-frame movie, 6 means frame 1 of the second round.
  auto it = g_seen->keysAt.find(uint32_t(g_seen->frames.size()));
  if (it == g_seen->keysAt.end()) return;
  for (uint32_t k : it->second) {
    PlatformVideoEvent e;
    e.window = VideoState().window;
    // 241 stands for the close box here and is never sent as a character.
    if (k == 241) {
      e.kind = PlatformEventKind::Close;
    } else {
      e.kind = PlatformEventKind::Char;
      e.code = k;
    }
    PlatformVideoInject(e);
  }
}

class PlayerPlay : public ::testing::Test {
 protected:
  void SetUp() override {
    seen_ = Seen{};
    g_seen = &seen_;
    // Installed after g_seen is set, and removed before it is cleared in TearDown, so Observe
    // never meets a null record.
    PlayerSetObserver(Observe);
    a_ = dir_.Write("a.fvo", 4, 1);
    b_ = dir_.Write("b.fvo", 3, 2);
  }
  void TearDown() override {
    PlayerSetObserver(nullptr);
    g_seen = nullptr;
  }
  // Frame numbers seen per file, in order, as "a0 a1 b0 ...".
  std::string Frames() const {
    std::string out;
    for (const auto& [name, f] : seen_.frames) {
      if (!out.empty()) out += ' ';
      // Matches the full path the observer reports; a file that is neither of the two shows up as
      // a question mark instead of passing for one of them.
      out += name == a_ ? 'a' : name == b_ ? 'b' : '?';
      out += std::to_string(f);
    }
    return out;
  }
  MovieDir dir_;
  std::string a_, b_;
  Seen seen_;
  MessageCapture capture_;
};

// A bare /F sets the rate to 0, as fast as possible, so these playbacks do not wait out real frame
// times.
TEST_F(PlayerPlay, LoopsOfOneAndTwoFiles) {
  // One file, /L3: three times in place, opened once.
  ASSERT_EQ(PlayFiles(a_ + " /F /L3"), PlayResult::Played);
  EXPECT_EQ(seen_.opened.size(), 1u);
  EXPECT_EQ(Frames(), "a0 a1 a2 a3 a0 a1 a2 a3 a0 a1 a2 a3");
  // The file stays open over its repeats, so its summary adds up 3 * 4 frames.
  EXPECT_EQ(PlayerLastSummary().FramesPlayed, 12u);

  // Two files, /L3: the pair three times, each file reopened.
  seen_ = Seen{};
  ASSERT_EQ(PlayFiles(a_ + " " + b_ + " /F /L3"), PlayResult::Played);
  EXPECT_EQ(seen_.opened, (std::vector<std::string>{a_, b_, a_, b_, a_, b_}));
  // Every opening starts a new summary, so only the three frames of the last file count here, not
  // the 21 of the whole run.
  EXPECT_EQ(PlayerLastSummary().FramesPlayed, 3u);

  // /L0 plays once.
  seen_ = Seen{};
  ASSERT_EQ(PlayFiles(a_ + " /F /L0"), PlayResult::Played);
  EXPECT_EQ(Frames(), "a0 a1 a2 a3");
}

TEST_F(PlayerPlay, KeysSkipAndQuit) {
  // "." ends the first file, the second plays.
  seen_.keysAt[2] = {'.'};
  ASSERT_EQ(PlayFiles(a_ + " " + b_ + " /F"), PlayResult::Played);
  EXPECT_EQ(Frames(), "a0 a1 b0 b1 b2");

  // Esc ends the run; so does the close box, and an endless loop with it.
  for (uint32_t key : {27u, 241u}) {
    // The reset also wipes the keys, so it has to come before they are set. g_seen stays valid
    // because the same object is assigned to.
    seen_ = Seen{};
    seen_.keysAt[2] = {key};
    ASSERT_EQ(PlayFiles(a_ + " " + b_ + " /F /L"), PlayResult::Played);
    EXPECT_EQ(Frames(), "a0 a1") << key;
  }
  seen_ = Seen{};
  seen_.keysAt[6] = {27};
  ASSERT_EQ(PlayFiles(a_ + " /F /L"), PlayResult::Played);
  EXPECT_EQ(Frames(), "a0 a1 a2 a3 a0 a1");
}

TEST_F(PlayerPlay, DisabledControls) {
  // Space, skip, Esc and the close box all arrive at the first frame. /U7 is 1 + 2 + 4, so pause,
  // skip and quit are all off; the close box falls under quit. Were pause still on, Space would
  // hold the movie and the run would not finish.
  seen_.keysAt[1] = {' ', '.', 27, 241};
  ASSERT_EQ(PlayFiles(a_ + " /F /U7"), PlayResult::Played);
  EXPECT_EQ(Frames(), "a0 a1 a2 a3");
}

TEST_F(PlayerPlay, EnterStepsOnlyWhilePaused) {
  // Enter while playing does nothing; Space pauses; each Enter then shows
  // exactly one frame; many other keys while paused show none.
  std::vector<uint32_t> idle(50, 'x');
  seen_.keysAt[1] = {13};
  // Space pauses on the second frame and the Enter behind it releases the third. The fifty other
  // keys sent there must show nothing until the Enter at their end releases the fourth.
  seen_.keysAt[2] = {' ', 13};
  seen_.keysAt[3] = idle;
  seen_.keysAt[3].push_back(13);
  seen_.keysAt[4] = idle;
  // Still paused on the last frame of the first file, the run ends with Esc, so no frame of the
  // second file may appear.
  seen_.keysAt[4].push_back(27);
  ASSERT_EQ(PlayFiles(a_ + " " + b_ + " /F"), PlayResult::Played);
  EXPECT_EQ(Frames(), "a0 a1 a2 a3");
}

TEST_F(PlayerPlay, FrameCaptionAndSummaryBox) {
  ASSERT_EQ(PlayFiles(a_ + " /F /Q /S"), PlayResult::Played);
  // Each frame's number is in the caption once it is shown.
  EXPECT_EQ(seen_.titles, (std::vector<std::string>{"FlivoPlay", "FlivoPlay - Frame: 1", "FlivoPlay - Frame: 2",
                                                    "FlivoPlay - Frame: 3"}));
  ASSERT_EQ(capture_.boxes.size(), 1u);
  const auto& box = capture_.boxes[0];
  EXPECT_EQ(box.caption, "Flivoer Summary");
  EXPECT_FALSE(box.error);
  EXPECT_EQ(box.text.rfind(" Frame rate: As fast as possible.\r\n", 0), 0u);
  EXPECT_NE(box.text.find("\r\n  Total frames played: 4\r\n"), std::string::npos);
  EXPECT_NE(box.text.find("\r\n  Second slowest frame: "), std::string::npos);
  EXPECT_NE(box.text.find("\r\n  Display blitter: CreateDIBSection"), std::string::npos);
  EXPECT_NE(box.text.find("\r\n\r\n  Screen colors: 16777216"), std::string::npos);
}

std::vector<int> g_barWidths;

// Before frame f's bar is drawn the window still shows frame f-1's.
void ObserveBar(PlayerEvent event, const std::string& name, FlivoMovie* m) {
  // Keeps the usual record as well, which Frames() needs in the bar test.
  Observe(event, name, m);
  if (event != PlayerEvent::Frame) return;
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  // A failed assertion leaves only this function; playback goes on, and the missing width then
  // fails the comparison in the test.
  ASSERT_TRUE(PlatformWindowReadPixels(VideoState().window, &px, &w, &h));
  ASSERT_EQ(w, 160);
  ASSERT_EQ(h, 1);
  int lit = 0;
  for (int x = 0; x < w; ++x) {
    if (px[size_t(x)] == 0xFFA6CAF0u) ++lit;
    else EXPECT_EQ(px[size_t(x)], 0xFF000000u) << x;
  }
  g_barWidths.push_back(lit);
}

TEST_F(PlayerPlay, SoundOnlyBar) {
  g_barWidths.clear();
  PlayerSetObserver(ObserveBar);
  ASSERT_EQ(PlayFiles(a_ + " /F /O"), PlayResult::Played);
  EXPECT_EQ(VideoState().lastBufferType, 4u);
  EXPECT_EQ(Frames(), "a0 a1 a2 a3");
  // The first reading comes before any bar is drawn, hence 0. The last bar, 3 * 160 / 4 + 1 = 121
  // pixels, is drawn after the final reading and so is not in the list.
  EXPECT_EQ(g_barWidths, (std::vector<int>{0, 1, 41, 81}));  // frame f shows f * 160 / 4 + 1
}

// Fake devices on the test clock: a movie that plays to its end is closed
// once its device has played the last sample of its sound; one that Esc
// ends is closed at once, with sound still queued.
TEST_F(PlayerPlay, QueuedSoundPlaysOutBeforeTheMovieCloses) {
  std::vector<uint8_t> track;
  const std::string movie = dir_.WriteBytes("sound.fvo", SoundMovie(12, &track));
  PlatformTestClockEnable(true);
  AudioUseFakeDevices(true);
  // Clock and devices are switched before the reset, here and again at the end, so the sound
  // system starts afresh on the ones then in force and later tests do not inherit the fakes.
  flivo::SoundSystemResetForTests();
  // Drops the 0x80 bytes, the silence level of unsigned 8-bit sound, so what is left can be
  // compared with the track byte for byte.
  const auto sound = [] {
    std::vector<uint8_t> out;
    for (uint8_t b : FakeAudioPlayed())
      if (b != 0x80) out.push_back(b);  // not the probe's silence
    return out;
  };
  FakeAudioClearPlayed();
  ASSERT_EQ(PlayFiles(movie + " /S"), PlayResult::Played);
  const std::vector<uint8_t> played = sound();
  EXPECT_EQ(played.size(), track.size());
  EXPECT_TRUE(played == track) << "the track is cut or out of order";
  EXPECT_EQ(PlayerLastSummary().FramesPlayed, 12u);

  seen_ = Seen{};
  // Esc comes at the twelfth and last frame: all pictures are decoded by then, and only the way
  // the movie ends differs from the first run. Fewer samples than the track holds must have been
  // played.
  seen_.keysAt[12] = {27};
  FakeAudioClearPlayed();
  ASSERT_EQ(PlayFiles(movie), PlayResult::Played);
  EXPECT_LT(sound().size(), track.size());
  AudioUseFakeDevices(false);
  PlatformTestClockEnable(false);
  flivo::SoundSystemResetForTests();
}

TEST_F(PlayerPlay, Failures) {
  ASSERT_EQ(PlayFiles(dir_.path + "/missing /F /S"), PlayResult::OpenFailed);
  ASSERT_EQ(capture_.boxes.size(), 1u);  // no summary: nothing was played
  EXPECT_EQ(capture_.boxes[0].text,
            " Error opening file: " + dir_.path + "/missing.fvo.\r\nNo such file or directory");
  EXPECT_TRUE(capture_.boxes[0].error);
  // A file that opens but holds no Flivoer movie.
  capture_.boxes.clear();
  // The temporary stream is destroyed at the end of this statement, so the text is written and the
  // file closed before the player opens it.
  std::ofstream(dir_.path + "/text.fvo") << "not a movie";
  ASSERT_EQ(PlayFiles(dir_.path + "/text.fvo"), PlayResult::OpenFailed);
  ASSERT_EQ(capture_.boxes.size(), 1u);
  EXPECT_EQ(capture_.boxes[0].text,
            " Error opening file: " + dir_.path + "/text.fvo.\r\nNot a Flivoer file this player reads.");
  // The run ends at the first file that does not open.
  capture_.boxes.clear();
  ASSERT_EQ(PlayFiles(dir_.path + "/missing.fvo " + a_ + " /F"), PlayResult::OpenFailed);
  EXPECT_TRUE(seen_.frames.empty());
  // A full-screen type that cannot hold the picture.
  capture_.boxes.clear();
  // 400 pixels are wider than the 320 of /V1, so the file opens but its buffer does not. The good
  // file named after it must not be played either.
  std::string big = dir_.Write("big.fvo", 1, 3, 400, 16);
  ASSERT_EQ(PlayFiles(big + " " + a_ + " /F /V1"), PlayResult::BufferFailed);
  ASSERT_EQ(capture_.boxes.size(), 1u);
  EXPECT_EQ(capture_.boxes[0].text, " Error opening graphics buffer.");
  EXPECT_TRUE(seen_.frames.empty());
}

}  // namespace
