#include "imaging/rle.h"

#include <algorithm>
#include <cstring>

bool DecodeRle(const uint8_t* data, size_t size, bool four, uint32_t width, uint32_t height,
               uint8_t* bottomRow, ptrdiff_t rowStep) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  uint64_t x = 0, y = 0;
  auto put = [&](uint8_t v) {
    if (x < width && y < height) bottomRow[ptrdiff_t(y) * rowStep + ptrdiff_t(x)] = v;
    ++x;
  };
  auto nibble = [four](uint8_t v, uint32_t i) { return four ? uint8_t((i & 1) ? (v & 15) : (v >> 4)) : v; };
  // Copies or fills (source null) the pixels of n from x on that lie in
  // the picture's row y.
  auto span = [&](const uint8_t* source, uint8_t v, uint64_t n) {
    if (x >= width) return;
    uint8_t* at = bottomRow + ptrdiff_t(y) * rowStep + ptrdiff_t(x);
    n = std::min<uint64_t>(n, width - x);
    if (source) std::memcpy(at, source, size_t(n));
    else std::memset(at, v, size_t(n));
  };
  while (end - p >= 2 && y < height) {
    uint32_t a = p[0], b = p[1];
    p += 2;
    if (a > 0 && !four) {  // a run of one index, stopping at the row's end
      span(nullptr, uint8_t(b), a);
      x = std::max<uint64_t>(x, std::min<uint64_t>(x + a, width));
      continue;
    }
    if (a > 0) {
      for (uint32_t i = 0; i < a && x < width; ++i) put(nibble(uint8_t(b), i));
      continue;
    }
    if (b == 0) {
      x = 0;
      ++y;
    } else if (b == 1) {
      return true;
    } else if (b == 2) {
      if (end - p < 2) return false;
      x += p[0];
      y += p[1];
      p += 2;
    } else {
      uint32_t bytes = four ? (b + 1) / 2 : b;
      const uint32_t have = bytes < uint32_t(end - p) ? bytes : uint32_t(end - p);
      if (four) {
        for (uint32_t i = 0; i < b && i / 2 < have; ++i) put(nibble(p[i / 2], i));
      } else {  // literal indexes: those past the row's end are dropped
        span(p, 0, have);
        x += have;
      }
      if (uint32_t(end - p) < bytes + (bytes & 1)) return false;
      p += bytes + (bytes & 1);
    }
  }
  return y >= height;
}
