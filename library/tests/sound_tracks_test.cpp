// Sound tracks on fake devices driven by the test clock: what reaches the
// device, the pictures paced by the sound, late frames, silence after the
// device ran dry, pause and resume, volume and pan, and reading chunks flat.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "audio/audio.h"
#include "clock/clock.h"
#include "sound.h"
#include "timer/timer.h"
#include "support/movie_util.h"
#include "support/sound_pack.h"

using namespace fvotest;

namespace {

using Pcm = std::vector<uint8_t>;

// 16-bit stereo samples whose bytes are never 0, so silence stands out.
Pcm MakePcm(size_t frames, uint32_t seed) {
  Pcm p;
  for (size_t k = 0; k < frames * 2; ++k) {
    uint32_t v = uint32_t(k * 2654435761u + seed);
    p.push_back(uint8_t(1 + v % 255));
    p.push_back(uint8_t(1 + (v >> 8) % 255));
  }
  return p;
}

struct SoundMovie {
  SampleMovie sample;
  Pcm pcm;           // the whole track
  uint32_t bytesPerFrame;
};

// A movie of `frames` frames of 100 ms with a 22050 Hz 16-bit stereo track
// laid out with one second of lead: chunk 0 holds a second and a frame.
SoundMovie MakeSoundMovie(uint32_t frames, bool compressed, uint32_t formatBits = 0x70000000u) {
  SoundMovie sm;
  sm.sample = MakeSample(32, 16, frames, false, 3);
  MoviePlan& plan = sm.sample.plan;
  plan.frameRateCode = 100;
  const uint32_t B = 22050 * 4;
  sm.bytesPerFrame = B / 10;
  sm.pcm = MakePcm((B + frames * sm.bytesPerFrame) / 4, 17);
  plan.trackFormat[0] = (compressed ? 0x80000000u : 0) | formatBits | 22050;
  plan.trackChunkMax[0] = B + sm.bytesPerFrame;
  size_t pos = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    const uint32_t n = i == 0 ? B + sm.bytesPerFrame : sm.bytesPerFrame;
    const uint8_t* p = sm.pcm.data() + pos;
    Bytes payload = compressed ? PackSoundChunk(p, n, true, true) : Bytes(p, p + n);
    plan.frames[i].chunks.push_back(TrackChunk{0, payload});
    pos += n;
  }
  sm.sample.written = WriteMovie(plan);
  return sm;
}

class SoundTracks : public testing::Test {
 protected:
  void SetUp() override {
    PlatformTestClockEnable(true, 1000);
    AudioUseFakeDevices(true);
    FakeAudioClearPlayed();
    flivo::SoundSystemResetForTests();
    FlivoSoundUseWin();
  }
  void TearDown() override {
    AudioUseFakeDevices(false);
    PlatformTestClockEnable(false);
    flivo::SoundSystemResetForTests();
  }
  // Plays every frame as the player does, the test clock standing in for
  // the time spent waiting.
  static void Play(FlivoMovie* m, uint32_t frames, std::vector<uint32_t>* late = nullptr) {
    for (uint32_t i = 0; i < frames; ++i) {
      uint32_t l = FlivoDoFrame(m);
      if (late) late->push_back(l);
      while (FlivoToBufferRect(m, FlivoBlitMerged)) {
      }
      if (i + 1 < frames) FlivoNextFrame(m);
      while (FlivoWait(m)) PlatformTestClockAdvance(1);
    }
  }
  static void Drain(uint32_t ms) {
    for (uint32_t t = 0; t < ms; ++t) {
      PlatformTestClockAdvance(1);
      FlivoSoundCheck();
    }
  }
};

TEST_F(SoundTracks, TheDevicePlaysExactlyTheTrackAfterItsProbe) {
  for (bool compressed : {false, true}) {
    FakeAudioClearPlayed();
    SoundMovie sm = MakeSoundMovie(12, compressed);
    MoviePtr m = OpenBytes(sm.sample.written.bytes, FlivoOpenTrack0);
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->OpenFlags & FlivoOpenTrack0);
    Target t = Target::For(32, 16);
    t.Attach(m.get());
    std::vector<uint32_t> late;
    Play(m.get(), 12, &late);
    Drain(3000);
    auto played = FakeAudioPlayed();
    ASSERT_EQ(played.size(), 4 + sm.pcm.size()) << compressed;
    EXPECT_EQ(played.substr(0, 4), std::basic_string<uint8_t>(4, 0));
    EXPECT_TRUE(std::equal(sm.pcm.begin(), sm.pcm.end(), played.begin() + 4)) << compressed;
    FlivoSummaryData d;
    FlivoSummary(m.get(), &d);
    EXPECT_EQ(d.SoundSkips, 0u);
    EXPECT_EQ(d.FramesSkipped, 0u);
    for (uint32_t l : late) EXPECT_EQ(l, 0u);
  }
}

// After the last frame the devices still hold the sound's lead: the wait
// lets it be played to its last byte, ends when the caller's turn says so,
// and gives up on a device that stops playing (on the test clock, so the
// time limit costs no real time).
TEST_F(SoundTracks, WaitingForTheQueuedSoundToPlayOut) {
  const struct {
    const char* name;
    bool deviceStops;
    bool turnStops;
    bool result;
  } cases[] = {{"played out", false, false, true}, {"device stops", true, false, false}, {"turn stops", false, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AudioUseFakeDevices(true);
    FakeAudioClearPlayed();
    SoundMovie sm = MakeSoundMovie(6, false);
    MoviePtr m = OpenBytes(sm.sample.written.bytes, FlivoOpenTrack0);
    ASSERT_TRUE(m);
    Play(m.get(), 6);
    ASSERT_GT(flivo::SoundStillQueued(m.get()), 0u);
    if (c.deviceStops) AudioUseFakeDevices(true, FakeAudioConfig{false, true, 100});
    uint32_t turns = 0;
    const uint32_t start = PlatformTimeMs();
    const bool result = flivo::WaitSoundPlayedOut(m.get(), [&] {
      ++turns;
      PlatformTestClockAdvance(1);
      return !c.turnStops;
    });
    EXPECT_EQ(result, c.result);
    const size_t played = FakeAudioPlayed().size();
    if (c.result) {
      EXPECT_EQ(flivo::SoundStillQueued(m.get()), 0u);
      ASSERT_EQ(played, 4 + sm.pcm.size());
      EXPECT_TRUE(std::equal(sm.pcm.begin(), sm.pcm.end(), FakeAudioPlayed().begin() + 4));
    } else {
      EXPECT_LT(played, 4 + sm.pcm.size());
    }
    if (c.turnStops) {
      EXPECT_EQ(turns, 1u);
    }
    if (c.deviceStops) {
      EXPECT_GT(PlatformTimeMs() - start, flivo::kSoundStallMs);
      EXPECT_LE(PlatformTimeMs() - start, flivo::kSoundStallMs + 2);
    }
  }
  // A movie without sound has nothing to wait for.
  SampleMovie silent = MakeSample(32, 16, 2, false, 4);
  MoviePtr m = OpenBytes(silent.written.bytes, FlivoOpenTrack0);
  ASSERT_TRUE(m);
  EXPECT_TRUE(flivo::WaitSoundPlayedOut(m.get(), [] { return false; }));
}

TEST_F(SoundTracks, PicturesWaitForTheirSound) {
  SoundMovie sm = MakeSoundMovie(6, false);
  MoviePtr m = OpenBytes(sm.sample.written.bytes, FlivoOpenTrack0);
  ASSERT_TRUE(m);
  const uint32_t start = PlatformTimeMs();
  Play(m.get(), 6);
  // Six frames of 100 ms paced by the sound: about 600 ms (the device starts
  // with the first block written).
  const uint32_t elapsed = PlatformTimeMs() - start;
  EXPECT_GE(elapsed, 590u);
  EXPECT_LE(elapsed, 640u);
}

TEST_F(SoundTracks, FramesFallingBehindTheSoundAreLateAndNotDecoded) {
  for (bool noSkip : {false, true}) {
    SoundMovie sm = MakeSoundMovie(8, false);
    MoviePtr m = OpenBytes(sm.sample.written.bytes, FlivoOpenTrack0 | (noSkip ? FlivoOpenNoSkip : 0));
    ASSERT_TRUE(m);
    Target t = Target::For(32, 16);
    t.Attach(m.get());
    Play(m.get(), 3);
    FlivoNextFrame(m.get());
    // The pictures stop for 800 ms while the sound goes on playing its lead.
    Drain(800);
    EXPECT_EQ(FlivoDoFrame(m.get()), 1u) << noSkip;
    EXPECT_EQ(FlivoWait(m.get()), 0u) << noSkip;
    FlivoSummaryData d;
    FlivoSummary(m.get(), &d);
    EXPECT_EQ(d.FramesSkipped, noSkip ? 0u : 1u);
    EXPECT_EQ(d.SoundSkips, 0u);
  }
}

TEST_F(SoundTracks, AfterTheDeviceRanDrySilenceComesFirst) {
  SoundMovie sm = MakeSoundMovie(20, false);
  MoviePtr m = OpenBytes(sm.sample.written.bytes, FlivoOpenTrack0);
  ASSERT_TRUE(m);
  Play(m.get(), 3);
  FlivoNextFrame(m.get());
  // Nothing calls the library for three seconds: the device plays out its
  // blocks and runs dry while the ring still holds sound.
  PlatformTestClockAdvance(3000);
  FlivoSoundCheck();
  EXPECT_EQ(FlivoDoFrame(m.get()), 0u);
  FlivoSummaryData d;
  FlivoSummary(m.get(), &d);
  EXPECT_EQ(d.SoundSkips, 1u);
  for (uint32_t i = 4; i < 20; ++i) {
    FlivoNextFrame(m.get());
    FlivoDoFrame(m.get());
    while (FlivoWait(m.get())) PlatformTestClockAdvance(1);
  }
  Drain(3000);
  FlivoSummary(m.get(), &d);
  EXPECT_EQ(d.SoundSkips, 1u);  // a full-size chunk never gets silence, later chunks were fed in time
  // What was played: the probe, then the track with one run of silence
  // where the device ran dry.
  auto played = FakeAudioPlayed().substr(4);
  ASSERT_GT(played.size(), sm.pcm.size());
  const size_t silence = played.size() - sm.pcm.size();
  size_t i = 0;
  while (i < sm.pcm.size() && played[i] == sm.pcm[i]) ++i;
  for (size_t k = 0; k < silence; ++k) ASSERT_EQ(played[i + k], 0) << "silence at " << i + k;
  EXPECT_TRUE(std::equal(sm.pcm.begin() + i, sm.pcm.end(), played.begin() + i + silence));
  EXPECT_EQ(silence % 4, 0u);
}

TEST_F(SoundTracks, DevicesThatFailLeaveTheMovieSilentButPlayable) {
  SoundMovie sm = MakeSoundMovie(4, false);
  for (FakeAudioConfig cfg : {FakeAudioConfig{true, false, 100}, FakeAudioConfig{false, true, 100}}) {
    AudioUseFakeDevices(true, cfg);
    const uint32_t before = PlatformTimeMs();
    MoviePtr m = OpenBytes(sm.sample.written.bytes, FlivoOpenTrack0);
    ASSERT_TRUE(m);
    EXPECT_FALSE(m->OpenFlags & FlivoOpenTrack0);
    if (cfg.neverConsumes) {
      EXPECT_GE(PlatformTimeMs() - before, 1000u);  // the probe's time limit
    }
    EXPECT_EQ(FlivoWait(m.get()), 1u);  // clock timing
  }
}

TEST_F(SoundTracks, TrackPresenceAndFlatReads) {
  // A bare-rate track (bit 30 clear) is not playable, but its chunks read.
  SoundMovie bare = MakeSoundMovie(3, false, 0x30000000u & ~0x40000000u);
  MoviePtr m = OpenBytes(bare.sample.written.bytes, FlivoOpenTrack0);
  ASSERT_TRUE(m);
  EXPECT_FALSE(m->OpenFlags & FlivoOpenTrack0);
  EXPECT_EQ(FlivoSoundInTrack(m.get(), FlivoOpenAllTracks), 0u);
  std::vector<uint8_t> buf(bare.sample.plan.trackChunkMax[0] + 3);
  EXPECT_EQ(FlivoGetTrackData(m.get(), buf.data(), FlivoOpenTrack0), 88200u + 8820u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 97020, bare.pcm.begin()));
  EXPECT_EQ(FlivoGetTrackData(m.get(), buf.data(), FlivoOpenTrack0 << 1), 0u);  // no such chunk

  SoundMovie packed = MakeSoundMovie(3, true);
  MoviePtr p = OpenBytes(packed.sample.written.bytes);
  ASSERT_TRUE(p);
  EXPECT_EQ(FlivoSoundInTrack(p.get(), FlivoOpenTrack0), 1u);
  FlivoNextFrame(p.get());
  EXPECT_EQ(FlivoGetTrackData(p.get(), buf.data(), FlivoOpenAllTracks), 8820u);
  EXPECT_TRUE(std::equal(buf.begin(), buf.begin() + 8820, packed.pcm.begin() + 97020));
}

TEST_F(SoundTracks, PauseDropsQueuedSoundAndResumeAtFrameZeroAddsNoSilence) {
  SoundMovie sm = MakeSoundMovie(6, false);
  MoviePtr m = OpenBytes(sm.sample.written.bytes, FlivoOpenTrack0);
  ASSERT_TRUE(m);
  FlivoDoFrame(m.get());
  Drain(100);
  EXPECT_EQ(FlivoSoundOnOff(m.get(), 0), 1u);
  EXPECT_EQ(FlivoWait(m.get()), 0u);  // paused: nothing waits
  const size_t atPause = FakeAudioPlayed().size();
  Drain(2000);
  EXPECT_EQ(FakeAudioPlayed().size(), atPause);  // nothing plays while paused
  EXPECT_EQ(FlivoSoundOnOff(m.get(), 1), 1u);
  Drain(2000);
  // The resumed device played its probe again and nothing else: the queued
  // sound was dropped and frame 0 gets no silence.
  EXPECT_EQ(FakeAudioPlayed().size(), atPause + 4);
}

TEST_F(SoundTracks, AResumeWhoseDeviceDoesNotOpenFallsBackToTheClock) {
  SoundMovie sm = MakeSoundMovie(6, false);
  MoviePtr m = OpenBytes(sm.sample.written.bytes, FlivoOpenTrack0);
  ASSERT_TRUE(m);
  FlivoDoFrame(m.get());
  FlivoNextFrame(m.get());
  ASSERT_EQ(FlivoSoundOnOff(m.get(), 0), 1u);
  AudioUseFakeDevices(true, FakeAudioConfig{true, false, 100});
  EXPECT_EQ(FlivoSoundOnOff(m.get(), 1), 0u);
  // Paced by the clock now (100 ms frames), not waiting forever for sound.
  EXPECT_EQ(FlivoWait(m.get()), 1u);
  PlatformTestClockAdvance(100);
  EXPECT_EQ(FlivoWait(m.get()), 0u);
}

TEST_F(SoundTracks, BlocksAreAQuarterSecondRoundedUpTo4K) {
  struct {
    uint32_t rate;
    bool wide, stereo;
    uint32_t block;
  } cases[] = {{22050, true, true, 24576}, {11025, false, false, 4096}, {44100, true, true, 45056}};
  flivo::SoundSystem sys = flivo::BlockLayerSystem(flivo::WaveOutDevices());
  for (auto c : cases) {
    flivo::SoundTrack t;
    t.rate = c.rate;
    t.wide = c.wide;
    t.stereo = c.stereo;
    t.bytesPerSecond = c.rate * (c.wide ? 2 : 1) * (c.stereo ? 2 : 1);
    std::vector<uint8_t> ring(8192);
    t.start = t.rd = t.wr = ring.data();
    t.end = ring.data() + ring.size();
    t.ringSize = uint32_t(ring.size());
    ASSERT_TRUE(sys.openTrack(0, &t));
    EXPECT_EQ(t.blockSize, c.block) << c.rate;
    sys.closeTrack(&t);
  }
}

TEST_F(SoundTracks, FlatReadsRefuseChunksLargerThanTheTrackMaximum) {
  SoundMovie sm = MakeSoundMovie(2, false);
  sm.sample.plan.trackChunkMax[0] = 1000;  // the header understates the chunks
  WrittenMovie w = WriteMovie(sm.sample.plan);
  MoviePtr m = OpenBytes(w.bytes);
  ASSERT_TRUE(m);
  std::vector<uint8_t> buf(1003);
  EXPECT_EQ(FlivoGetTrackData(m.get(), buf.data(), FlivoOpenTrack0), 0u);
}

TEST_F(SoundTracks, VolumeAndPanReachTheDevice) {
  SoundMovie sm = MakeSoundMovie(2, false);
  MoviePtr m = OpenBytes(sm.sample.written.bytes, FlivoOpenTrack0);
  ASSERT_TRUE(m);
  struct {
    uint32_t volume, pan, word;
  } cases[] = {{0xFFFF, 0x8000, 0xFFFFFFFF}, {0xFFFF, 0, 0x0000FFFF}, {0xFFFF, 0x10000, 0xFFFF0000},
               {0x20000, 0x8000, 0xFFFFFFFF}, {0x8000, 0x4000, 0x40008000}};
  for (auto c : cases) {
    FlivoVolumePan(m.get(), FlivoOpenTrack0, c.volume, c.pan);
    EXPECT_EQ(FakeAudioLastLevels().waveOutVolume, c.word) << std::hex << c.volume << " " << c.pan;
  }
}

}  // namespace

namespace {

template <typename T>
std::vector<uint8_t> NonZero(const T& bytes) {
  std::vector<uint8_t> out;
  for (uint8_t b : bytes)
    if (b) out.push_back(b);
  return out;
}

// Plays a movie in real time, then lets the sound play out: until played()
// holds (the whole track reached the device) and drainMs have passed, so
// that anything played after the track would show too. A loaded machine
// runs the device late; the minute is only a guard against a hang.
void PlayRealTime(FlivoMovie* m, uint32_t frames, uint32_t drainMs, const std::function<bool()>& played) {
  for (uint32_t i = 0; i < frames; ++i) {
    FlivoDoFrame(m);
    if (i + 1 < frames) FlivoNextFrame(m);
    while (FlivoWait(m)) PlatformSleepMs(1);
  }
  const uint32_t start = PlatformTimeMs();
  for (uint32_t waited = 0; waited < 60000; waited = PlatformTimeMs() - start) {
    if (waited >= drainMs && played()) return;
    FlivoSoundCheck();
    PlatformSleepMs(5);
  }
}

std::vector<uint8_t> ReadAll(const std::string& file) {
  std::vector<uint8_t> bytes;
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) return bytes;
  uint8_t buf[65536];
  for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.insert(bytes.end(), buf, buf + n);
  std::fclose(f);
  return bytes;
}

// The looping-buffer back end with its real timer thread (run under
// ThreadSanitizer by the test script): the track reaches the buffer in order.
TEST(LoopStreamBackEnd, PlaysTheTrackThroughTheTimerThread) {
  AudioUseFakeDevices(true);
  FakeAudioClearPlayed();
  flivo::SoundSystemResetForTests();
  ASSERT_EQ(FlivoSoundUseDirectSound(nullptr), 1u);
  EXPECT_EQ(FlivoSoundUseWin(), 0u);  // the chosen back end stays
  {
    SoundMovie sm = MakeSoundMovie(5, true);
    MoviePtr m = OpenBytes(sm.sample.written.bytes, FlivoOpenTrack0 | FlivoOpenVolumeControl | FlivoOpenPanControl);
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->OpenFlags & FlivoOpenTrack0);
    FlivoVolumePan(m.get(), FlivoOpenTrack0, 0x4000, 0x8000);
    EXPECT_EQ(FakeAudioLastLevels().loopVolume, -5000);
    EXPECT_EQ(FakeAudioLastLevels().loopPan, 0);
    const size_t sound = NonZero(sm.pcm).size();
    PlayRealTime(m.get(), 5, 1800, [&] { return NonZero(FakeAudioPlayed()).size() >= sound; });
    EXPECT_EQ(NonZero(FakeAudioPlayed()), NonZero(sm.pcm));
  }
  AudioUseFakeDevices(false);
  flivo::SoundSystemResetForTests();
}

// The looping-buffer stream on the test clock, its timer settled after every
// millisecond. A tick that comes more than a buffer's length late (a stalled
// machine) while a block plays still finds the cursor where it is: the block
// the cursor passed meanwhile is done at that tick, and the next one once it
// has been played, not a lap later; during the stall the buffer plays
// silence, never the lap before again.
TEST(LoopStreamBackEnd, BlocksAreDoneWhenPlayedAfterATickLateByALap) {
  PlatformTestClockEnable(true, 1000);
  AudioUseFakeDevices(true);
  FakeAudioClearPlayed();
  const flivo::BlockDevice* dev = flivo::LoopStreamDevices();
  void* stream = dev->open(PcmFormat{2, 22050, 16}, 0);  // a 250 ms buffer
  ASSERT_NE(stream, nullptr);
  const auto step = [] {
    PlatformTestClockAdvance(1);
    TimerTestSettle();
  };
  const auto done = [](const WaveBlock& b) { return (b.dwFlags.load() & kBlockDone) != 0; };
  std::vector<uint8_t> silence(4, 0);
  WaveBlock probe;
  probe.lpData = silence.data();
  probe.dwBufferLength = 4;
  dev->write(stream, &probe);
  for (int ms = 0; ms < 1000 && !done(probe); ++ms) step();
  ASSERT_TRUE(done(probe));
  const Pcm pcm = MakePcm(2 * 6144, 5);  // two blocks of 24576 bytes, 278.6 ms each
  WaveBlock blocks[2];
  for (int i = 0; i < 2; ++i) {
    blocks[i].lpData = const_cast<uint8_t*>(pcm.data()) + i * 24576;
    blocks[i].dwBufferLength = 24576;
    dev->write(stream, &blocks[i]);
  }
  for (int ms = 0; ms < 100; ++ms) step();
  PlatformTestClockAdvance(300);
  TimerTestSettle();
  EXPECT_TRUE(done(blocks[0])) << "the cursor passed its end during the stall";
  uint32_t ms = 0;
  while (!done(blocks[1]) && ms < 60000) step(), ++ms;
  EXPECT_LE(ms, 279u + 31) << "done a lap late";
  for (int i = 0; i < 300; ++i) step();
  EXPECT_EQ(NonZero(FakeAudioPlayed()), NonZero(pcm)) << "old sound played again";
  dev->close(stream);
  AudioUseFakeDevices(false);
  PlatformTestClockEnable(false);
}

// End to end through SDL's disk audio driver: the captured stream holds the
// track's sound in order, contiguous unless a silence was counted.
class DiskAudio : public testing::TestWithParam<bool> {};

TEST_P(DiskAudio, CapturedStreamHoldsTheTrack) {
  const bool loop = GetParam();
  // A name of this process's own: another run of the suite may capture at the same time.
  const std::string file =
      testing::TempDir() + (loop ? "disk_loop_" : "disk_wave_") + std::to_string(getpid()) + ".raw";
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
  AudioUseFakeDevices(false);
  flivo::SoundSystemResetForTests();
  if (loop)
    ASSERT_EQ(FlivoSoundUseDirectSound(nullptr), 1u);
  else
    ASSERT_EQ(FlivoSoundUseWin(), 1u);
  SoundMovie sm = MakeSoundMovie(5, true);
  FlivoSummaryData d{};
  {
    MoviePtr m = OpenBytes(sm.sample.written.bytes, FlivoOpenTrack0);
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->OpenFlags & FlivoOpenTrack0) << "the disk driver did not open";
    // SDL's disk driver writes what reached the device as it plays.
    const size_t sound = NonZero(sm.pcm).size();
    PlayRealTime(m.get(), 5, 1800, [&] { return NonZero(ReadAll(file)).size() >= sound; });
    FlivoSummary(m.get(), &d);
  }
  flivo::SoundSystemResetForTests();
  const std::vector<uint8_t> captured = ReadAll(file);
  std::remove(file.c_str());
  const std::vector<uint8_t> got = NonZero(captured), want = NonZero(sm.pcm);
  const auto differ = std::mismatch(got.begin(), got.end(), want.begin(), want.end());
  EXPECT_TRUE(got == want) << "captured " << got.size() << " sound bytes of " << want.size() << ", the first differing at "
                           << (differ.first - got.begin()) << "; skips " << d.SoundSkips << ", late "
                           << d.FramesSkipped;
  if (d.SoundSkips == 0) {
    auto first = std::find_if(captured.begin(), captured.end(), [](uint8_t b) { return b != 0; });
    ASSERT_GE(size_t(captured.end() - first), sm.pcm.size());
    EXPECT_TRUE(std::equal(sm.pcm.begin(), sm.pcm.end(), first)) << "the track is not contiguous";
  }
}

INSTANTIATE_TEST_SUITE_P(BackEnds, DiskAudio, testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "LoopBuffer" : "BlockQueue"); });

}  // namespace
