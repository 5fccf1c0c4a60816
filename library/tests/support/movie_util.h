// Helpers for the library's behaviour tests: temporary files, open movies
// that close themselves, decoding targets and the expected target contents
// rendered from the writer's reference pictures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "flivo.h"
#include "support/fvo_writer.h"

namespace fvotest {

// A file in the temporary directory holding prefix zero bytes, the data and
// suffix zero bytes; removed when the object goes.
class TempFile {
 public:
  explicit TempFile(const Bytes& data, size_t prefix = 0, size_t suffix = 0);
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const char* path() const { return path_.c_str(); }

 private:
  std::string path_;
};

struct MovieCloser {
  void operator()(FlivoMovie* m) const { FlivoClose(m); }
};
using MoviePtr = std::unique_ptr<FlivoMovie, MovieCloser>;

// Opens a movie from bytes through a temporary file by name.
MoviePtr OpenBytes(const Bytes& data, uint32_t flags = 0, int32_t extra = -1);

enum class YMode { Normal, Interlace, Double };

// A decoding target: an 8-bit buffer filled with a canary value.
struct Target {
  uint32_t left = 0, top = 0;
  int32_t pitch = 0;
  uint32_t height = 0;
  bool bottomUp = false;
  Bytes mem;
  static constexpr uint8_t kCanary = 0xA5;
  // A buffer just large enough for a frame of width x shown height at
  // (left, top) with `margin` spare bytes to the right of each row.
  static Target For(uint32_t width, uint32_t shownHeight, uint32_t left = 0, uint32_t top = 0,
                    uint32_t margin = 0, bool bottomUp = false);
  // Sets it as the movie's target.
  bool Attach(FlivoMovie* m);
};

// The target contents after a coded picture has been written into `base`
// by a decoder in the given Y mode.
Bytes Render(const Target& t, const Bytes& base, const Image& coded, YMode mode);

// The coded picture read back from a target (lines of a doubled target are
// taken from the first of each pair).
Image ReadBack(const Target& t, uint32_t width, uint32_t codedHeight, YMode mode);

// FlivoMovie's palette as an array.
Palette8 MoviePalette(const FlivoMovie* m);

// Describes the first difference of two pictures (empty when equal).
std::string FirstDifference(const Image& expected, const Image& actual);

// A small ready movie: mixed pictures with palettes, optional ring frame.
struct SampleMovie {
  SimpleMovie simple;
  MoviePlan plan;
  WrittenMovie written;
};
SampleMovie MakeSample(uint32_t width, uint32_t height, uint32_t frames, bool ring, uint64_t seed,
                       unsigned changePercent = 25, bool escapeLeaves = true);

// The movie whose frame 1 the decoder fuzz target replaces with its input
// (64x32, three frames and a ring frame, trees with escape leaves).
const SampleMovie& DecodeFuzzTemplate();

}  // namespace fvotest
