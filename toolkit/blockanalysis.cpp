// Block analysis: solid colour search over the palette's colour cells
// nearest the block's mean colour, pruned by exact lower bounds, and the
// two-colour split of a block by its farthest pair of colours or, when that
// is better, by dark and light halves.
#include "blockanalysis.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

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

namespace {

constexpr int32_t kMaxCellsPerSide = 16;

uint32_t CellOf(uint32_t shift, int32_t r, int32_t g, int32_t b) {
  const uint32_t side = 256u >> shift;
  return ((uint32_t(r) >> shift) * side + (uint32_t(g) >> shift)) * side + (uint32_t(b) >> shift);
}

// Groups the entries by cell, each cell's entries in index order.
void FillCells(DistanceTable& t) {
  const uint32_t side = 256u >> t.cellShift, cells = side * side * side;
  uint16_t fill[kMaxCellsPerSide * kMaxCellsPerSide * kMaxCellsPerSide + 1] = {};
  for (uint32_t i = 0; i < 256; ++i) ++fill[CellOf(t.cellShift, t.red[i], t.green[i], t.blue[i]) + 1];
  for (uint32_t c = 0; c < cells; ++c) fill[c + 1] = uint16_t(fill[c + 1] + fill[c]);
  std::copy(fill, fill + cells + 1, t.cellStart);
  for (uint32_t i = 0; i < 256; ++i) t.cellEntries[fill[CellOf(t.cellShift, t.red[i], t.green[i], t.blue[i])]++] = uint8_t(i);
}

// Cells of 32 levels suit a palette spread over the colour cube; where the
// entries crowd (a photograph's palette), cells of 16 levels keep the
// entries tried near the mean few. Crowded: an entry shares its 32-level
// cell with more than three others on average.
void MakeCells(DistanceTable& t) {
  t.cellShift = 5;
  FillCells(t);
  uint32_t shared = 0;
  for (uint32_t c = 0; c < 512; ++c) shared += uint32_t(t.cellStart[c + 1] - t.cellStart[c]) * (t.cellStart[c + 1] - t.cellStart[c]);
  if (shared > 4 * 256) {
    t.cellShift = 4;
    FillCells(t);
  }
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
    for (uint32_t j = 0; j < 256; ++j) {
      const uint8_t* b = palette + 3 * j;
      int32_t dr = int32_t(a[0]) - b[0], dg = int32_t(a[1]) - b[1], db = int32_t(a[2]) - b[2];
      table.distance[i * 256 + j] = uint32_t(dr * dr) + uint32_t(6 * dg * dg) / 5 + uint32_t(db * db);
    }
  }
  MakeCells(table);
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
// and of its square, w the channel weights 5, 6, 5, and the table's
// distance being dR^2 + floor(6 dG^2 / 5) + dB^2 >= (5 dR^2 + 6 dG^2 +
// 5 dB^2 - 4) / 5:
//   5 S(p) >= Entry(p) = sum over channels of w (Q - 2 p A + N p^2) - 4 N,
// and, multiplied by N,
//   5 N S(p) >= sum over channels of w (N p - A)^2 + G - 4 N^2,
// G = sum over channels of w (N Q - A^2). The second form bounds every
// entry of a box of colours at once (each channel's term at its least over
// the box): S(p) is smallest near the mean A / N.
struct Bounds {
  int64_t N = 0, A[3] = {0, 0, 0}, Q[3] = {0, 0, 0}, G = 0;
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
  }
  int64_t Entry(const DistanceTable& t, uint32_t p) const {
    return base + N * t.weightedSquare[p] - twiceWeightedA[0] * t.red[p] - twiceWeightedA[1] * t.green[p] -
           twiceWeightedA[2] * t.blue[p];
  }
  // The sum over the channels of w e^2, e the least |N p - A| over a box
  // of colours, above which every entry in the box has S(p) > limit.
  int64_t Threshold(int64_t limit) const { return 5 * N * limit - G + 4 * N * N; }
};

// One channel's rows of cells in order of their weighted gap w e^2 (e the
// least |N p - A| over the row's values p), nearest the mean first, made as
// far as the search asks. From the row nearest the mean (that of the mean
// rounded: a mean between two rows is nearer one of them) the order steps
// to the nearer of the next rows below and above; e grows by 32 N each way.
struct CellRows {
  int32_t order[kMaxCellsPerSide];
  int64_t gap[kMaxCellsPerSide];
  int32_t side = 0, made = 1, below = 0, above = 0;
  int64_t eBelow = 0, eAbove = 0, step = 0, weight = 0;

  void Start(uint32_t shift, int64_t A, int64_t N, int64_t w) {
    const int32_t home = int32_t(((2 * A + N) / (2 * N)) >> shift);
    const int64_t lo = int64_t(home) << shift, hi = lo + (1 << shift) - 1;
    side = 256 >> shift;
    const int64_t e = N * lo > A ? N * lo - A : N * hi < A ? A - N * hi : 0;
    order[0] = home;
    gap[0] = w * e * e;
    below = home - 1;
    above = home + 1;
    eBelow = A - N * (lo - 1);
    eAbove = N * (hi + 1) - A;
    step = N << shift;
    weight = w;
  }
  // The gap of the i-th row in order (i < side).
  int64_t Gap(int32_t i) {
    while (made <= i) Extend();
    return gap[i];
  }
  void Extend() {
    const bool down = above >= side || (below >= 0 && eBelow <= eAbove);
    const int64_t e = down ? eBelow : eAbove;
    order[made] = down ? below-- : above++;
    gap[made++] = weight * e * e;
    (down ? eBelow : eAbove) += step;
  }
};

// The bounded search's state: the best entry so far and the largest sum
// still wanted.
struct SolidSearch {
  uint32_t n;
  const uint8_t* colours;
  const uint32_t* counts;
  const DistanceTable& table;
  const Bounds bounds;
  uint32_t end;
  SolidChoice best;
  int64_t limit = int64_t(kUnusableError) - 1;
  int64_t threshold = bounds.Threshold(limit);
  CellRows rows[3];

  SolidSearch(uint32_t n_, const uint8_t* colours_, const uint32_t* counts_, const DistanceTable& t, uint32_t end_)
      : n(n_), colours(colours_), counts(counts_), table(t), bounds(n_, colours_, counts_, t), end(end_) {
    for (int ch = 0; ch < 3; ++ch) rows[ch].Start(t.cellShift, bounds.A[ch], bounds.N, Bounds::kWeight[ch]);
  }

  // Takes entry p when its sum is below the best, or equal with a lower index.
  void Consider(uint32_t p) {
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
    threshold = bounds.Threshold(limit);
  }

  // Every cell whose summed gaps are within the threshold, nearest rows
  // first; since the gaps grow along each order, a row or slab past the
  // threshold ends its loop.
  void Run() {
    const int32_t side = rows[0].side;
    for (int32_t i = 0; i < side; ++i) {
      const int64_t gx = rows[0].Gap(i);
      if (gx > threshold) break;
      const uint32_t x = uint32_t(rows[0].order[i]) * side * side;
      for (int32_t j = 0; j < side; ++j) {
        const int64_t gxy = gx + rows[1].Gap(j);
        if (gxy > threshold) break;
        const uint32_t xy = x + uint32_t(rows[1].order[j]) * side;
        for (int32_t k = 0; k < side && gxy + rows[2].Gap(k) <= threshold; ++k) {
          const uint32_t c = xy + uint32_t(rows[2].order[k]);
          for (uint32_t e = table.cellStart[c]; e < table.cellStart[c + 1]; ++e) Consider(table.cellEntries[e]);
        }
      }
    }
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

  SolidSearch search(n, colours, counts, table, end);
  search.Run();
  return search.best;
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
