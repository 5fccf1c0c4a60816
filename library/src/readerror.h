// The read verdict of an open movie, for the programs built with the library.
// It is not exported from libflivo.so: its callers see a read error through
// FlivoDoFrame, FlivoWait and FlivoGetTrackData giving 0.
#pragma once

#include <cstdint>

#include "flivo.h"

namespace flivo {

// 0 while every frame read so far was whole; after a short read or a damaged
// frame (whose pieces overrun it, or whose picture stream runs out while
// decoding) the 1-based number of the first such frame. The error is
// permanent: FlivoDoFrame, FlivoWait and FlivoGetTrackData then give 0.
uint32_t ReadErrorFrame(FlivoMovie* movie);

// Reads a movie just opened (its picture already set with FlivoToBuffer)
// through every frame, the ring frame included, stopping at the first read
// error; gives ReadErrorFrame afterwards.
uint32_t ReadAllFrames(FlivoMovie* movie);

}  // namespace flivo
