// The compressor's sound track: the input's own sound (a WAV file made by
// sox, an AVI made by GStreamer) packed into track 0 one second ahead of the
// pictures, read back through the library.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "flivo.h"
#include "soundinput.h"
#include "support/movie_check.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Dir {
  std::string path;
  Dir() {
    char tmpl[] = "/tmp/flivocw_sound_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Dir() { std::system(("rm -rf '" + path + "'").c_str()); }
  std::string File(const std::string& n) const { return path + "/" + n; }
};

// Runs flivocw; the movies named among the arguments that it writes must
// read whole.
int RunFlivocw(const std::string& args) {
  std::vector<std::string> named;
  std::istringstream words(args);
  for (std::string w; words >> w;) named.push_back(w);
  const fvotest::WrittenMovies movies(named);
  const int code = std::system(("FLIVO_HEADLESS=1 FLIVO_STATUS=plain " + std::string(FLIVOCW) + " " + args + " 2>/dev/null").c_str());
  movies.Check("flivocw " + args);
  return code;
}

// The sound of every frame's chunk of track 0, joined.
Bytes TrackOf(const std::string& fvo, uint32_t* format, uint32_t* frames) {
  FlivoMovie* m = FlivoOpen(fvo.c_str(), FlivoOpenPreload, -1);
  if (!m) return {};
  *format = m->TrackFormat[0];
  *frames = m->FrameCount;
  Bytes all, buf(m->TrackChunkMax[0] + 3);
  for (uint32_t f = 0; f < m->FrameCount; ++f) {
    uint32_t n = FlivoGetTrackData(m, buf.data(), FlivoOpenTrack0);
    all.insert(all.end(), buf.begin(), buf.begin() + n);
    FlivoNextFrame(m);
  }
  FlivoClose(m);
  return all;
}

Bytes SourceOf(const std::string& name, uint32_t channels, uint32_t bits, uint32_t rate) {
  SoundSource* s = SoundOpen(nullptr, 0, 0, 0, 0, 0, channels, bits, rate, name.c_str());
  if (!s) return {};
  Bytes all, buf(4096);
  uint32_t n;
  while ((n = SoundRead(4096, buf.data(), s)) > 0) all.insert(all.end(), buf.begin(), buf.begin() + n);
  SoundClose(s);
  return all;
}

bool Have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null").c_str()) == 0; }

TEST(CompressorSound, AWavInputBecomesTrackZero) {
  if (!Have("sox")) GTEST_SKIP() << "sox is not installed";
  Dir dir;
  const std::string wav = dir.File("voice.wav"), fvo = dir.File("voice.fvo");
  ASSERT_EQ(std::system(("sox -q -n -r 22050 -b 16 -c 2 " + wav + " synth 1.5 sine 300 sine 500 tremolo 4").c_str()), 0);
  struct {
    const char* switches;
    uint32_t channels, bits, rate, format;
  } cases[] = {{"/L0", 0, 0, 0, 0xF0000000u | 22050}, {"/L0 /C1 /B8 /R11025", 1, 8, 11025, 0xC0000000u | 11025}};
  for (auto c : cases) {
    ASSERT_EQ(RunFlivocw(wav + " " + fvo + " /O " + c.switches), 0) << c.switches;
    uint32_t format = 0, frames = 0;
    Bytes track = TrackOf(fvo, &format, &frames);
    EXPECT_EQ(format, c.format) << c.switches;
    Bytes expected = SourceOf(wav, c.channels, c.bits, c.rate);
    ASSERT_FALSE(expected.empty());
    // The track is the converted sound, then silence to fill its last second.
    ASSERT_GE(track.size(), expected.size()) << c.switches;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), track.begin())) << c.switches;
    const uint8_t silence = c.bits == 8 ? 0x80 : 0;
    for (size_t i = expected.size(); i < track.size(); ++i) ASSERT_EQ(track[i], silence) << c.switches << " " << i;
  }
}

// AVIs whose frame period is not a whole number of 10-microsecond units
// (15 and 30000/1001 frames a second) and one whose period is: every sample
// of the stream reaches the track, then silence.
TEST(CompressorSound, AnAviSoundStreamBecomesTrackZeroWholeAndL1MeansNone) {
  if (!Have("gst-launch-1.0")) GTEST_SKIP() << "gst-launch-1.0 is not installed";
  Dir dir;
  const std::string avi = dir.File("clip.avi"), fvo = dir.File("clip.fvo");
  struct {
    const char* framerate;
    int frames;
  } cases[] = {{"15/1", 45}, {"30000/1001", 90}, {"25/1", 75}};
  for (auto c : cases) {
    // 3 seconds of 22050 Hz 16-bit stereo sound beside about 3 seconds of pictures.
    ASSERT_EQ(std::system(("gst-launch-1.0 -q avimux name=mux ! filesink location=" + avi +
                           " videotestsrc num-buffers=" + std::to_string(c.frames) +
                           " pattern=ball ! video/x-raw,width=32,height=24,framerate=" + c.framerate +
                           " ! jpegenc ! mux. audiotestsrc num-buffers=30 samplesperbuffer=2205 wave=sine freq=440 ! "
                           "audio/x-raw,format=S16LE,rate=22050,channels=2,layout=interleaved ! mux. >/dev/null 2>&1")
                              .c_str()),
              0);
    ASSERT_EQ(RunFlivocw(avi + " " + fvo + " /O /L0"), 0) << c.framerate;
    uint32_t format = 0, frames = 0;
    Bytes track = TrackOf(fvo, &format, &frames);
    EXPECT_EQ(format, 0xF0000000u | 22050);
    EXPECT_EQ(frames, uint32_t(c.frames));
    Bytes expected = SourceOf(avi, 0, 0, 0);
    ASSERT_EQ(expected.size(), 3u * 88200) << c.framerate;
    ASSERT_GE(track.size(), expected.size()) << c.framerate;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), track.begin())) << c.framerate;
    for (size_t i = expected.size(); i < track.size(); ++i) ASSERT_EQ(track[i], 0) << c.framerate << " " << i;
  }
  // /L-1: no track at all.
  ASSERT_EQ(RunFlivocw(avi + " " + fvo + " /O /L-1"), 0);
  uint32_t format = 0, frames = 0;
  Bytes track = TrackOf(fvo, &format, &frames);
  EXPECT_EQ(format, 0u);
  EXPECT_TRUE(track.empty());
}

}  // namespace
