// Colour quantiser: box splitting over the sorted list of used colour codes,
// then slot matching into the palette range.
#include "quantiser.h"

#include <cstdio>
#include <limits>
#include <vector>

uint16_t SquaredDifferences[4096];

void MakeSquaredDifferences() {
  static bool made = false;
  if (made) return;
  for (int a = 0; a < 64; ++a)
    for (int b = 0; b < 64; ++b) SquaredDifferences[64 * a + b] = uint16_t((a - b) * (a - b));
  made = true;
}

namespace {

inline uint32_t Red6(uint32_t code) { return code >> 12; }
inline uint32_t Green6(uint32_t code) { return (code >> 6) & 63; }
inline uint32_t Blue6(uint32_t code) { return code & 63; }

inline uint32_t Pack(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }
inline uint32_t Widen(uint32_t v6) { return (v6 << 2) | (v6 >> 4); }

// Sums of a set of codes: weight and weighted 6-bit components.
struct Sums {
  double weight = 0, red = 0, green = 0, blue = 0;
  void Add(uint32_t code, double count) {
    weight += count;
    red += count * Red6(code);
    green += count * Green6(code);
    blue += count * Blue6(code);
  }
  // Weighted mean as an 8-bit colour: trunc(4 x mean of the 6-bit values).
  uint32_t Mean() const {
    return Pack(uint32_t(4.0 * red / weight), uint32_t(4.0 * green / weight), uint32_t(4.0 * blue / weight));
  }
};

// Squared 6-bit distance of a code to an 8-bit packed colour.
inline uint32_t Distance(uint32_t code, uint32_t colour) {
  const uint16_t* sd = SquaredDifferences;
  return sd[64 * ((colour >> 18) & 63) + Red6(code)] + sd[64 * ((colour >> 10) & 63) + Green6(code)] +
         sd[64 * ((colour >> 2) & 63) + Blue6(code)];
}

double ErrorAbout(const uint32_t* codes, uint32_t count, const uint64_t* histogram, uint32_t colour) {
  double error = 0;
  for (uint32_t i = 0; i < count; ++i) error += double(histogram[codes[i]]) * Distance(codes[i], colour);
  return error;
}

struct Thresholds {
  uint32_t red, green, blue;
  explicit Thresholds(uint32_t i) {
    uint32_t t = i % 64;
    red = (i & 64) ? 63 : t;
    green = (i & 128) ? 63 : t;
    blue = (i & 256) ? 63 : t;
  }
  bool High(uint32_t code) const { return Red6(code) > red || Green6(code) > green || Blue6(code) > blue; }
};

// Weight, weighted 6-bit channels and weighted squared channels of a set of
// codes, in integers.
struct Moments {
  uint64_t weight = 0;
  uint64_t sum[3] = {0, 0, 0};
  uint64_t squares[3] = {0, 0, 0};
  void Set(uint64_t count, const uint32_t v[3]) {
    weight = count;
    for (int ch = 0; ch < 3; ++ch) {
      sum[ch] = count * v[ch];
      squares[ch] = count * v[ch] * v[ch];
    }
  }
  void Add(const Moments& o) {
    weight += o.weight;
    for (int ch = 0; ch < 3; ++ch) sum[ch] += o.sum[ch], squares[ch] += o.squares[ch];
  }
  void Subtract(const Moments& o) {
    weight -= o.weight;
    for (int ch = 0; ch < 3; ++ch) sum[ch] -= o.sum[ch], squares[ch] -= o.squares[ch];
  }
  // As Sums::Mean.
  uint32_t Mean() const {
    const double w = double(weight);
    return Pack(uint32_t(4.0 * double(sum[0]) / w), uint32_t(4.0 * double(sum[1]) / w),
                uint32_t(4.0 * double(sum[2]) / w));
  }
  // Sum of count x Distance(code, colour) over the set.
  double ErrorAbout(uint32_t colour) const {
    const uint64_t m[3] = {(colour >> 18) & 63, (colour >> 10) & 63, (colour >> 2) & 63};
    uint64_t error = 0;
    for (int ch = 0; ch < 3; ++ch) error += squares[ch] + m[ch] * m[ch] * weight - 2 * m[ch] * sum[ch];
    return double(error);
  }
};

struct Box {
  uint32_t start = 0;
  uint32_t count = 0;
  uint32_t colour = 0;
  double error = 0;
  SplitRecord split;
};

}  // namespace

void SplitColorBox(uint32_t* codes, uint32_t count, const uint64_t* histogram, uint32_t* lowCount,
                   SplitRecord* record) {
  MakeSquaredDifferences();
  if (count <= 2) {
    uint32_t a = codes[0], b = count == 2 ? codes[1] : codes[0];
    record->lowColour = Pack(Widen(Red6(a)), Widen(Green6(a)), Widen(Blue6(a)));
    record->highColour = Pack(Widen(Red6(b)), Widen(Green6(b)), Widen(Blue6(b)));
    record->lowError = record->highError = 0;
    record->lowCount = 1;
    *lowCount = 1;
    return;
  }
  // Candidate i keeps a code low when each channel whose bit (64 red, 128
  // green, 256 blue) is clear in i is at most i % 64. For each of the eight
  // channel choices the low side of threshold t is every code whose largest
  // constrained channel is at most t, so running sums over that largest
  // value give both sides of all 64 thresholds at once. The error about a
  // mean m of one channel is sum(n v^2) - 2 m sum(n v) + m^2 sum(n). All of
  // it is in integers, exactly the values the per-code sums in doubles
  // reach (counts and sums stay far below 2^53).
  static thread_local Moments byLargest[8][64];
  Moments total;
  for (auto& row : byLargest)
    for (auto& m : row) m = Moments{};
  for (uint32_t c = 0; c < count; ++c) {
    const uint32_t code = codes[c];
    const uint32_t v[3] = {Red6(code), Green6(code), Blue6(code)};
    Moments one;
    one.Set(histogram[code], v);
    total.Add(one);
    for (uint32_t choice = 0; choice < 8; ++choice) {
      uint32_t largest = 0;
      for (uint32_t ch = 0; ch < 3; ++ch)
        if (!(choice & (1u << ch)) && v[ch] > largest) largest = v[ch];
      byLargest[choice][largest].Add(one);
    }
  }
  for (auto& row : byLargest)
    for (uint32_t t = 1; t < 64; ++t) row[t].Add(row[t - 1]);

  double bestTotal = std::numeric_limits<double>::infinity();
  uint32_t bestCandidate = 0;
  SplitRecord best;
  for (uint32_t i = 0; i < 512; ++i) {
    const Moments& low = byLargest[i >> 6][i % 64];
    Moments high = total;
    high.Subtract(low);
    if (low.weight == 0 || high.weight == 0) continue;
    const uint32_t lowColour = low.Mean(), highColour = high.Mean();
    const double lowError = low.ErrorAbout(lowColour), highError = high.ErrorAbout(highColour);
    if (lowError + highError < bestTotal) {
      bestTotal = lowError + highError;
      bestCandidate = i;
      best.lowColour = lowColour;
      best.highColour = highColour;
      best.lowError = lowError;
      best.highError = highError;
    }
  }
  // Partition: high codes go to the back.
  const Thresholds th(bestCandidate);
  uint32_t front = 0, back = count;
  while (front < back) {
    if (th.High(codes[front])) {
      --back;
      uint32_t t = codes[front];
      codes[front] = codes[back];
      codes[back] = t;
    } else {
      ++front;
    }
  }
  best.lowCount = front;
  *record = best;
  *lowCount = front;
}

int QuantizeColors(ProgressCallback progress, int high, int low, int colours, int start, uint64_t* histogram,
                   uint8_t* palette) {
  MakeSquaredDifferences();
  if (colours <= 0 || start < 0 || start + colours > 256 || low < 0 || high < 0) return 0;
  // Pixels that already match a reserved colour take no free slot.
  auto clear = [&](int entry) {
    const uint8_t* e = palette + 3 * entry;
    histogram[ColorCode(e[0] >> 2, e[1] >> 2, e[2] >> 2)] = 0;
  };
  for (int e = start; e < start + low && e < start + colours; ++e) clear(e);
  for (int e = start + colours - high; e < start + colours; ++e)
    if (e >= start) clear(e);

  std::vector<uint32_t> codes;
  for (uint32_t c = 0; c < kColorCodes; ++c)
    if (histogram[c]) codes.push_back(c);
  if (codes.empty()) return 0;

  const int n = colours - low - high;
  if (n <= 0) return 0;
  std::vector<Box> boxes(1);
  {
    Sums all;
    for (uint32_t c : codes) all.Add(c, double(histogram[c]));
    boxes[0].count = uint32_t(codes.size());
    boxes[0].colour = all.Mean();
    boxes[0].error = ErrorAbout(codes.data(), boxes[0].count, histogram, boxes[0].colour);
  }
  int made = n == 1 ? 1 : 0;
  if (n > 1) {
    int b = 1;
    for (;;) {
      char text[64];
      std::snprintf(text, sizeof text, "Reducing the number of colors (%i%%)...", 100 * (b - 1) / n + 1);
      if (progress && progress(b == 1 ? ProgressNow : ProgressThrottled, text)) {
        made = b;
        break;
      }
      Box& newest = boxes[b - 1];
      uint32_t lowCount;
      SplitColorBox(codes.data() + newest.start, newest.count, histogram, &lowCount, &newest.split);
      int chosen = 0;
      double bestGain = -std::numeric_limits<double>::infinity();
      for (int i = 0; i < b; ++i) {
        double gain = boxes[i].error - boxes[i].split.lowError - boxes[i].split.highError;
        if (gain > bestGain) {
          bestGain = gain;
          chosen = i;
        }
      }
      if (bestGain == 0) {
        made = b;
        break;
      }
      Box& box = boxes[chosen];
      Box added;
      added.start = box.start + box.split.lowCount;
      added.count = box.count - box.split.lowCount;
      added.colour = box.split.highColour;
      added.error = box.split.highError;
      box.count = box.split.lowCount;
      box.colour = box.split.lowColour;
      box.error = box.split.lowError;
      boxes.push_back(added);
      if (b == n - 1) {
        made = n;
        break;
      }
      Box& again = boxes[chosen];
      SplitColorBox(codes.data() + again.start, again.count, histogram, &lowCount, &again.split);
      ++b;
    }
  }

  // Slot matching: each new colour goes to the free slot whose colour is
  // nearest, the same position winning ties.
  uint8_t* slots = palette + 3 * (start + low);
  std::vector<bool> colourDone(size_t(made), false), slotDone(size_t(n), false);
  for (int round = 0; round < made; ++round) {
    int bi = -1, bj = -1;
    uint32_t bestCost = std::numeric_limits<uint32_t>::max();
    for (int i = 0; i < made && bestCost != 0; ++i) {
      if (colourDone[i]) continue;
      const uint32_t c = boxes[i].colour;
      const int r = int(c >> 16), g = int((c >> 8) & 255), bl = int(c & 255);
      for (int j = 0; j < n; ++j) {
        if (slotDone[j]) continue;
        const uint8_t* s = slots + 3 * j;
        uint32_t cost = 2 * uint32_t((r - s[0]) * (r - s[0]) + (g - s[1]) * (g - s[1]) + (bl - s[2]) * (bl - s[2])) +
                        (i != j ? 1 : 0);
        if (cost < bestCost) {
          bestCost = cost;
          bi = i;
          bj = j;
          if (cost == 0) break;
        }
      }
    }
    colourDone[bi] = slotDone[bj] = true;
    const uint32_t c = boxes[bi].colour;
    slots[3 * bj] = uint8_t(c >> 16);
    slots[3 * bj + 1] = uint8_t(c >> 8);
    slots[3 * bj + 2] = uint8_t(c);
  }
  return made;
}
