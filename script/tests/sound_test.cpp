// SOUND and MCISENDSTRING: what reaches the audio device (the fake devices
// on the test clock, and SDL's disk driver counted in samples), the tone's
// range, a busy device, and the waveaudio command strings with their errors.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "audio/audio.h"
#include "clock/clock.h"
#include "scratch_fixture.h"
#include "script_run.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using convtest::Bytes;
using convtest::Shell;
using convtest::ShellBytes;
using convtest::WriteText;

class ScriptSound : public scripttest::ScratchScripts {
 protected:
  // The samples a 16-bit capture or file holds.
  static std::vector<int16_t> Samples(const std::basic_string<uint8_t>& bytes) {
    std::vector<int16_t> v(bytes.size() / 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = int16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    return v;
  }
  static std::basic_string<uint8_t> AsBytes(const Bytes& b) { return {b.begin(), b.end()}; }
};

TEST_F(ScriptSound, ToneRangeAndBusyDevice) {
  uint32_t start = PlatformTimeMs();
  auto r = scripttest::RunText("SOUND 1000 100\n");
  ASSERT_FALSE(r->failed) << r->box;
  // 100 ms of a 1000 Hz square wave at 96000 Hz: 200 half periods.
  const auto tone = Samples(FakeAudioPlayed());
  ASSERT_EQ(tone.size(), 9600u);
  int flips = 0;
  for (size_t i = 1; i < tone.size(); ++i) flips += (tone[i] > 0) != (tone[i - 1] > 0);
  EXPECT_EQ(flips, 199);
  EXPECT_GE(PlatformTimeMs() - start, 100u);

  // Outside 37-32767 Hz, or no duration: no tone and no wait.
  FakeAudioClearPlayed();
  start = PlatformTimeMs();
  r = scripttest::RunText("SOUND 36 100\nSOUND 32768 100\nSOUND 440 0\nSOUND -5 10\n");
  EXPECT_FALSE(r->failed) << r->box;
  EXPECT_TRUE(FakeAudioPlayed().empty());
  EXPECT_EQ(PlatformTimeMs(), start);

  // A device that cannot be opened: silence for the time.
  FakeAudioConfig busy;
  busy.openFails = true;
  AudioUseFakeDevices(true, busy);
  start = PlatformTimeMs();
  r = scripttest::RunText("SOUND 440 250\n");
  EXPECT_FALSE(r->failed) << r->box;
  EXPECT_GE(PlatformTimeMs() - start, 250u);
  EXPECT_TRUE(FakeAudioPlayed().empty());
}

TEST_F(ScriptSound, WaveaudioCommandStrings) {
  Shell("cd '" + dir_ + "' && sox -n -r 8000 -b 16 -c 1 'a tone.wav' synth 0.25 sine 440 vol 0.5");
  const auto pcm = AsBytes(ShellBytes("sox '" + P("a tone.wav") + "' -t raw -"));
  ASSERT_EQ(pcm.size(), 4000u);
  // The same sound as a movie's track and in a wave list: no waveaudio.
  Shell("cd '" + dir_ + "' && FLIVO_HEADLESS=1 FLIVO_STATUS=plain " FLIVOCW " 'a tone.wav' tone.fvo /O >/dev/null"
        " && echo 'a tone.wav' > tone.lst");
  auto r = scripttest::RunText(
      "MCISENDSTRING o 'open \"a tone.wav\" type waveaudio alias snd'\n"
      "MCISENDSTRING len \"status snd length\"\n"
      "MCISENDSTRING p1 \"play snd wait\"\n"
      "MCISENDSTRING pos1 \"status snd position\"\n"
      "MCISENDSTRING mode1 \"status SND mode\"\n"
      "MCISENDSTRING p2 \"play snd from 100 to 200\"\n"
      "MCISENDSTRING mode2 \"status snd mode\"\n"
      "DELAY 300\n"
      "MCISENDSTRING mode3 \"status snd mode\"\n"
      "MCISENDSTRING pos3 \"status snd position\"\n"
      "MCISENDSTRING c \"close snd\"\n"
      "MCISENDSTRING e1 \"fly away\"\n"
      "MCISENDSTRING e2 \"status snd mode\"\n"
      "MCISENDSTRING e3 \"open missing.wav alias m\"\n"
      "MCISENDSTRING e4 \"open t.fs alias m\"\n"
      "MCISENDSTRING e5 'open \"a tone.wav\" type sequencer'\n"
      "MCISENDSTRING o2 'open \"a tone.wav\" alias x'\n"
      "MCISENDSTRING e6 \"play x from 300\"\n"
      "MCISENDSTRING e7 \"status x volume\"\n"
      "MCISENDSTRING ca \"close all\"\n"
      "MCISENDSTRING e8 \"stop x\"\n"
      "MCISENDSTRING e9 \"open tone.fvo alias v\"\n"
      "MCISENDSTRING e10 \"play tone.fvo\"\n"
      "MCISENDSTRING e11 \"open tone.lst alias l\"\n");
  ASSERT_FALSE(r->failed) << r->box;
  EXPECT_EQ(r->Var("O"), "1");
  EXPECT_EQ(r->Var("LEN"), "250");
  EXPECT_EQ(r->Var("P1") + r->Var("P2") + r->Var("C") + r->Var("CA"), "");
  EXPECT_EQ(r->Var("POS1") + " " + r->Var("MODE1"), "250 stopped");
  EXPECT_EQ(r->Var("MODE2") + " " + r->Var("MODE3") + " " + r->Var("POS3"), "playing stopped 200");
  for (const char* e : {"E1", "E2", "E3", "E4", "E5", "E6", "E7", "E8", "E9", "E10", "E11"})
    EXPECT_EQ(r->Var(e).rfind("Error: ", 0), 0u) << e << ": " << r->Var(e);
  // The whole file, then 100 to 200 ms of it, sample for sample.
  EXPECT_EQ(FakeAudioPlayed(), pcm + pcm.substr(1600, 1600));
}

// A file of several seconds is read as it plays: the script goes on while
// it plays, and every sample reaches the device in order.
TEST_F(ScriptSound, LongWaveStreamsFromTheFile) {
  Shell("cd '" + dir_ + "' && sox -n -r 11025 -b 16 -c 2 long.wav synth 2.3 sine 300 sine 500 vol 0.5");
  const auto pcm = AsBytes(ShellBytes("sox '" + P("long.wav") + "' -t raw -"));
  auto r = scripttest::RunText("MCISENDSTRING p \"play long.wav\"\nMCISENDSTRING m \"status long.wav mode\"\nDELAY 3000\n"
                               "MCISENDSTRING e \"status long.wav mode\"\n");
  ASSERT_FALSE(r->failed) << r->box;
  EXPECT_EQ(r->Var("M") + " " + r->Var("E"), "playing stopped");
  EXPECT_EQ(FakeAudioPlayed(), pcm);
}

// Through SDL's disk driver, counted in samples. Every run is headless;
// testClock "1" puts it on the test clock, "" on the real one.
class ScriptSoundCapture : public convtest::ToolTest {
 protected:
  Bytes Capture(const std::string& script, const std::string& testClock = "") {
    WriteText(P("t.fs"), script);
    const auto r = Run("/bin/sh", {"-c", "FLIVO_TEST_CLOCK=" + testClock +
                                             " SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=cap.raw exec " FLIVOSCW " t.fs"});
    EXPECT_EQ(r.code, 0) << r.err;
    return convtest::ReadAll(P("cap.raw"));
  }
};

// The tone is counted in samples, so that a device lagging on a busy
// machine cannot pass for a short tone: 400 ms at 96000 Hz are 38400
// samples of the square wave, each as the wave gives it, on both sides. A
// machine too busy to feed the device in time leaves gaps of silence (the
// device plays silence then) between the tone's samples, which stay whole
// and in order; nothing but silence follows them.
TEST_F(ScriptSoundCapture, ToneFrequencyAndLength) {
  const Bytes capture = Capture("SOUND 1000 400\n");
  std::vector<int16_t> left, right;
  for (size_t i = 0; i + 3 < capture.size(); i += 4) {
    left.push_back(int16_t(capture[i] | capture[i + 1] << 8));
    right.push_back(int16_t(capture[i + 2] | capture[i + 3] << 8));
  }
  ASSERT_EQ(left, right);
  std::vector<int16_t> tone;
  std::copy_if(left.begin(), left.end(), std::back_inserter(tone), [](int16_t v) { return v != 0; });
  ASSERT_EQ(tone.size(), 38400u);
  int flips = 0;
  for (size_t i = 0; i < 38400; ++i) {
    // High for the first half of each 1 ms period (96 samples).
    const int16_t want = (i * 1000 * 2 / 96000) % 2 == 0 ? 8000 : -8000;
    ASSERT_EQ(tone[i], want) << "sample " << i;
    if (i > 0) flips += tone[i] != tone[i - 1];
  }
  EXPECT_EQ(flips, 799);  // 1000 Hz: two flips a period
}

TEST_F(ScriptSoundCapture, WaveComesBackSampleForSample) {
  Shell("cd '" + dir_ + "' && sox -n -r 22050 -b 16 -c 1 tone.wav synth 0.3 sine 440 vol 0.5 && sox tone.wav -t raw tone.raw");
  const Bytes capture = Capture("MCISENDSTRING r \"play tone.wav wait\"\n");
  const Bytes wave = convtest::ReadAll(P("tone.raw"));
  // The device plays stereo: both sides carry the file's samples, after
  // whatever silence the device started with.
  std::vector<int16_t> left, right, want;
  for (size_t i = 0; i + 3 < capture.size(); i += 4) {
    left.push_back(int16_t(capture[i] | capture[i + 1] << 8));
    right.push_back(int16_t(capture[i + 2] | capture[i + 3] << 8));
  }
  for (size_t i = 0; i + 1 < wave.size(); i += 2) want.push_back(int16_t(wave[i] | wave[i + 1] << 8));
  ASSERT_EQ(left, right);
  const auto first = std::find_if(left.begin(), left.end(), [](int16_t v) { return v != 0; });
  const auto firstWanted = std::find_if(want.begin(), want.end(), [](int16_t v) { return v != 0; });
  const size_t lead = size_t(firstWanted - want.begin());
  ASSERT_GE(size_t(first - left.begin()), lead);
  ASSERT_GE(size_t(left.end() - first) + lead, want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), first - lead));
}

// Headless runs keep the system's sound output (the captures above); only
// the test clock sends the sound to its silent device instead.
TEST_F(ScriptSoundCapture, TheTestClockAloneTakesTheSoundFromTheOutput) {
  EXPECT_TRUE(Capture("SOUND 1000 400\n", "1").empty());
  EXPECT_FALSE(fs::exists(P("cap.raw")));
}


// ---- a movie's track on every play path, through SDL's disk driver

// How a path plays: the program, its arguments ("@" stands for the movie),
// the movie (compressed with a ring frame or without) and how many times
// the track is heard.
struct SoundPath {
  const char* name;
  bool script;
  const char* run;  // flivoplw switches, or the script's lines
  bool ring;
  int passes;
};

void PrintTo(const SoundPath& p, std::ostream* os) { *os << p.name; }

struct SoundFormat {
  const char* name;
  const char* sox;  // the WAV mixed in
  int bits, channels;
};

void PrintTo(const SoundFormat& f, std::ostream* os) { *os << f.name; }

const SoundPath kSoundPaths[] = {
    {"Player", false, "@", false, 1},
    {"PlayerLoopingBuffer", false, "@ /Z", false, 1},
    {"PlayerRingFrame", false, "@", true, 1},
    {"PlayerRingFrameLoopingBuffer", false, "@ /Z", true, 1},
    {"PlayerRingFrameTwice", false, "@ /L2", true, 2},
    {"PlayerRingFrameTwiceLoopingBuffer", false, "@ /L2 /Z", true, 2},
    {"PlayerTwice", false, "@ /L2", false, 2},
    {"ScriptOpenedAnimation", true, "ANIMATIONOPEN a 0 \"@\"\nANIMATIONPLAY r 0 0 1 0 a\n", false, 1},
    {"ScriptOpenedRingAnimationClosed", true, "ANIMATIONOPEN a 0 \"@\"\nANIMATIONPLAY r 0 0 1 0 a\nANIMATIONCLOSE a\n",
     true, 1},
    {"ScriptRingAnimationTwice", true, "ANIMATIONPLAY r 0 0 2 0 \"@\"\n", true, 2},
    {"ScriptOpenedAnimationTwice", true, "ANIMATIONOPEN a 0 \"@\"\nANIMATIONPLAY r 0 0 2 0 a\n", false, 2},
};

const SoundFormat kSoundFormats[] = {
    {"Mono8", "-r 22050 -b 8 -c 1 t.wav synth 2.4 pluck C4 pluck E4 pluck G4 remix - fade 0 2.4 0.3", 8, 1},
    {"Stereo16", "-r 44100 -b 16 -c 2 t.wav synth 2.4 sine 300-900 sine 500-200 vol 0.5", 16, 2},
};

class SoundCapture : public convtest::ToolTest,
                     public testing::WithParamInterface<std::tuple<SoundPath, SoundFormat>> {
 protected:
  // The rose pictures with the WAV mixed in, recompressed with a ring frame
  // when asked; the track as the sound processor decodes it.
  std::string MakeMovie(const SoundFormat& f, bool ring, Bytes* track) {
    Shell("cd '" + dir_ + "' && sox -q -n " + f.sox + " 2>&1");
    const std::string series = std::string(FLIVO_SAMPLES_DIR) + "/rose??.gif*1-24";
    EXPECT_EQ(Run(FLIVOCW, {series, "pics.fvo"}).code, 0);
    EXPECT_EQ(Run(FLIVOMIW, {"pics.fvo", "t.wav", "m.fvo"}).code, 0);
    if (ring) EXPECT_EQ(Run(FLIVOCW, {"m.fvo", "g.fvo", "/G"}).code, 0);
    const std::string movie = ring ? "g" : "m";
    EXPECT_EQ(Run(WAVTOOLW, {movie + ".fvo", "track.wav", "/T1"}).code, 0);
    const Bytes wav = convtest::ReadAll(P("track.wav"));
    EXPECT_GT(wav.size(), 44u);
    track->assign(wav.begin() + 44, wav.end());
    return movie;
  }
  Bytes Capture(const SoundPath& path, const std::string& movie) {
    std::string command;
    std::string run = path.run;
    const size_t at = run.find('@');
    run.replace(at, 1, movie);
    if (path.script) {
      WriteText(P("t.fs"), "SCREENGRAPHICS ok 320 240\n" + run);
      command = FLIVOSCW " t.fs";
    } else {
      command = FLIVOPLW " " + run;
    }
    const auto r = Run("/bin/sh", {"-c", "FLIVO_TEST_CLOCK= SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=cap.raw exec " + command});
    EXPECT_EQ(r.code, 0) << r.err;
    return convtest::ReadAll(P("cap.raw"));
  }
};

// The capture holds the track (twice for two passes) sample for sample: the
// device plays stereo, so a mono track is on both sides. Nothing of it is
// lost, nothing is played twice and nothing follows it (a ring frame
// movie's next pass leads the pictures by a second and must not be heard).
// Silence may stand between its samples only where the device ran dry (a
// machine too busy to feed it in time): a sound device plays silence then;
// without load there is none.
TEST_P(SoundCapture, TheTrackSampleForSample) {
  const auto& [path, format] = GetParam();
  Bytes track;
  const std::string movie = MakeMovie(format, path.ring, &track);
  Bytes expected;
  for (int i = 0; i < path.passes; ++i) expected.insert(expected.end(), track.begin(), track.end());
  const Bytes capture = Capture(path, movie);
  const size_t sample = size_t(format.bits / 8), frame = sample * size_t(format.channels);
  const uint8_t quiet = format.bits == 8 ? 0x80 : 0;
  // The capture in the track's own frames (the left side of a mono track).
  Bytes got;
  for (size_t i = 0; i + 2 * sample <= capture.size(); i += 2 * sample)
    got.insert(got.end(), capture.begin() + std::ptrdiff_t(i),
               capture.begin() + std::ptrdiff_t(i + (format.channels == 2 ? 2 : 1) * sample));
  const auto silent = [&](size_t at) {
    return std::all_of(got.begin() + std::ptrdiff_t(at), got.begin() + std::ptrdiff_t(at + frame),
                       [&](uint8_t b) { return b == quiet; });
  };
  size_t g = 0, e = 0, gaps = 0;
  while (e < expected.size() && g + frame <= got.size()) {
    if (std::equal(got.begin() + std::ptrdiff_t(g), got.begin() + std::ptrdiff_t(g + frame),
                   expected.begin() + std::ptrdiff_t(e))) {
      g += frame;
      e += frame;
    } else if (silent(g)) {
      g += frame;
      ++gaps;
    } else {
      break;
    }
  }
  EXPECT_EQ(e, expected.size()) << "the track differs from its sample frame " << e / frame << " on (capture frame "
                                << g / frame << ")";
  size_t after = 0;
  while (g + frame <= got.size() && silent(g)) g += frame;
  after = (got.size() - g) / frame;
  EXPECT_EQ(after, 0u) << "sound after the track's end";
  RecordProperty("silence_frames_inserted", int(gaps));
}

INSTANTIATE_TEST_SUITE_P(Paths, SoundCapture, testing::Combine(testing::ValuesIn(kSoundPaths), testing::ValuesIn(kSoundFormats)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
                         });

}  // namespace
