// Reads arbitrary bytes as a Flivoer file's header and frame-size table in
// both modes. A file that loads has one value and one average per frame,
// no more frames than its table can hold, and every frame's text and the
// copied values are built; the Y axis ends no more than the rounding's 2.5
// below the largest value.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "analysis.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string name = "/tmp/fuzz_frame_sizes_" + std::to_string(getpid()) + ".fvo";
  FILE* f = std::fopen(name.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  for (RateMode mode : {RateMode::BytesPerSecond, RateMode::BytesPerFrame}) {
    FrameRates r;
    if (!LoadFrameSizes(name, mode, &r)) continue;
    if (r.values.size() != r.frameCount || r.averages.size() != r.frameCount) abort();
    if (104 + 4 * uint64_t(r.frameCount) > size || r.second == 0) abort();
    for (uint32_t n = 0; n <= r.frameCount + 1 && n < 64; ++n) FrameInfoText(r, n);
    if (CopyValuesText(r).empty()) abort();
    if (RateAxis(r, {true, true, true}).max + 2.5 < r.largest) abort();
    SetVisibleCount(1, r.frameCount, ZoomOutCount(DefaultVisibleCount(508)));
  }
  std::remove(name.c_str());
  return 0;
}
