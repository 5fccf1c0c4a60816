// Block analysis: solid colour search among the few entries that can be
// nearest the block's mean colour (lists kept per cell of mean colours), and
// the two-colour split of a block by its farthest pair of colours or, when that
// is better, by dark and light halves.
#include "blockanalysis.h"

#include <algorithm>
#include <cstdint>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

constexpr uint32_t kMeanCells = 32 * 32 * 32;
constexpr uint32_t kMeanCellShift = 3;  // cells of mean colours 8 levels a side
constexpr uint32_t kListNotMade = 0xFFFFFFFF;  // a length of 511 marks a list not made

struct ColourList {
  uint32_t n = 0;
  uint8_t colours[16];
  uint32_t counts[16];
  // Adds the colour when `take` (written either way: no branch).
  void Put(uint8_t c, uint32_t count, bool take) {
    colours[n] = c;
    counts[n] = count;
    n += take;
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

// The row terms of the candidate lists. A row k spans mean values 8 k to
// 8 k + 8 (closed: a mean is a fraction).
void MakeRowTerms(DistanceTable& t) {
  static constexpr uint32_t kWeight[3] = {5, 6, 5};
  for (int ch = 0; ch < 3; ++ch) {
    const int32_t* value = ch == 0 ? t.red : ch == 1 ? t.green : t.blue;
    for (int32_t k = 0; k < 32; ++k) {
      const int32_t lo = k << kMeanCellShift, hi = lo + (1 << kMeanCellShift);
      for (uint32_t p = 0; p < 256; ++p) {
        const int32_t v = value[p], near = v < lo ? lo - v : v > hi ? v - hi : 0, far = std::max(v - lo, hi - v);
        t.nearTerm[ch][k][p] = kWeight[ch] * uint32_t(near * near);
        t.farTerm[ch][k][p] = kWeight[ch] * uint32_t(far * far);
      }
    }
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
    for (uint32_t j = 0; j < 256; ++j) {
      const uint8_t* b = palette + 3 * j;
      int32_t dr = int32_t(a[0]) - b[0], dg = int32_t(a[1]) - b[1], db = int32_t(a[2]) - b[2];
      table.distance[i * 256 + j] = uint32_t(dr * dr) + uint32_t(6 * dg * dg) / 5 + uint32_t(db * db);
    }
  }
  MakeRowTerms(table);
  table.candidateAt.assign(kMeanCells, kListNotMade);
  table.candidates.clear();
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

// Why the candidate lists hold the best entry. With w the channel weights
// 5, 6, 5 and the table's distance being dR^2 + floor(6 dG^2 / 5) + dB^2 =
// (5 dR^2 + 6 dG^2 + 5 dB^2 - r) / 5, 0 <= r <= 4, the summed distance of
// the n colours (N pixels, channel sums A, mean m = A / N) to entry p is
//   5 S(p) = N sum w (p - m)^2 + C - R(p),   0 <= R(p) <= 4 N,
// C the same for every p. So the best entry p* has
//   sum w (p* - m)^2 <= sum w (q - m)^2 + 4   for every entry q,
// and for a mean anywhere in a box B: the least weighted square distance of
// p* to B is at most the least over q of the greatest distance of q to B,
// plus 4. The list of a cell holds every window entry that passes this.

// The candidate list of cell c (its place and length), made now if it is not
// there yet: the least and greatest distances of an entry to the cell's box
// are sums of the channels' row terms.
uint32_t CandidatesOf(const DistanceTable& t, uint32_t c, uint32_t end) {
  if (t.candidateAt[c] == kListNotMade) {
    const uint32_t *nearR = t.nearTerm[0][c >> 10], *nearG = t.nearTerm[1][(c >> 5) & 31],
                   *nearB = t.nearTerm[2][c & 31];
    const uint32_t *farR = t.farTerm[0][c >> 10], *farG = t.farTerm[1][(c >> 5) & 31], *farB = t.farTerm[2][c & 31];
    uint32_t bound = UINT32_MAX;
    for (uint32_t p = t.windowStart; p < end; ++p) bound = std::min(bound, farR[p] + farG[p] + farB[p]);
    const size_t at = t.candidates.size();  // below 32768 * 256 = 2^23
    for (uint32_t p = t.windowStart; p < end; ++p)
      if (nearR[p] + nearG[p] + nearB[p] <= bound + 4) t.candidates.push_back(uint8_t(p));
    t.candidateAt[c] = uint32_t(at) << 9 | uint32_t(t.candidates.size() - at);  // up to 256 entries
  }
  return t.candidateAt[c];
}

}  // namespace

SolidChoice BestSolidColour(uint32_t n, const uint8_t* colours, const uint32_t* counts, const DistanceTable& table) {
  const uint32_t end = table.windowStart + table.windowCount > 256 ? 256 : table.windowStart + table.windowCount;
  // Up to 16384 pixels no sum in the plain search can wrap, so the search
  // below finds exactly its choice: the smallest sum under kUnusableError,
  // the lowest index among equal sums. Such sums (at most 16384 times the
  // largest distance, 208080) and the channel sums fit 32 bits.
  uint64_t N = 0;
  uint32_t A[3] = {0, 0, 0};
  for (uint32_t i = 0; i < n; ++i) {
    N += counts[i];
    A[0] += counts[i] * uint32_t(table.red[colours[i]]);
    A[1] += counts[i] * uint32_t(table.green[colours[i]]);
    A[2] += counts[i] * uint32_t(table.blue[colours[i]]);
  }
  if (N == 0 || N > 16384 || table.candidateAt.empty()) return ScanWindow(n, colours, counts, table, end);
  if (table.candidateWindowStart != table.windowStart || table.candidateWindowCount != table.windowCount) {
    std::fill(table.candidateAt.begin(), table.candidateAt.end(), kListNotMade);
    table.candidates.clear();
    table.candidateWindowStart = table.windowStart;
    table.candidateWindowCount = table.windowCount;
  }
  // The cell of the mean, floor(A / (8 N)) per channel, by one reciprocal:
  // (A + 1/2) / (8 N) lies at least 1 / (16 N) >= 2^-18 inside its unit
  // interval, and the two roundings move it by less than 32 * 2^-52.
  const double scale = 1.0 / double(N << kMeanCellShift);
  const uint32_t cell = uint32_t((A[0] + 0.5) * scale) << 10 | uint32_t((A[1] + 0.5) * scale) << 5 |
                        uint32_t((A[2] + 0.5) * scale);
  const uint32_t at = CandidatesOf(table, cell, end), count = at & 511;
  const uint8_t* list = table.candidates.data() + (at >> 9);
  // The entries in index order: a later one must be strictly better. Whole
  // sums (no early stop) make the same choices, as no term is negative.
  SolidChoice best;
  uint32_t limit = kUnusableError;
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t p = list[k];
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += counts[i] * table.distance[colours[i] * 256u + p];
    if (sum >= limit) continue;
    best.error = sum;
    best.colour = uint8_t(p);
    best.found = true;
    limit = sum;
  }
  return best;
}

namespace {

// For each pixel k, bit j of same[k] is set when pixel j has pixel k's
// colour.
void SameColourMasks(const uint8_t* block, uint32_t* same) {
#ifdef __SSE2__
  const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
  for (int k = 0; k < 16; ++k)
    same[k] = uint32_t(_mm_movemask_epi8(_mm_cmpeq_epi8(pixels, _mm_set1_epi8(char(block[k])))));
#else
  for (int k = 0; k < 16; ++k) {
    same[k] = 0;
    for (int j = 0; j < 16; ++j) same[k] |= uint32_t(block[j] == block[k]) << j;
  }
#endif
}

// The block's colours in the order they first appear, with their counts;
// no branch on the pixel values.
void ListColours(const uint8_t* block, ColourList& all) {
  uint32_t same[16], count[16] = {};
  SameColourMasks(block, same);
  for (int k = 0; k < 16; ++k) ++count[__builtin_ctz(same[k])];
  uint32_t n = 0;
  for (uint32_t k = 0; k < 16; ++k) {
    all.colours[n] = block[k];
    all.counts[n] = count[k];
    n += (same[k] & ((1u << k) - 1)) == 0;  // pixel k is its colour's first
  }
  all.n = n;
}

}  // namespace

void AnalyseBlock(const uint8_t* block, const DistanceTable& table, BlockResult& result) {
  ColourList all;
  ListColours(block, all);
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
    // The farthest pair, the first one met among equals (with all distances
    // 0 the first two colours): the largest key of distance, then a count
    // down from 255 along the pairs (k, then j < k; at most 120), then k, j.
    uint64_t bestKey = 0;
    uint64_t total = 0;
    uint32_t place = 255;
    for (uint32_t k = 0; k < all.n; ++k) {
      total += uint64_t(all.counts[k]) * bright[all.colours[k]];
      const uint32_t* row = d + all.colours[k] * 256u;
      for (uint32_t j = 0; j < k; ++j, --place)
        bestKey = std::max(bestKey, uint64_t(row[all.colours[j]]) << 16 | place << 8 | k << 4 | j);
    }
    const uint32_t ia = uint32_t(bestKey >> 4) & 15, ib = uint32_t(bestKey) & 15;
    a = all.colours[ia];
    b = all.colours[ib];
    if (bright[b] <= bright[a]) {
      uint8_t t = a;
      a = b;
      b = t;
    }
    ColourList x, y, dark, light;
    // Every count is at least 1, so the nearer of a and b decides.
    for (uint32_t k = 0; k < all.n; ++k) {
      const uint8_t c = all.colours[k];
      const bool nearA = d[c * 256u + a] <= d[c * 256u + b], isDark = 16 * uint64_t(bright[c]) <= total;
      x.Put(c, all.counts[k], nearA);
      y.Put(c, all.counts[k], !nearA);
      dark.Put(c, all.counts[k], isDark);
      light.Put(c, all.counts[k], !isDark);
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
