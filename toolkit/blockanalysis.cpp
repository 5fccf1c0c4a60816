// Block analysis: solid colour search with early abandoning, and the
// two-colour split of a block by its farthest pair of colours or, when that
// is better, by dark and light halves.
#include "blockanalysis.h"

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
    for (uint32_t j = 0; j < 256; ++j) {
      const uint8_t* b = palette + 3 * j;
      int32_t dr = int32_t(a[0]) - b[0], dg = int32_t(a[1]) - b[1], db = int32_t(a[2]) - b[2];
      table.distance[i * 256 + j] = uint32_t(dr * dr) + uint32_t(6 * dg * dg) / 5 + uint32_t(db * db);
    }
  }
}

SolidChoice BestSolidColour(uint32_t n, const uint8_t* colours, const uint32_t* counts, const DistanceTable& table) {
  SolidChoice best;
  const uint32_t end = table.windowStart + table.windowCount > 256 ? 256 : table.windowStart + table.windowCount;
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
