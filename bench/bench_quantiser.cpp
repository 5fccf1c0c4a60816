// Colour quantiser on photographs: time per megapixel of the histogram and
// QuantizeColors, and the mean squared error of the 256-colour result next to
// ImageMagick's "convert +dither -colors 256" and "pngquant --nofs 256" on the
// same pictures (each pixel mapped to its nearest palette entry).
//
// Photographs: every PNG or JPEG in $FLIVO_PHOTOS, else astronaut, chelsea,
// coffee and rocket from scikit-image's data folder (package python3-skimage,
// or `apt-get download python3-skimage && dpkg -x python3-skimage_*.deb DIR`
// and FLIVO_PHOTOS=DIR/usr/lib/python3/dist-packages/skimage/data), else
// ImageMagick's built-in rose: picture.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "quantiser.h"

namespace {

namespace fs = std::filesystem;

// Runs the quantiser over a set of photographs and scores its palette against two outside
// programs. Photos() loads the pictures once through ImageMagick, PhotoArguments registers a run
// for each, and BM_QuantizeColors times OurPalette, leaving the error figures until the timed loop
// is over. Pictures travel as packed 8-bit RGB, three bytes to a pixel, so results of different
// programs can be compared byte by byte. A picture or program that fails shows up as empty or
// short data, not as an error.
struct Photo {
  std::string name;
  uint32_t width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Rgb passes raw pixels through here, so the output may hold zero bytes and is appended by count,
// not as a C string. A failed popen gives the same empty string as a command that prints nothing.
std::string Capture(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[65536];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

std::vector<uint8_t> Rgb(const std::string& command) {
  std::string s = Capture(command);
  return std::vector<uint8_t>(s.begin(), s.end());
}

// One command gives the size and a second the pixels. When either fails, or the bytes are not
// width * height * 3, rgb stays empty and Photos drops the picture. The [0] takes the first image
// of a file that holds several.
Photo Load(const std::string& source) {
  Photo p;
  p.name = fs::path(source).filename().string();
  if (std::sscanf(Capture("identify -format '%w %h' '" + source + "[0]' 2>/dev/null").c_str(), "%u %u", &p.width,
                  &p.height) != 2)
    return p;
  p.rgb = Rgb("convert '" + source + "[0]' -alpha off -depth 8 rgb:- 2>/dev/null");
  if (p.rgb.size() != size_t(p.width) * p.height * 3) p.rgb.clear();
  return p;
}

// The first call comes from PhotoArguments while the benchmarks are registered, before main runs;
// a static inside the function is sure to be built by then.
std::vector<Photo>& Photos() {
  static std::vector<Photo> photos = [] {
    std::vector<std::string> sources;
    const char* dir = std::getenv("FLIVO_PHOTOS");
    std::string skimage = "/usr/lib/python3/dist-packages/skimage/data";
    if (dir && fs::is_directory(dir)) {
      for (auto& e : fs::directory_iterator(dir)) {
        std::string ext = e.path().extension().string();
        if (ext == ".png" || ext == ".jpg") sources.push_back(e.path().string());
      }
      // If the folder has some of these four pictures, they replace the full list, in a fixed
      // order; setting FLIVO_PHOTOS_ALL keeps everything found.
      if (!std::getenv("FLIVO_PHOTOS_ALL")) {
        std::vector<std::string> chosen;
        for (const char* n : {"astronaut.png", "chelsea.png", "coffee.png", "rocket.jpg"})
          if (fs::exists(std::string(dir) + "/" + n)) chosen.push_back(std::string(dir) + "/" + n);
        if (!chosen.empty()) sources = chosen;
      }
    } else if (fs::is_directory(skimage)) {
      for (const char* n : {"astronaut.png", "chelsea.png", "coffee.png", "rocket.jpg"}) sources.push_back(skimage + "/" + n);
    }
    if (sources.empty()) sources.push_back("rose:");
    std::vector<Photo> out;
    for (auto& s : sources) {
      Photo p = Load(s);
      if (!p.rgb.empty()) out.push_back(std::move(p));
    }
    return out;
  }();
  return photos;
}

// Our reduction: 18-bit histogram, QuantizeColors into all 256 entries.
std::vector<uint8_t> OurPalette(const Photo& p, std::vector<uint64_t>& histogram) {
  // The caller reuses this table from one iteration to the next, so the old counts must go first.
  // Each component then loses its two low bits: 200 is counted as 50.
  std::fill(histogram.begin(), histogram.end(), 0);
  for (size_t i = 0; i < p.rgb.size(); i += 3)
    ++histogram[ColorCode(p.rgb[i] >> 2, p.rgb[i + 1] >> 2, p.rgb[i + 2] >> 2)];
  std::vector<uint8_t> palette(768, 0);
  QuantizeColors(nullptr, 0, 0, 256, 0, histogram.data(), palette.data());
  return palette;
}

// Mean squared error per component of the picture mapped to the nearest
// palette entry (8-bit distances, with a cache per colour).
double MappedError(const Photo& p, const std::vector<uint8_t>& palette) {
  std::vector<int32_t> cache(1 << 24, -1);
  double sum = 0;
  for (size_t i = 0; i < p.rgb.size(); i += 3) {
    uint32_t key = uint32_t(p.rgb[i]) << 16 | p.rgb[i + 1] << 8 | p.rgb[i + 2];
    // During the search best holds an entry number, afterwards the squared distance, which is what
    // the cache keeps. The largest distance, 3 * 255 * 255 = 195075, fits easily, and -1 marks a
    // colour not met yet.
    int32_t& best = cache[key];
    if (best < 0) {
      int64_t bestD = INT64_MAX;
      for (int e = 0; e < 256; ++e) {
        int64_t d = 0;
        for (int c = 0; c < 3; ++c) d += int64_t(int(p.rgb[i + c]) - palette[3 * e + c]) * (int(p.rgb[i + c]) - palette[3 * e + c]);
        if (d < bestD) bestD = d, best = e;
      }
      best = int32_t(bestD);
    }
    sum += best;
  }
  return sum / double(p.rgb.size());
}

double Difference(const Photo& p, const std::vector<uint8_t>& other) {
  // A tool that is not installed gives no bytes and ends here; -1 cannot be mistaken for a real
  // error, which is at least 0.
  if (other.size() != p.rgb.size()) return -1;
  double sum = 0;
  for (size_t i = 0; i < other.size(); ++i) sum += double(int(other[i]) - p.rgb[i]) * (int(other[i]) - p.rgb[i]);
  return sum / double(other.size());
}

// A perfect match would divide by zero and is shown as 99 dB. An error of 65.025 gives 10 *
// log10(1000) = 30 dB.
double Psnr(double mse) { return mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 99; }

void BM_QuantizeColors(benchmark::State& state) {
  const Photo& p = Photos()[size_t(state.range(0))];
  state.SetLabel(p.name);
  std::vector<uint64_t> histogram(kColorCodes);
  std::vector<uint8_t> palette;
  for (auto _ : state) palette = OurPalette(p, histogram);
  const double pixels = double(p.width) * p.height;
  state.counters["megapixels"] = pixels / 1e6;
  // Megapixels per second, inverted: 0.25 megapixels in 0.05 s is 5 a second, shown as 0.2 s per
  // megapixel.
  state.counters["s_per_MP"] = benchmark::Counter(pixels / 1e6, benchmark::Counter::kIsIterationInvariantRate |
                                                                  benchmark::Counter::kInvert);
  // Quality next to the outside reducers (once, outside the timing).
  double ours = MappedError(p, palette);
  std::string ppm = "/tmp/flivo_bench_" + std::to_string(getpid()) + ".ppm";
  std::string write = "convert -size " + std::to_string(p.width) + "x" + std::to_string(p.height) +
                      " -depth 8 rgb:- '" + ppm + "'";
  if (FILE* f = popen(write.c_str(), "w")) {
    fwrite(p.rgb.data(), 1, p.rgb.size(), f);
    // pclose waits for convert to end, so the PPM is complete before the tools below read it.
    pclose(f);
  }
  double magick = Difference(p, Rgb("convert '" + ppm + "' +dither -colors 256 -depth 8 rgb:- 2>/dev/null"));
  double pngquant = Difference(
      p, Rgb("convert '" + ppm + "' png:- | pngquant --nofs 256 - 2>/dev/null | convert png:- -depth 8 rgb:- 2>/dev/null"));
  std::remove(ppm.c_str());
  state.counters["mse_ours"] = ours;
  state.counters["mse_magick"] = magick;
  state.counters["mse_pngquant"] = pngquant;
  state.counters["psnr_ours"] = Psnr(ours);
  state.counters["psnr_magick"] = magick >= 0 ? Psnr(magick) : -1;
  state.counters["psnr_pngquant"] = pngquant >= 0 ? Psnr(pngquant) : -1;
}

void PhotoArguments(benchmark::internal::Benchmark* b) {
  for (size_t i = 0; i < Photos().size(); ++i) b->Arg(int64_t(i));
}

BENCHMARK(BM_QuantizeColors)->Apply(PhotoArguments)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
