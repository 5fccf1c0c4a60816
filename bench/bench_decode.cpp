// Frame decoding speed: 320x240 and 640x480 frames made only of full,
// two-colour, solid or skip blocks, and realistic mixed frames (a key frame
// and a moving frame), decoded from a preloaded movie through FlivoDoFrame
// (which runs the frame decoder on the current frame). Reports megapixels
// per second and the time relative to a memcpy of the same frame.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <map>

#include "support/movie_util.h"

using namespace fvotest;

namespace {

enum Kind { kFullKind, kTwoColourKind, kSolidKind, kSkipKind, kMixedKey, kMixedMoving };

// The picture pair for a kind: the frame benchmarked is `second` (coded
// against `first`), or `first` itself as a key frame when second is empty.
std::pair<Image, Image> Pictures(Kind kind, uint32_t w, uint32_t h) {
  Rng rng(1234 + kind);
  Image a(w, h);
  switch (kind) {
    case kFullKind:
      for (auto& p : a.px) p = uint8_t(rng.Next());
      return {a, {}};
    case kTwoColourKind:
      for (uint32_t by = 0; by < h / 4; ++by)
        for (uint32_t bx = 0; bx < w / 4; ++bx) {
          uint8_t lo = uint8_t(rng.Next()), hi = uint8_t(lo + 1 + rng.Below(255));
          uint16_t mask = uint16_t(rng.Next() | 1) & 0x7FFF;  // both colours present
          for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) a.at(bx * 4 + x, by * 4 + y) = (mask >> (4 * y + x)) & 1 ? hi : lo;
        }
      return {a, {}};
    case kSolidKind: {
      // Solid runs of 1 to 16 blocks.
      uint32_t left = 0;
      uint8_t colour = 0;
      for (uint32_t by = 0; by < h / 4; ++by)
        for (uint32_t bx = 0; bx < w / 4; ++bx) {
          if (!left) left = 1 + rng.Below(16), colour = uint8_t(colour + 1 + rng.Below(200));
          --left;
          for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) a.at(bx * 4 + x, by * 4 + y) = colour;
        }
      return {a, {}};
    }
    case kSkipKind:
      a = MixedPicture(w, h, rng);
      return {a, a};
    case kMixedKey:
      return {MixedPicture(w, h, rng), {}};
    case kMixedMoving:
      a = MixedPicture(w, h, rng);
      return {a, ChangedPicture(a, rng, 30)};
  }
  return {};
}

// Nanoseconds for one memcpy of n bytes (measured once per size).
double MemcpyNs(size_t n) {
  static std::map<size_t, double> cache;
  auto it = cache.find(n);
  if (it != cache.end()) return it->second;
  std::vector<uint8_t> src(n, 1), dst(n);
  const int reps = int(std::max<size_t>(200, (64u << 20) / n));
  double best = 1e18;
  for (int round = 0; round < 5; ++round) {
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) {
      std::memcpy(dst.data(), src.data(), n);
      benchmark::DoNotOptimize(dst.data());
      benchmark::ClobberMemory();
    }
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() / reps;
    best = std::min(best, ns);
  }
  return cache[n] = best;
}

void BM_Decode(benchmark::State& state, Kind kind) {
  const uint32_t w = uint32_t(state.range(0)), h = uint32_t(state.range(1));
  auto [first, second] = Pictures(kind, w, h);
  SimpleMovie sm;
  sm.width = w, sm.height = h;
  sm.pictures = {first};
  if (!second.px.empty()) sm.pictures.push_back(second);
  WrittenMovie movie = WriteMovie(BuildPlan(sm));
  TempFile file(movie.bytes);
  MoviePtr m(FlivoOpen(file.path(), FlivoOpenPreload, -1));
  if (!m) {
    state.SkipWithError("the movie does not open");
    return;
  }
  std::vector<uint8_t> target(size_t(w) * h, 0);
  FlivoToBuffer(m.get(), 0, 0, int32_t(w), h, target.data(), 0);
  FlivoDoFrame(m.get());  // frame 0 into the target
  if (!second.px.empty()) FlivoGoto(m.get(), 2);
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    FlivoDoFrame(m.get());
    benchmark::ClobberMemory();
  }
  const double frameNs =
      std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
      double(std::max<benchmark::IterationCount>(state.iterations(), 1));
  const double pixels = double(w) * h;
  state.counters["Mpix/s"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["frame_bytes"] = double(movie.frameSizes.back());
  // Decode time per frame over the time of a memcpy of the frame.
  state.counters["x_memcpy"] = frameNs / MemcpyNs(size_t(pixels));
}

void Sizes(benchmark::internal::Benchmark* b) { b->Args({320, 240})->Args({640, 480}); }

}  // namespace

BENCHMARK_CAPTURE(BM_Decode, full, kFullKind)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Decode, two_colour, kTwoColourKind)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Decode, solid, kSolidKind)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Decode, skip, kSkipKind)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Decode, mixed_key, kMixedKey)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Decode, mixed_moving, kMixedMoving)->Apply(Sizes);

BENCHMARK_MAIN();
