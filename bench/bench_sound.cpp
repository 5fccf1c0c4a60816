// Sound benchmarks: unpacking compressed chunks in each format (megabytes
// of PCM per second), and the playback loop of a 320x240 movie with a
// 22050 Hz 16-bit stereo track on fake devices paced by the test clock
// (frames per second with the sound decoded and fed).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "alloc.h"
#include "audio/audio.h"
#include "clock/clock.h"
#include "flivo.h"
#include "soundchunk.h"
#include "support/fvo_writer.h"
#include "support/sound_pack.h"

using namespace fvotest;

namespace {

// Times the sound decoder alone and inside full playback, both on data packed on the spot from a
// synthetic wave. The decoding benchmark unpacks one chunk over and over into the same buffer; the
// playback one writes a movie to a temporary file and plays it from opening to closing in each
// iteration. The fake devices and the test clock are switched on before the playback loop and must
// be switched off after it, also when the loop breaks off early.
std::vector<uint8_t> Wave(size_t bytes) {
  std::vector<uint8_t> p(bytes);
  for (size_t i = 0; i < bytes; ++i) p[i] = uint8_t(128 + 60 * ((i * 7) % 29) / 29);
  return p;
}

void BM_DecodeSoundChunk(benchmark::State& state) {
  // Bit 1 of the argument picks 16-bit samples and bit 0 stereo, so the arguments 0 to 3 cover the
  // four formats.
  const bool wide = state.range(0) & 2, stereo = state.range(0) & 1;
  const uint32_t bytes = 8820 & ~3u;  // one frame of sound at 22 kHz 16-bit stereo
  auto pcm = Wave(bytes);
  auto chunk = PackSoundChunk(pcm.data(), bytes, wide, stereo);
  uint8_t* work = static_cast<uint8_t*>(AlignedAllocQuiet(flivo::kSoundWorkSize));
  std::vector<uint8_t> ring(65536);
  for (auto _ : state) {
    flivo::DecodeSoundChunk(chunk.data() + 4, chunk.size() - 4, bytes, work, ring.data(), ring.data() + ring.size(),
                            ring.data());
    benchmark::DoNotOptimize(ring.data());
  }
  AlignedFree(work);
  state.SetBytesProcessed(int64_t(state.iterations()) * bytes);
  state.SetLabel(std::string(wide ? "16-bit " : "8-bit ") + (stereo ? "stereo" : "mono"));
}
BENCHMARK(BM_DecodeSoundChunk)->Arg(0)->Arg(1)->Arg(2)->Arg(3);

void BM_PlaybackWithSound(benchmark::State& state) {
  // B is one second of sound, 22050 * 4 bytes, and perFrame a fifteenth of that: 88200 / 15 =
  // 5880.
  const uint32_t frames = 60, w = 320, h = 240, B = 88200, perFrame = 5880;  // 15 fps
  Rng rng(5);
  SimpleMovie sm;
  sm.width = w;
  sm.height = h;
  sm.frameRateCode = -6667;
  sm.pictures.push_back(MixedPicture(w, h, rng));
  for (uint32_t i = 1; i < frames; ++i) sm.pictures.push_back(ChangedPicture(sm.pictures.back(), rng, 20));
  MoviePlan plan = BuildPlan(sm);
  plan.trackFormat[0] = 0xF0000000u | 22050;
  plan.trackChunkMax[0] = B + perFrame;
  auto pcm = Wave(B + frames * perFrame);
  size_t pos = 0;
  for (uint32_t i = 0; i < frames; ++i) {
    // The first frame brings a second of sound ahead of its own share, 94080 bytes, which is the
    // size set in trackChunkMax. With 59 shares of 5880 after it, the 441000 bytes of pcm are used
    // up exactly.
    uint32_t n = i == 0 ? B + perFrame : perFrame;
    plan.frames[i].chunks.push_back(TrackChunk{0, PackSoundChunk(pcm.data() + pos, n, true, true)});
    pos += n;
  }
  WrittenMovie wm = WriteMovie(plan);
  const std::string path = "/tmp/flivo_bench_sound.fvo";
  FILE* f = std::fopen(path.c_str(), "wb");
  std::fwrite(wm.bytes.data(), 1, wm.bytes.size(), f);
  std::fclose(f);
  PlatformTestClockEnable(true, 1000);
  AudioUseFakeDevices(true);
  std::vector<uint8_t> buf(w * h);
  for (auto _ : state) {
    FlivoMovie* m = FlivoOpen(path.c_str(), FlivoOpenTrack0 | FlivoOpenPreload, -1);
    if (!m || !(m->OpenFlags & FlivoOpenTrack0)) {
      state.SkipWithError("the sound track did not open");
      break;
    }
    FlivoToBuffer(m, 0, 0, w, h, buf.data(), 0);
    for (uint32_t i = 0; i < frames; ++i) {
      FlivoDoFrame(m);
      // Rectangles are fetched until none is left, and only then does the movie move on; the wait
      // that follows steps the test clock by hand instead of letting real time pass.
      while (FlivoToBufferRect(m, FlivoBlitMerged)) {
      }
      FlivoNextFrame(m);
      while (FlivoWait(m)) PlatformTestClockAdvance(1);
    }
    FlivoClose(m);
    FakeAudioClearPlayed();
  }
  AudioUseFakeDevices(false);
  PlatformTestClockEnable(false);
  std::remove(path.c_str());
  state.counters["frames_per_s"] = benchmark::Counter(double(frames) * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlaybackWithSound)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
