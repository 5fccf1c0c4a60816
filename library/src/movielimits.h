// What a Flivoer header may claim, shared by every reader of the format (the
// library, the mixer, the graphics input and sound input): frame sizes the
// graphics modules can hold, frame periods a movie can mean, and track
// formats with only the defined bits. One set of checks, so that the same
// file is accepted or refused alike by every tool.
#pragma once
#include <cstdint>

// The largest frame: 32768 pixels a side and 2^28 pixels in all.
constexpr uint32_t kMaxFrameSide = 32768;
constexpr uint64_t kMaxFramePixels = uint64_t(1) << 28;
// The longest frame period, one minute in units of 10 microseconds: longer
// ones would need a minute of sound and more in every frame.
constexpr uint32_t kMaxFramePeriod = 6000000;

// True for a picture of width x height within the limits (both above 0).
inline bool FrameSizeFits(uint64_t width, uint64_t height) {
  return width > 0 && height > 0 && width <= kMaxFrameSide && height <= kMaxFrameSide &&
         width * height <= kMaxFramePixels;
}

// A Flivoer movie's coded frame: within the limits, both sides multiples of 4.
inline bool MovieFrameSizeValid(uint32_t width, uint32_t height) {
  return FrameSizeFits(width, height) && width % 4 == 0 && height % 4 == 0;
}

// The period of a FrameRateCode (positive: milliseconds; negative: minus the
// period in 10-microsecond units; 0: no timing) into *period; false when it
// is longer than a movie can mean.
inline bool FramePeriodOfCode(int32_t code, uint32_t* period) {
  const uint64_t p = code < 0 ? uint64_t(-int64_t(code)) : uint64_t(code) * 100;
  if (p > kMaxFramePeriod) return false;
  *period = uint32_t(p);
  return true;
}

// The largest unpacked sound chunk a header may claim (TrackChunkMax): the
// library delivers a chunk flat in one piece of at most 16 MB.
constexpr uint32_t kMaxTrackChunk = 16u << 20;

// A TrackFormat word: 0 (no sound), or bits 24-27 clear and a sample rate
// other than 0 in bits 0-23, with bits 28-31 for compression, presence,
// sample size and channels.
inline bool TrackFormatValid(uint32_t format) {
  return format == 0 || ((format & 0x0F000000u) == 0 && (format & 0xFFFFFFu) != 0);
}
