// Generated clips for the encoder tests, encoding them to a Flivoer file and
// decoding that file through the library.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "encoder.h"
#include "flivo.h"

namespace cliptest {

using Bytes = std::vector<uint8_t>;

struct Clip {
  uint32_t width = 0, height = 0;  // width a multiple of 4
  std::vector<Bytes> frames;       // width x height indexes
  std::vector<Bytes> palettes;     // 768 bytes each
};

// A clip with a static textured background, a moving square, a flickering
// noise patch and, from paletteChangeAt on (0 = never), a second palette.
// Palette colours are well apart (distinct red components 4 apart... and
// more), so that a distance of 0 means the same index.
Clip MakeClip(uint32_t width, uint32_t height, uint32_t count, uint32_t paletteChangeAt = 0, uint32_t seed = 1);

// The stand-in frame source of the tests: delivers the clip's frames.
class ClipSource : public FrameSource {
 public:
  explicit ClipSource(const Clip& clip) : clip_(clip) {}
  bool Next() override;
  void Rewind() override { next_ = 0; }
  const uint8_t* Pixels() const override { return clip_.frames[cur_].data(); }
  const uint8_t* Palette() const override { return clip_.palettes[cur_].data(); }
  uint32_t FrameBytes() const override { return clip_.width * clip_.height; }
  bool PaletteBuilt() const override { return false; }
  void UsePaletteFile(const char*) override {}
  uint32_t reads = 0;

 private:
  const Clip& clip_;
  uint32_t next_ = 0, cur_ = 0;
};

// Settings for a clip (no /Z): width, height, frames, 100 ms a frame.
EncoderSettings SettingsFor(const Clip& clip, int32_t rateN, int32_t rateK);

struct Encoded {
  bool ok = false;
  std::vector<Bytes> reconstructed;  // per coded frame, width x coded height
  std::vector<uint8_t> keyMarks;
  uint64_t bytes = 0;
};

// Runs both passes into path; marks (when not empty) are the hint marks.
Encoded EncodeClip(const Clip& clip, const EncoderSettings& s, const std::string& path,
                   const std::vector<int32_t>& rates = {}, const std::vector<uint8_t>& marks = {});

struct Decoded {
  bool ok = false;
  FlivoMovie header{};
  std::vector<Bytes> frames;    // every stored frame (ring frame included)
  std::vector<Bytes> palettes;  // 768 bytes each, as the library widened them
};
// Decodes every stored frame of the file through the library (no Y scaling).
Decoded DecodeFile(const std::string& path);

// A palette widened as the file stores it: 6 bits, then (v << 2) | (v >> 4).
Bytes Widened(const Bytes& palette);

std::string TempPath(const std::string& name);

}  // namespace cliptest
