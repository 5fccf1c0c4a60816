// Block analysis: solid colour search with early abandoning, and the
// two-colour split of a block by its farthest pair of colours or, when that
// is better, by dark and light halves.
#include "blockanalysis.h"

#include <algorithm>
#include <cstdint>

namespace {

struct ColourList {
  uint32_t n = 0;
  uint8_t colours[16];
  uint32_t counts[16];
  void Add(uint8_t c, uint32_t count) {
    colours[n] = c;
    counts[n] = count;
    ++n;
  }
};

bool SameList(const ColourList& a, const ColourList& b) {
  if (a.n != b.n) return false;
  for (uint32_t i = 0; i < a.n; ++i)
    if (a.colours[i] != b.colours[i]) return false;
  return true;
}

SolidChoice Best(const ColourList& list, const DistanceTable& table) {
  return BestSolidColour(list.n, list.colours, list.counts, table);
}

}  // namespace

void MakeDistanceTable(const uint8_t* palette, DistanceTable& table) {
  for (uint32_t i = 0; i < 256; ++i) {
    const uint8_t* a = palette + 3 * i;
    table.brightness[i] = uint32_t(a[0]) + a[1] + a[2];
    table.red[i] = a[0];
    table.green[i] = a[1];
    table.blue[i] = a[2];
    table.weightedSquare[i] = 5 * a[0] * a[0] + 6 * a[1] * a[1] + 5 * a[2] * a[2];
    table.byBrightness[i] = uint8_t(i);
    for (uint32_t j = 0; j < 256; ++j) {
      const uint8_t* b = palette + 3 * j;
      int32_t dr = int32_t(a[0]) - b[0], dg = int32_t(a[1]) - b[1], db = int32_t(a[2]) - b[2];
      table.distance[i * 256 + j] = uint32_t(dr * dr) + uint32_t(6 * dg * dg) / 5 + uint32_t(db * db);
    }
  }
  std::stable_sort(table.byBrightness, table.byBrightness + 256,
                   [&](uint8_t a, uint8_t b) { return table.brightness[a] < table.brightness[b]; });
}

namespace {

// The plain search: every window entry in order, each sum abandoned as soon
// as it reaches the best so far.
SolidChoice ScanWindow(uint32_t n, const uint8_t* colours, const uint32_t* counts, const DistanceTable& table,
                       uint32_t end) {
  SolidChoice best;
  for (uint32_t p = table.windowStart; p < end; ++p) {
    uint32_t sum = 0;
    bool complete = true;
    for (uint32_t i = 0; i < n; ++i) {
      sum += counts[i] * table.distance[colours[i] * 256u + p];
      if (sum >= best.error) {
        complete = false;
        break;
      }
    }
    if (!complete) continue;
    best.error = sum;
    best.colour = uint8_t(p);
    best.found = true;
    if (sum == 0) break;
  }
  return best;
}

// Lower bounds on the summed distance S(p) of the n colours to entry p.
// With N = sum of counts, A and Q the count-weighted sums of each channel
// and of its square, and the table's distance being dR^2 + floor(6 dG^2 / 5)
// + dB^2 >= (5 dR^2 + 6 dG^2 + 5 dB^2 - 4) / 5:
//   5 S(p) >= Entry(p) = sum over channels of w (Q - 2 p A + N p^2) - 4 N,
// w being 5, 6, 5. Since sum w (A - N p)^2 >= 5/3 (sum of (A - N p))^2,
//   3 N Entry(p) >= 3 G + 5 (A_red + A_green + A_blue - N x brightness(p))^2 - 12 N^2,
// G = sum over channels of w (N Q - A^2), which bounds whole stretches of
// the brightness order at once.
struct Bounds {
  int64_t N = 0, A[3] = {0, 0, 0}, Q[3] = {0, 0, 0}, G = 0, brightnessSum = 0;
  int64_t base = 0, twiceWeightedA[3] = {0, 0, 0};  // Entry(p) = base + N sq(p) - sum 2 w A p
  static constexpr int64_t kWeight[3] = {5, 6, 5};

  Bounds(uint32_t n, const uint8_t* colours, const uint32_t* counts, const DistanceTable& t) {
    for (uint32_t i = 0; i < n; ++i) {
      const int64_t c = counts[i], v[3] = {t.red[colours[i]], t.green[colours[i]], t.blue[colours[i]]};
      N += c;
      for (int ch = 0; ch < 3; ++ch) A[ch] += c * v[ch], Q[ch] += c * v[ch] * v[ch];
    }
    base = -4 * N;
    for (int ch = 0; ch < 3; ++ch) {
      G += kWeight[ch] * (N * Q[ch] - A[ch] * A[ch]);
      base += kWeight[ch] * Q[ch];
      twiceWeightedA[ch] = 2 * kWeight[ch] * A[ch];
    }
    brightnessSum = A[0] + A[1] + A[2];
  }
  int64_t Entry(const DistanceTable& t, uint32_t p) const {
    return base + N * t.weightedSquare[p] - twiceWeightedA[0] * t.red[p] - twiceWeightedA[1] * t.green[p] -
           twiceWeightedA[2] * t.blue[p];
  }
  // True when every entry of this brightness or farther from the mean has
  // S(p) > limit.
  bool BeyondByBrightness(uint32_t brightness, int64_t limit) const {
    const int64_t d = brightnessSum - N * int64_t(brightness);
    return 3 * G + 5 * d * d - 12 * N * N > 15 * N * limit;
  }
};

}  // namespace

SolidChoice BestSolidColour(uint32_t n, const uint8_t* colours, const uint32_t* counts, const DistanceTable& table) {
  const uint32_t end = table.windowStart + table.windowCount > 256 ? 256 : table.windowStart + table.windowCount;
  // Up to 16384 pixels no sum in the plain search can wrap, so the bounded
  // search below finds exactly its choice: the smallest sum under
  // kUnusableError, the lowest index among equal sums.
  uint64_t pixels = 0;
  for (uint32_t i = 0; i < n; ++i) pixels += counts[i];
  if (pixels == 0 || pixels > 16384) return ScanWindow(n, colours, counts, table, end);

  const Bounds bounds(n, colours, counts, table);
  SolidChoice best;
  int64_t limit = int64_t(kUnusableError) - 1;  // the largest sum still wanted
  auto consider = [&](uint32_t p) __attribute__((always_inline)) {
    if (p < table.windowStart || p >= end) return;
    if (bounds.Entry(table, p) > 5 * limit) return;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < n && int64_t(sum) <= limit; ++i)
      sum += uint64_t(counts[i]) * table.distance[colours[i] * 256u + p];
    if (int64_t(sum) > limit) return;
    if (best.found && int64_t(sum) == limit && p > best.colour) return;
    best.error = uint32_t(sum);
    best.colour = uint8_t(p);
    best.found = true;
    limit = int64_t(sum);
  };
  // Outwards from the block's mean brightness through the brightness order,
  // each way until the bound passes the best sum.
  const uint8_t* order = table.byBrightness;
  const uint32_t split = uint32_t(std::partition_point(order, order + 256, [&](uint8_t p) {
                                    return int64_t(table.brightness[p]) * bounds.N < bounds.brightnessSum;
                                  }) - order);
  for (uint32_t k = split; k < 256; ++k) {
    if (bounds.BeyondByBrightness(table.brightness[order[k]], limit)) break;
    consider(order[k]);
  }
  for (uint32_t k = split; k-- > 0;) {
    if (bounds.BeyondByBrightness(table.brightness[order[k]], limit)) break;
    consider(order[k]);
  }
  return best;
}

void AnalyseBlock(const uint8_t* block, const DistanceTable& table, BlockResult& result) {
  ColourList all;
  for (int k = 0; k < 16; ++k) {
    uint32_t i = 0;
    while (i < all.n && all.colours[i] != block[k]) ++i;
    if (i == all.n)
      all.Add(block[k], 1);
    else
      ++all.counts[i];
  }
  if (all.n == 1) {
    result.solidError = 0;
    result.solidColour = all.colours[0];
    result.twoColourError = kUnusableError;
    return;
  }
  SolidChoice solid = Best(all, table);
  result.solidError = solid.error;
  result.solidColour = solid.colour;

  const uint32_t* d = table.distance;
  const uint32_t* bright = table.brightness;
  uint8_t a, b;
  if (all.n == 2) {
    a = all.colours[0];
    b = all.colours[1];
  } else {
    // The farthest pair; with all distances 0 the first two colours.
    uint64_t bestDistance = 0;
    uint32_t ia = 1, ib = 0;
    bool first = true;
    uint64_t total = 0;
    for (uint32_t k = 0; k < all.n; ++k) {
      total += uint64_t(all.counts[k]) * bright[all.colours[k]];
      for (uint32_t j = 0; j < k; ++j) {
        uint32_t dist = d[all.colours[k] * 256u + all.colours[j]];
        if (first || dist > bestDistance) {
          bestDistance = dist;
          ia = k;
          ib = j;
          first = false;
        }
      }
    }
    a = all.colours[ia];
    b = all.colours[ib];
    if (bright[b] <= bright[a]) {
      uint8_t t = a;
      a = b;
      b = t;
    }
    ColourList x, y, dark, light;
    for (uint32_t k = 0; k < all.n; ++k) {
      uint8_t c = all.colours[k];
      uint64_t count = all.counts[k];
      if (count * d[c * 256u + a] <= count * d[c * 256u + b])
        x.Add(c, all.counts[k]);
      else
        y.Add(c, all.counts[k]);
      if (16 * uint64_t(bright[c]) <= total)
        dark.Add(c, all.counts[k]);
      else
        light.Add(c, all.counts[k]);
    }
    SolidChoice sx = Best(x, table), sy = Best(y, table);
    a = sx.colour;
    b = sy.colour;
    uint64_t candidate = uint64_t(sx.error) + sy.error;
    if (!SameList(dark, x)) {
      SolidChoice sd = Best(dark, table);
      if (sd.error <= candidate) {
        SolidChoice sl = Best(light, table);
        if (uint64_t(sd.error) + sl.error < candidate) {
          a = sd.colour;
          b = sl.colour;
        }
      }
    }
  }

  uint32_t mask = 0, error = 0;
  for (int k = 0; k < 16; ++k) {
    uint32_t da = d[block[k] * 256u + a], db = d[block[k] * 256u + b];
    mask >>= 1;
    if (db <= da) mask |= 0x8000;
    error += db < da ? db : da;
  }
  if (mask & 0x8000) {
    uint8_t t = a;
    a = b;
    b = t;
    mask ^= 0xFFFF;
  }
  result.twoColourError = error;
  result.twoColourDesc = uint32_t(b) << 24 | uint32_t(a) << 16 | mask;
}

void ExpandTwoColourRow(uint32_t desc, uint32_t row, uint8_t* pixels) {
  const uint8_t one = uint8_t(desc >> 24), zero = uint8_t(desc >> 16);
  for (uint32_t x = 0; x < 4; ++x) pixels[x] = ((desc >> (4 * row + x)) & 1) ? one : zero;
}
