// Halftone filter. Each source row is converted once into a packed
// blue-green-red row; a ring of three converted rows feeds the 3 x 3
// neighbourhood, whose component-wise maximum and minimum come from the
// column extremes of the three rows, slid one column a pixel.
#include "halftone.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Converts frames from four source pixel layouts to packed 24-bit rows and dithers only inner
// pixels whose surroundings vary slightly. Each public entry point hands its own fetcher to one
// shared template, so the filtering itself sees blue-green-red bytes whatever the source. This
// table is walked by an index that steps once a row and once an inner pixel, including pixels left
// undithered, which keeps the pattern regular. No state outlives a call.
const uint8_t DitherThresholds[64] = {
    0, 11, 3, 14, 1, 12, 3, 15,  8, 4, 11, 7, 8, 5, 11, 7,  2, 13, 1, 12, 2, 14, 2, 13,
    9, 6,  8, 5,  10, 6, 9, 5,   0, 12, 3, 15, 0, 12, 3, 14, 8, 4, 11, 7, 8, 4, 11, 7,
    2, 14, 1, 13, 2, 14, 1, 13,  10, 6, 9, 5, 10, 6, 9, 5};

namespace {

struct Fetch24 {
  void operator()(const uint8_t* row, uint32_t width, uint8_t* bgr) const { std::memcpy(bgr, row, size_t(width) * 3); }
};
struct Fetch32 {
  void operator()(const uint8_t* row, uint32_t width, uint8_t* bgr) const {
    for (uint32_t x = 0; x < width; ++x) std::memcpy(bgr + 3 * x, row + 4 * x, 3);
  }
};
struct Fetch16 {
  void operator()(const uint8_t* row, uint32_t width, uint8_t* bgr) const {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t v = uint32_t(row[2 * x]) | uint32_t(row[2 * x + 1]) << 8;
      // Five-bit components become multiples of 8, so a full 31 gives 248, not 255.
      bgr[3 * x] = uint8_t((v & 31) << 3);
      bgr[3 * x + 1] = uint8_t(((v >> 5) & 31) << 3);
      bgr[3 * x + 2] = uint8_t(((v >> 10) & 31) << 3);
    }
  }
};
struct Fetch8 {
  const uint8_t* palette;
  uint32_t bits;
  void operator()(const uint8_t* row, uint32_t width, uint8_t* bgr) const {
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t index = bits == 4 ? ((x & 1) ? (row[x >> 1] & 15) : (row[x >> 1] >> 4)) : row[x];
      const uint8_t* e = palette + 3 * index;
      // The palette stores red first, so the three bytes are swapped into blue-green-red order.
      bgr[3 * x] = e[2];
      bgr[3 * x + 1] = e[1];
      bgr[3 * x + 2] = e[0];
    }
  }
};

// Moves v to a multiple of 16, up or down by threshold: 87 is 5 x 16 + 7, so it gives 96 where t
// is below 7 and 80 elsewhere. From 240 up, rounding up would reach 256, hence the cap at 255.
uint8_t Dither(uint8_t v, uint32_t t) {
  uint32_t level = (v >> 4) + (t < uint32_t(v & 15) ? 1 : 0);
  return uint8_t(std::min<uint32_t>(255, 16 * level));
}

template <typename Fetch>
void Filter(uint8_t* out, const uint8_t* source, uint32_t width, uint32_t height, int64_t pitch, Fetch fetch) {
  if (width == 0 || height == 0) return;
  const size_t rowBytes = size_t(width) * 3;
  auto sourceRow = [&](uint32_t y) { return source + int64_t(y) * pitch; };
  fetch(sourceRow(0), width, out);
  // Must return before row 1 is fetched, since a one-row source has none.
  if (height == 1) return;
  if (height == 2) {
    fetch(sourceRow(1), width, out + rowBytes);
    return;
  }
  // Ring of three converted rows: above, current, below.
  std::vector<uint8_t> ring(rowBytes * 3);
  uint8_t* rows[3] = {ring.data(), ring.data() + rowBytes, ring.data() + 2 * rowBytes};
  std::memcpy(rows[0], out, rowBytes);
  fetch(sourceRow(1), width, rows[1]);
  std::vector<uint8_t> colMax(rowBytes), colMin(rowBytes);
  uint32_t k = 56;
  for (uint32_t y = 1; y + 1 < height; ++y) {
    fetch(sourceRow(y + 1), width, rows[2]);
    uint8_t* dst = out + size_t(y) * rowBytes;
    const uint8_t* centre = rows[1];
    // Border columns and every pixel skipped below keep this copy.
    std::memcpy(dst, centre, rowBytes);
    // The low three bits are the row phase, stepping down modulo 8. The column phase is not reset,
    // so it runs on from the previous row and the pattern depends on the width.
    k = (k % 8 == 0) ? k + 7 : k - 1;
    for (size_t i = 0; i < rowBytes; ++i) {
      colMax[i] = std::max({rows[0][i], rows[1][i], rows[2][i]});
      colMin[i] = std::min({rows[0][i], rows[1][i], rows[2][i]});
    }
    for (uint32_t x = 1; x + 1 < width; ++x) {
      uint8_t hi[3], lo[3];
      for (int c = 0; c < 3; ++c) {
        size_t i = 3 * size_t(x) + c;
        hi[c] = std::max({colMax[i - 3], colMax[i], colMax[i + 3]});
        lo[c] = std::min({colMin[i - 3], colMin[i], colMin[i + 3]});
      }
      k = (k < 8) ? k + 56 : k - 8;
      const uint32_t t = DitherThresholds[k];
      if (hi[0] < 32 && hi[1] <= 32 && hi[2] <= 32) continue;
      // Sum of the three component ranges: 2, 3 and 4 give 9 and are dithered, while below 5
      // counts as flat and above 15 as an edge.
      uint32_t s = uint32_t(hi[0] - lo[0]) + uint32_t(hi[1] - lo[1]) + uint32_t(hi[2] - lo[2]);
      if (s < 5 || s > 15) continue;
      for (int c = 0; c < 3; ++c) dst[3 * x + c] = Dither(centre[3 * x + c], t);
    }
    // Only pointers move: the oldest buffer becomes rows[2] and is overwritten by the next fetch.
    std::rotate(rows, rows + 1, rows + 3);
  }
  // The last rotation left the bottom source row in rows[1], so it needs no second fetch.
  std::memcpy(out + size_t(height - 1) * rowBytes, rows[1], rowBytes);
}

}  // namespace

void HalftoneFrame24(uint8_t* out, const uint8_t* source, uint32_t width, uint32_t height, int64_t sourcePitch) {
  Filter(out, source, width, height, sourcePitch, Fetch24{});
}

void HalftoneFrame32(uint8_t* out, const uint8_t* source, uint32_t width, uint32_t height, int64_t sourcePitch) {
  Filter(out, source, width, height, sourcePitch, Fetch32{});
}

void HalftoneFrame16(uint8_t* out, const uint8_t* source, uint32_t width, uint32_t height, int64_t sourcePitch) {
  Filter(out, source, width, height, sourcePitch, Fetch16{});
}

void HalftoneFrame8(uint8_t* out, const uint8_t* source, uint32_t width, uint32_t height, int64_t sourcePitch,
                    const uint8_t* palette, uint32_t bitsPerPixel) {
  Filter(out, source, width, height, sourcePitch, Fetch8{palette, bitsPerPixel});
}
