// Colour quantiser: turns a histogram of 18-bit colours into at most n
// palette colours by splitting boxes of colours one at a time (always the
// split that removes the most squared error, 512 candidate thresholds per
// box), and writes them into the free slots of a palette range so that each
// new colour lands on the slot whose old colour is closest to it.
#pragma once
#include <cstdint>

#include "framework.h"

// Histogram size: one counter per ColorCode.
constexpr uint32_t kColorCodes = 262144;

// red6 << 12 | green6 << 6 | blue6 of 6-bit components.
constexpr uint32_t ColorCode(uint32_t red6, uint32_t green6, uint32_t blue6) {
  return red6 << 12 | green6 << 6 | blue6;
}

// Entry 64 x a + b = (a - b)^2 for 6-bit a and b; filled by
// MakeSquaredDifferences (once per process, safe to call again).
extern uint16_t SquaredDifferences[4096];
void MakeSquaredDifferences();

// Best split of a box, as found by SplitColorBox.
struct SplitRecord {
  uint32_t lowColour = 0;   // red << 16 | green << 8 | blue, 8-bit components
  uint32_t highColour = 0;
  double lowError = 0;
  double highError = 0;
  uint32_t lowCount = 0;
};

// Reduces the histogram (counters indexed by ColorCode) to at most
// colours - low - high colours placed in the free slots start + low ..
// start + colours - high - 1 of the palette (768 bytes, red, green, blue).
// The counters of the reserved entries' colours are cleared. Reports
// "Reducing the number of colors (N%)..." through `progress` (may be null);
// a cancel keeps the boxes made so far. Returns the number of colours placed
// (0 for an empty histogram, palette unchanged).
int QuantizeColors(ProgressCallback progress, int high, int low, int colours, int start, uint64_t* histogram,
                   uint8_t* palette);

// Finds the best of the 512 candidate splits of a box of `count` codes and
// partitions the codes in place, the low part first.
void SplitColorBox(uint32_t* codes, uint32_t count, const uint64_t* histogram, uint32_t* lowCount,
                   SplitRecord* record);
