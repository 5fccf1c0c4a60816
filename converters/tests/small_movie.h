// The small Flivoer movie the converters' command-line tables mix and read.
#pragma once
#include "support/fvo_writer.h"
#include "tool_run.h"

namespace convtest {

// A 32x24 movie of three mixed pictures with palettes, 15 frames a second.
inline Bytes SmallMovie() {
  fvotest::SimpleMovie sm;
  sm.width = 32;
  sm.height = 24;
  sm.frameRateCode = -6667;
  fvotest::Rng rng(3);
  for (int i = 0; i < 3; ++i) {
    sm.pictures.push_back(fvotest::MixedPicture(32, 24, rng));
    sm.palettes.push_back(fvotest::RandomPalette(rng));
  }
  return fvotest::WriteMovie(fvotest::BuildPlan(sm)).bytes;
}

}  // namespace convtest
