// The sound mixer end to end: Flivoer movies from the library's test writer
// get sound made by sox; the results are split by the container rules and
// their tracks read back through the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>

#include "flivo.h"
#include "framework.h"
#include "mixer.h"
#include "support/fvo_writer.h"
#include "support/sound_pack.h"
#include "tool_run.h"

namespace convtest {
namespace {

using fvotest::PackSoundChunk;

constexpr int32_t kRateCode = -6667;  // 66.67 ms
constexpr uint32_t kPeriod = 6667;

// A test movie: 32 x 24 pictures with palettes on frames 0 and 3, track 1
// compressed 8-bit mono at 11025 Hz in every frame and track 3 compressed
// 16-bit stereo at 8000 Hz in the even frames only.
fvotest::WrittenMovie MakeMovie(uint32_t frames, bool ring, int32_t rateCode = kRateCode) {
  using namespace fvotest;
  SimpleMovie sm;
  sm.width = 32;
  sm.height = 24;
  sm.ring = ring;
  sm.frameRateCode = rateCode;
  Rng rng(5);
  sm.pictures.push_back(MixedPicture(32, 24, rng));
  while (sm.pictures.size() < frames) sm.pictures.push_back(ChangedPicture(sm.pictures.back(), rng, 20));
  Palette6 pal = RandomPalette(rng);
  for (uint32_t i = 0; i < frames; ++i) {
    if (i == 3) pal = RandomPalette(rng);
    sm.palettes.push_back(pal);
  }
  MoviePlan spec = BuildPlan(sm);
  uint32_t max1 = 0, max3 = 0;
  for (size_t i = 0; i < spec.frames.size(); ++i) {
    Bytes pcm1(700 + 13 * i);
    for (size_t k = 0; k < pcm1.size(); ++k) pcm1[k] = uint8_t(128 + 60 * ((k / 9 + i) % 3) - 60);
    spec.frames[i].chunks.push_back({0, PackSoundChunk(pcm1.data(), uint32_t(pcm1.size()), false, false)});
    max1 = std::max<uint32_t>(max1, uint32_t(pcm1.size()));
    if (i % 2 == 0) {
      Bytes pcm3(4 * (100 + i));
      for (size_t k = 0; k < pcm3.size(); ++k) pcm3[k] = uint8_t(k * 31 + i);
      spec.frames[i].chunks.push_back({2, PackSoundChunk(pcm3.data(), uint32_t(pcm3.size()), true, true)});
      max3 = std::max<uint32_t>(max3, uint32_t(pcm3.size()));
    }
  }
  spec.trackFormat[0] = 0xC0000000u | 11025;
  spec.trackChunkMax[0] = max1;
  spec.trackFormat[2] = 0xF0000000u | 8000;
  spec.trackChunkMax[2] = max3;
  return WriteMovie(spec);
}

// The sound of one track of the movie's FrameCount frames, through the library.
Bytes TrackThroughLibrary(const std::string& path, int track, std::vector<uint32_t>* perFrame = nullptr) {
  Bytes all;
  FlivoMovie* m = FlivoOpen(path.c_str(), 0, 0);
  if (!m) {
    ADD_FAILURE() << "library cannot open " << path;
    return all;
  }
  Bytes buf(m->TrackChunkMax[track] + 4);
  for (uint32_t f = 0; f < m->FrameCount; ++f) {
    const uint32_t n = FlivoGetTrackData(m, buf.data(), uint32_t(FlivoOpenTrack0) << track);
    all.insert(all.end(), buf.begin(), buf.begin() + n);
    if (perFrame) perFrame->push_back(n);
    FlivoNextFrame(m);
  }
  FlivoClose(m);
  return all;
}

class Mixer : public ToolTest {
 protected:
  void WriteMovieFile(const std::string& name, const fvotest::WrittenMovie& w) { WriteAll(P(name), w.bytes); }
  std::string MakeWav(const std::string& name, int rate, int bits, int channels, double seconds) {
    Shell("sox -n -r " + std::to_string(rate) + " -b " + std::to_string(bits) + " -c " + std::to_string(channels) +
          " '" + P(name) + "' synth " + std::to_string(seconds) + " sine 300-2000 vol 0.6 2>&1");
    return P(name);
  }
  Bytes SoxRaw(const std::string& path) { return ShellBytes("sox '" + path + "' -t raw - 2>/dev/null"); }

  // Everything but the target track (index t) is as in the input.
  void ExpectOnlyTrackChanged(const Movie& in, const Movie& out, int t) {
    ASSERT_TRUE(in.ok);
    ASSERT_TRUE(out.ok);
    for (int i = 0; i < 104; ++i)
      if (!(i >= 24 + 4 * t && i < 28 + 4 * t) && !(i >= 72 + 4 * t && i < 76 + 4 * t)) {
        EXPECT_EQ(in.header[size_t(i)], out.header[size_t(i)]) << "header byte " << i;
      }
    EXPECT_EQ(in.trees, out.trees);
    ASSERT_EQ(in.frames.size(), out.frames.size());
    for (size_t f = 0; f < in.frames.size(); ++f) {
      EXPECT_EQ(in.frames[f].palette, out.frames[f].palette) << f;
      EXPECT_EQ(in.frames[f].video, out.frames[f].video) << f;
      EXPECT_EQ(in.frames[f].type & ~(2 << t), out.frames[f].type & ~(2 << t)) << f;
      for (int k = 0; k < 7; ++k) {
        if (k == t) continue;
        EXPECT_EQ(in.frames[f].chunks[k], out.frames[f].chunks[k]) << f << " track " << k + 1;
      }
    }
  }
};

// Bytes of the track after frame i: one second ahead of the picture, never
// more than the track's length (the video's length, whole sample frames).
uint64_t Lead(uint64_t i, uint64_t perSecond, uint64_t frames, uint64_t block, uint64_t period = kPeriod) {
  const uint64_t length = (((frames * period + 99) / 100) * perSecond / 1000 + block - 1) / block * block;
  return std::min(length, (perSecond + (i + 1) * period * perSecond / 100000 + 3) & ~uint64_t(3));
}

// Every frame with sound has the track's type bit, the others not.
void ExpectTypeBits(const Movie& m, int t, const std::vector<uint32_t>& perFrame) {
  for (size_t f = 0; f < perFrame.size(); ++f) EXPECT_EQ((m.frames[f].type & (2 << t)) != 0, perFrame[f] != 0) << f;
}

TEST_F(Mixer, ReplacesOneTrackAndCopiesTheRest) {
  const auto w = MakeMovie(40, false);
  WriteMovieFile("in.fvo", w);
  const std::string wav = MakeWav("s.wav", 22050, 16, 1, 3.0);
  RunResult r = Run(FLIVOMIW, {"in", "s.wav", "out", "/M1"});  // ".fvo" on both names
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.err.find("Successfully mixed.  Compressed by "), std::string::npos) << r.err;
  const Movie in = Parse(w.bytes), out = Parse(ReadAll(P("out.fvo")));
  ExpectOnlyTrackChanged(in, out, 0);
  EXPECT_EQ(out.TrackFormat(0), 0xE0000000u | 22050);
  // The library unpacks exactly the source (lossless /L0), one second ahead.
  std::vector<uint32_t> perFrame;
  const Bytes sound = TrackThroughLibrary(P("out.fvo"), 0, &perFrame);
  const Bytes pcm = SoxRaw(wav);
  ASSERT_LE(sound.size(), pcm.size());
  EXPECT_EQ(sound, Bytes(pcm.begin(), pcm.begin() + sound.size()));
  uint64_t total = 0, largest = 0;
  for (uint32_t f = 0; f < perFrame.size(); ++f) {
    total += perFrame[f];
    largest = std::max<uint64_t>(largest, perFrame[f]);
    EXPECT_EQ(total, Lead(f, 44100, 40, 2)) << f;
  }
  EXPECT_EQ(perFrame.back(), 0u);  // the sound ran out one second early
  ExpectTypeBits(out, 0, perFrame);
  EXPECT_EQ(out.ChunkMax(0), largest);
}

TEST_F(Mixer, InsertsATrackInTrackOrder) {
  const auto w = MakeMovie(30, false);
  WriteMovieFile("in.fvo", w);
  const std::string wav = MakeWav("s.wav", 11025, 8, 2, 2.5);
  RunResult r = Run(FLIVOMIW, {"in.fvo", "s.wav", "out.fvo", "/M2"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Movie in = Parse(w.bytes), out = Parse(ReadAll(P("out.fvo")));
  ExpectOnlyTrackChanged(in, out, 1);
  EXPECT_EQ(out.TrackFormat(1), 0xD0000000u | 11025);
  std::vector<uint32_t> perFrame;
  const Bytes sound = TrackThroughLibrary(P("out.fvo"), 1, &perFrame);
  ExpectTypeBits(out, 1, perFrame);
  EXPECT_NE(perFrame[10], 0u);
  const Bytes pcm = SoxRaw(wav);
  EXPECT_EQ(sound, Bytes(pcm.begin(), pcm.begin() + sound.size()));
  // The untouched tracks still play as before.
  EXPECT_EQ(TrackThroughLibrary(P("out.fvo"), 0), TrackThroughLibrary(P("in.fvo"), 0));
  EXPECT_EQ(TrackThroughLibrary(P("out.fvo"), 2), TrackThroughLibrary(P("in.fvo"), 2));
}

TEST_F(Mixer, LeadInRingFrameAndLossyLevel) {
  const auto w = MakeMovie(12, true);
  WriteMovieFile("in.fvo", w);
  const std::string wav = MakeWav("s.wav", 22050, 16, 1, 4.0);
  RunResult r = Run(FLIVOMIW, {"in.fvo", "s.wav", "out.fvo", "/M3", "/G3", "/L4"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Movie in = Parse(w.bytes), out = Parse(ReadAll(P("out.fvo")));
  ASSERT_EQ(out.frames.size(), 13u);  // the ring frame's entries too
  ExpectOnlyTrackChanged(in, out, 2);
  EXPECT_TRUE(out.frames[12].type & 8);
  const Bytes sound = TrackThroughLibrary(P("out.fvo"), 2);
  // Frames 1 and 2 are lead-in: 2 x 66.67 ms = 133 ms of silence (5866 bytes).
  ASSERT_GT(sound.size(), 5866u + 1000);
  EXPECT_EQ(Bytes(sound.begin(), sound.begin() + 5866), Bytes(5866, 0));
  // Lossy: close to the source, not equal. The track is as long as the 13
  // frames (866.71 ms, rounded up to 867 ms: 38234 bytes); with the ring
  // frame it repeats, each time from the lead-in.
  const Bytes pcm = SoxRaw(wav);
  const size_t length = 38234;
  ASSERT_GT(sound.size(), length + 5866 + 1000);
  EXPECT_EQ(Bytes(sound.begin() + length, sound.begin() + length + 5866), Bytes(5866, 0));
  int worst = 0;
  bool differs = false;
  for (size_t i = 5866; i + 1 < sound.size(); i += 2) {
    if (i % length < 5866) continue;
    const size_t at = i % length - 5866;
    const int a = int16_t(sound[i] | sound[i + 1] << 8), b = int16_t(pcm[at] | pcm[at + 1] << 8);
    worst = std::max(worst, std::abs(a - b));
    differs |= a != b;
  }
  EXPECT_TRUE(differs);
  EXPECT_LE(worst, 64);
  // The ring frame carries one frame's sound of the repeated track, so that
  // a loop runs on one second ahead; not the rest of the track's next pass.
  FlivoMovie* m = FlivoOpen(P("out.fvo").c_str(), 0, 0);
  ASSERT_NE(m, nullptr);
  FlivoGoto(m, m->FrameCount + 1);
  Bytes ring(m->TrackChunkMax[2] + 4);
  const uint32_t n = FlivoGetTrackData(m, ring.data(), uint32_t(FlivoOpenTrack0) << 2);
  FlivoClose(m);
  EXPECT_GT(n, 0u);
  EXPECT_LE(n, 44100u * kPeriod / 100000 + 4);
}

TEST_F(Mixer, RawTrackHoldsWholeUnitsAndTheBareRate) {
  const auto w = MakeMovie(5, false);
  WriteMovieFile("in.fvo", w);
  Bytes raw;  // 30001 bytes: three chunks of 11024 bytes at most
  for (int i = 0; i < 30001; ++i) raw.push_back(uint8_t(i * 13 / 7));
  WriteAll(P("s.pcm"), raw);
  RunResult r = Run(FLIVOMIW, {"in.fvo", "s.pcm", "out.fvo", "/M1", "/Y1", "/D11025"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Movie in = Parse(w.bytes), out = Parse(ReadAll(P("out.fvo")));
  ExpectOnlyTrackChanged(in, out, 0);
  EXPECT_EQ(out.TrackFormat(0), 11025u);  // no flag bits: never played
  Bytes stored;
  uint32_t largest = 0;
  for (const auto& f : out.frames) {
    ASSERT_EQ((f.type & 2) != 0, stored.size() < 30004);
    if (!(f.type & 2)) continue;
    const Bytes& c = f.chunks[0];
    ASSERT_EQ(GetLE32(c.data()), c.size());
    EXPECT_EQ(c.size() % 4, 0u);
    stored.insert(stored.end(), c.begin() + 4, c.end());
    largest = std::max<uint32_t>(largest, uint32_t(c.size() - 4));
  }
  EXPECT_EQ(out.frames[0].chunks[0].size(), 4u + 11024);  // the rate cut to 4-byte units
  EXPECT_EQ(out.ChunkMax(0), largest);
  // The raw bytes in order; the end is filled with 8-bit silence, never zeros.
  ASSERT_EQ(stored.size(), 30004u);
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 30001), raw);
  EXPECT_EQ(Bytes(stored.begin() + 30001, stored.end()), Bytes(3, 0x80));
  // The library reports no sound in the track.
  FlivoMovie* m = FlivoOpen(P("out.fvo").c_str(), uint32_t(FlivoOpenTrack0), 0);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(FlivoSoundInTrack(m, uint32_t(FlivoOpenTrack0)), 0u);
  FlivoClose(m);
}

TEST_F(Mixer, ShortSoundWithAndWithoutLoop) {
  // 30 frames of 100 ms; 0.25 s of 8-bit mono sound at 8000 Hz.
  const auto w = MakeMovie(30, false, 100);
  WriteMovieFile("in.fvo", w);
  const std::string wav = MakeWav("s.wav", 8000, 8, 1, 0.25);
  const Bytes pcm = SoxRaw(wav);
  ASSERT_EQ(Run(FLIVOMIW, {"in.fvo", "s.wav", "plain.fvo", "/M4"}).code, 0);
  ASSERT_EQ(Run(FLIVOMIW, {"in.fvo", "s.wav", "loop.fvo", "/M4", "/P"}).code, 0);
  const Movie plain = Parse(ReadAll(P("plain.fvo")));
  ASSERT_TRUE(plain.ok);
  // The track is as long as the video (3 s); it leads by one second, so the
  // last frames get no chunk and lose their type bit.
  EXPECT_TRUE(plain.frames[19].type & 16);
  EXPECT_FALSE(plain.frames[29].type & 16);
  const Bytes sound = TrackThroughLibrary(P("plain.fvo"), 3);
  ASSERT_EQ(sound.size(), 24000u);
  EXPECT_EQ(Bytes(sound.begin(), sound.begin() + pcm.size()), pcm);
  EXPECT_EQ(Bytes(sound.begin() + pcm.size(), sound.end()), Bytes(24000 - pcm.size(), 0x80));
  const Bytes looped = TrackThroughLibrary(P("loop.fvo"), 3);
  ASSERT_EQ(looped.size(), 24000u);
  for (size_t i = 0; i < looped.size(); i += 997) EXPECT_EQ(looped[i], pcm[i % pcm.size()]) << i;
}

// 36 frames at 12 a second (8333 units of the 8333.3 a frame lasts) and a
// sound exactly as long (3 s): every sample reaches the track.
TEST_F(Mixer, SoundAsLongAsAMovieWithAFractionalPeriodIsKeptWhole) {
  const auto w = MakeMovie(36, false, -8333);
  WriteMovieFile("in.fvo", w);
  const Bytes pcm = SoxRaw(MakeWav("s.wav", 11025, 16, 1, 3.0));
  ASSERT_EQ(pcm.size(), 2u * 33075);
  ASSERT_EQ(Run(FLIVOMIW, {"in.fvo", "s.wav", "out.fvo", "/M2", "/L0"}).code, 0);
  const Bytes sound = TrackThroughLibrary(P("out.fvo"), 1);
  ASSERT_GE(sound.size(), pcm.size());
  EXPECT_EQ(Bytes(sound.begin(), sound.begin() + pcm.size()), pcm);
  EXPECT_EQ(Bytes(sound.begin() + pcm.size(), sound.end()), Bytes(sound.size() - pcm.size(), 0));
}

TEST_F(Mixer, FrameRateSwitchAndMissingRate) {
  const auto w = MakeMovie(20, false, 0);
  WriteMovieFile("in.fvo", w);
  MakeWav("s.wav", 8000, 8, 1, 1.0);
  RunResult r = Run(FLIVOMIW, {"in.fvo", "s.wav", "out.fvo"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("no frame rate"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(P("out.fvo")));
  r = Run(FLIVOMIW, {"in.fvo", "s.wav", "out.fvo", "/F10"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Movie out = Parse(ReadAll(P("out.fvo")));
  EXPECT_EQ(out.FrameRateCode(), -10000);
  std::vector<uint32_t> perFrame;
  TrackThroughLibrary(P("out.fvo"), 0, &perFrame);
  uint64_t total = 0;
  for (uint32_t f = 0; f < perFrame.size(); ++f) EXPECT_EQ(total += perFrame[f], Lead(f, 8000, 20, 1, 10000));
}

TEST_F(Mixer, TrackNumbers) {
  WriteMovieFile("in.fvo", MakeMovie(3, false));
  MakeWav("s.wav", 8000, 8, 1, 1.0);
  for (const char* m : {"/M0", "/M8"}) {
    RunResult r = Run(FLIVOMIW, {"in.fvo", "s.wav", "out.fvo", m});
    EXPECT_NE(r.code, 0) << m;
    EXPECT_NE(r.err.find("You must use a track number between 1 and 7."), std::string::npos);
  }
  ASSERT_EQ(Run(FLIVOMIW, {"in.fvo", "s.wav", "out.fvo", "/M257"}).code, 0);
  EXPECT_EQ(Parse(ReadAll(P("out.fvo"))).TrackFormat(0), 0xC0000000u | 8000);
  RunResult r = Run(FLIVOMIW, {"in.fvo", "s.wav", "x.fvo", "/L10"});
  EXPECT_EQ(r.code, kExitSyntax);
  EXPECT_NE(r.err.find("SYNTAX: FlivoMix FlivoInput DataFile[.WAV]<.FVO/.AVI> FlivoOutput [/Switches]"),
            std::string::npos);
  EXPECT_EQ(Run(FLIVOMIW, {"in.fvo", "s.wav"}).code, kExitSyntax);
}

TEST_F(Mixer, SoundFromAnotherMovieTrack) {
  const auto w = MakeMovie(6, false);
  WriteMovieFile("in.fvo", w);
  WriteMovieFile("src.fvo", w);
  RunResult r = Run(FLIVOMIW, {"in.fvo", "src.fvo", "out.fvo", "/M5", "/T3"});
  ASSERT_EQ(r.code, 0) << r.err;
  const Movie out = Parse(ReadAll(P("out.fvo")));
  EXPECT_EQ(out.TrackFormat(4), 0xF0000000u | 8000);
  const Bytes copy = TrackThroughLibrary(P("out.fvo"), 4), original = TrackThroughLibrary(P("in.fvo"), 2);
  ASSERT_GE(copy.size(), original.size());
  EXPECT_EQ(Bytes(copy.begin(), copy.begin() + original.size()), original);
}

TEST_F(Mixer, RefusesToWriteOverItsInputs) {
  WriteMovieFile("in.fvo", MakeMovie(3, false));
  MakeWav("s.wav", 8000, 8, 1, 1.0);
  const Bytes movie = ReadAll(P("in.fvo")), wav = ReadAll(P("s.wav"));
  fs::create_hard_link(P("in.fvo"), P("link.fvo"));
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"in.fvo", "s.wav", "in.fvo", "/O"}, {"in.fvo", "s.wav", "link", "/O"}, {"in.fvo", "s.wav", "s.wav", "/O"}}) {
    RunResult r = Run(FLIVOMIW, args);
    EXPECT_NE(r.code, 0) << args[2];
    EXPECT_NE(r.err.find("Output filename must be different than the input filename."), std::string::npos);
  }
  EXPECT_EQ(ReadAll(P("in.fvo")), movie);
  EXPECT_EQ(ReadAll(P("s.wav")), wav);
  // A wave list whose second member is the output.
  WriteMovieFile("long.fvo", MakeMovie(30, false));
  MakeWav("short.wav", 8000, 8, 1, 0.1);
  ASSERT_EQ(Run(FLIVOMIW, {"in.fvo", "s.wav", "old.fvo"}).code, 0);
  const Bytes old = ReadAll(P("old.fvo"));
  WriteText(P("w.lst"), "short.wav\nold.fvo\n");
  RunResult r = Run(FLIVOMIW, {"long.fvo", "w.lst", "old.fvo", "/O"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("Output filename must be different than the input filename."), std::string::npos) << r.err;
  EXPECT_EQ(ReadAll(P("old.fvo")), old);
  for (const char* name : {"long.fvo", "short.wav", "w.lst", "old.fvo"}) fs::remove(P(name));
  // Declined overwrite keeps the old file.
  WriteText(P("out.fvo"), "old");
  EXPECT_NE(Run(FLIVOMIW, {"in.fvo", "s.wav", "out.fvo"}).code, 0);
  EXPECT_EQ(ReadAll(P("out.fvo")), Bytes({'o', 'l', 'd'}));
  EXPECT_EQ(Files(), (std::vector<std::string>{"in.fvo", "link.fvo", "out.fvo", "s.wav"}));
}

// What the library reads of a movie, frame by frame: the picture, the
// palette and the sound of every track but the one at index `skip`.
std::vector<Bytes> LibraryView(const std::string& path, int skip) {
  std::vector<Bytes> view;
  FlivoMovie* m = FlivoOpen(path.c_str(), 0, 0);
  if (!m) return view;
  Bytes picture(size_t(m->FrameWidth) * m->FrameHeight);
  FlivoToBuffer(m, 0, 0, int32_t(m->FrameWidth), m->FrameHeight, picture.data(), 0);
  for (uint32_t f = 0; f < m->FrameCount + (m->HeaderFlags & 1); ++f) {
    FlivoDoFrame(m);
    Bytes v = picture;
    v.insert(v.end(), m->Palette, m->Palette + 768);
    for (int t = 0; t < 7; ++t) {
      if (t == skip) continue;
      Bytes sound(m->TrackChunkMax[t] + 4);
      const uint32_t got = FlivoGetTrackData(m, sound.data(), uint32_t(FlivoOpenTrack0) << t);
      v.insert(v.end(), sound.begin(), sound.begin() + got);
    }
    view.push_back(v);
    FlivoNextFrame(m);
  }
  FlivoClose(m);
  return view;
}

// Damaged movies: the mixer takes exactly those the library opens, and its
// output then reads in the library as its input does but for the new
// track (a damaged frame stays as it was from where its split stops); the
// others it refuses as damaged and leaves the old output. With
// FLIVO_WRITE_FUZZ_SEEDS=<corpus dir> the damaged movies are written as
// seeds of the mixer's fuzz target.
TEST_F(Mixer, TakesExactlyTheDamagedMoviesTheLibraryReads) {
  const auto w = MakeMovie(6, false);
  MakeWav("s.wav", 8000, 8, 1, 2.0);
  const Movie m = Parse(w.bytes);
  const size_t sizes = 104, types = 104 + 4 * 6, trees = types + 6, frame0 = trees + m.trees.size();
  const size_t frame3 = frame0 + m.sizes[0] + m.sizes[1] + m.sizes[2];
  auto put32 = [](Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
  };
  struct Case {
    std::string what;
    std::function<void(Bytes&)> damage;
    bool sameView = true;  // false: damaged codes decode into the bytes after them, which differ
  };
  std::vector<Case> cases{
      {"frame size past the file", [&](Bytes& b) { put32(b, sizes + 4 * 5, 0x7FFFFFF0); }},
      {"frame count past the file", [&](Bytes& b) { put32(b, 12, 0xFFFFFFFF); }},
      {"tree block past the file", [&](Bytes& b) { put32(b, 52, 0x10000000); }},
      {"truncated file", [&](Bytes& b) { b.resize(b.size() - 5); }},
      // Frame 4 (index 3) starts with its palette record, then track 1's chunk.
      {"palette record past the frame", [&](Bytes& b) { b[frame3] = 0xFF; }},
      {"chunk longer than its frame", [&](Bytes& b) { put32(b, frame3 + 4 * b[frame3], 0x100000); }},
      {"chunk length below 4", [&](Bytes& b) { put32(b, frame3 + 4 * b[frame3], 2); }},
      {"type bits without chunks", [&](Bytes& b) { b[types + 3] |= 0x7E; }},
  };
  for (uint32_t count : {1u, 3u, 5u, 7u})
    cases.push_back({"frame count " + std::to_string(count), [=](Bytes& b) { put32(b, 12, count); }});
  for (uint32_t tree = 0; tree < 4; ++tree)
    for (uint32_t size : {0u, 4u, 0x10000u, 0x7FFFFFFFu, 0xFFFFFFFFu})
      cases.push_back({"tree " + std::to_string(tree) + " table size " + std::to_string(size),
                       [=](Bytes& b) { put32(b, 56 + 4 * tree, size); }});
  for (size_t at = 0; at < m.trees.size(); at += std::max<size_t>(1, m.trees.size() / 24))
    cases.push_back({"tree byte " + std::to_string(at) + " flipped", [=](Bytes& b) { b[trees + at] ^= 0x5A; }, false});
  const char* seeds = std::getenv("FLIVO_WRITE_FUZZ_SEEDS");
  int taken = 0, refused = 0;
  for (const auto& c : cases) {
    Bytes b = w.bytes;
    c.damage(b);
    WriteAll(P("bad.fvo"), b);
    WriteText(P("out.fvo"), "old");
    if (seeds) {
      std::string name = "damaged_" + c.what + ".fvo";
      std::replace(name.begin(), name.end(), ' ', '_');
      WriteAll(std::string(seeds) + "/flivomiw_fuzz/" + name, b);
    }
    // The library's verdict: it opens the movie and reads every frame.
    const bool library = fvotest::LibraryReadProblem(P("bad.fvo")).empty();
    RunResult r = Run(FLIVOMIW, {"bad.fvo", "s.wav", "out.fvo", "/O", "/M2"});
    if (library) {
      ++taken;
      ASSERT_EQ(r.code, 0) << c.what << ": " << r.err;
      const std::vector<Bytes> in = LibraryView(P("bad.fvo"), 1), out = LibraryView(P("out.fvo"), 1);
      EXPECT_EQ(out.size(), in.size()) << c.what;
      if (c.sameView) {
        EXPECT_TRUE(in == out) << c.what;
      }
    } else {
      ++refused;
      EXPECT_NE(r.code, 0) << c.what;
      EXPECT_NE(r.err.find("Flivoer file"), std::string::npos) << c.what << ": " << r.err;
      EXPECT_NE(r.err.find(" is damaged."), std::string::npos) << c.what << ": " << r.err;
      EXPECT_EQ(ReadAll(P("out.fvo")), Bytes({'o', 'l', 'd'})) << c.what;
    }
    EXPECT_EQ(Files(), (std::vector<std::string>{"bad.fvo", "out.fvo", "s.wav"})) << c.what;
  }
  EXPECT_GE(taken, 5);
  EXPECT_GE(refused, 10);
  WriteText(P("out.fvo"), "old");
  // Not a Flivoer file at all.
  WriteText(P("bad.fvo"), std::string(200, 'x'));
  RunResult r = Run(FLIVOMIW, {"bad.fvo", "s.wav", "out.fvo", "/O"});
  EXPECT_NE(r.err.find("Input file isn't a Flivoer file."), std::string::npos);
  r = Run(FLIVOMIW, {"none.fvo", "s.wav", "out.fvo", "/O"});
  EXPECT_NE(r.err.find("Error opening the input Flivoer file."), std::string::npos);
  WriteMovieFile("in.fvo", w);
  r = Run(FLIVOMIW, {"in.fvo", "none.wav", "out.fvo", "/O"});
  EXPECT_NE(r.err.find("Error opening the sound file."), std::string::npos);
  EXPECT_EQ(ReadAll(P("out.fvo")), Bytes({'o', 'l', 'd'}));
}

TEST_F(Mixer, EmptySoundSource) {
  WriteMovieFile("in.fvo", MakeMovie(4, false));
  Shell("sox -n -r 8000 -b 8 -c 1 '" + P("empty.wav") + "' trim 0 0 2>&1");
  // A compressed track is as long as the video: here all silence.
  RunResult r = Run(FLIVOMIW, {"in.fvo", "empty.wav", "out.fvo"});
  EXPECT_EQ(r.code, 0) << r.err;
  const Bytes silent = TrackThroughLibrary(P("out.fvo"), 0);
  EXPECT_EQ(silent, Bytes(silent.size(), 0x80));
  // A raw track is as long as its source: nothing to mix is an error.
  WriteAll(P("empty.pcm"), {});
  r = Run(FLIVOMIW, {"in.fvo", "empty.pcm", "raw.fvo", "/Y1"});
  EXPECT_NE(r.code, 0);
  EXPECT_NE(r.err.find("no sound"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(P("raw.fvo")));
}

TEST_F(Mixer, SoundProcessorReadsTheMixedTrackBack) {
  WriteMovieFile("in.fvo", MakeMovie(30, false));
  MakeWav("s.wav", 11025, 16, 2, 1.5);
  ASSERT_EQ(Run(FLIVOMIW, {"in.fvo", "s.wav", "out.fvo", "/M6"}).code, 0);
  RunResult r = Run(WAVTOOLW, {"out.fvo", "back.wav", "/T6"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(Shell("soxi -r '" + P("back.wav") + "'"), "11025\n");
  EXPECT_EQ(Shell("soxi -c '" + P("back.wav") + "'"), "2\n");
  // The sound processor reads the track for the movie's 2000.1 ms; the
  // track runs to the next whole millisecond.
  const Bytes back = SoxRaw(P("back.wav")), track = TrackThroughLibrary(P("out.fvo"), 5);
  ASSERT_EQ(back.size(), 88204u);
  ASSERT_EQ(track.size(), 88244u);
  EXPECT_EQ(back, Bytes(track.begin(), track.begin() + back.size()));
  const Bytes pcm = SoxRaw(P("s.wav"));
  ASSERT_GT(back.size(), 20000u);
  EXPECT_EQ(Bytes(back.begin(), back.begin() + 20000), Bytes(pcm.begin(), pcm.begin() + 20000));
  // The movie's own file as the output is refused.
  r = Run(WAVTOOLW, {"out.fvo", "out.fvo", "/T6", "/O"});
  EXPECT_NE(r.code, 0);
}

TEST(MixerRate, Periods) {
  EXPECT_EQ(MixerFrameRate(0), 0u);
  EXPECT_EQ(MixerFrameRate(15), 6666u);
  EXPECT_EQ(MixerFrameRate(-40), 4000u);
  EXPECT_EQ(MixerFrameRate(-1500), 150000u);
  EXPECT_EQ(MixerFrameRate(-1501), 1501u);
  EXPECT_EQ(MixerFrameRate(100000), 5u);   // 1 becomes 5
  EXPECT_EQ(MixerFrameRate(30000), 5u);    // 3 becomes 5
  EXPECT_EQ(MixerFrameRate(-2147483647 - 1), 2147483648u);
}

}  // namespace
}  // namespace convtest
