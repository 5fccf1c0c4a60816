// Block analysis for the encoder: for a 4 x 4 block of palette indexes, the
// best single colour (solid) and the best colour pair with its 16-bit mask
// (two-colour), each with its error against the block's own pixels. Errors
// are sums of colour distances from a 256 x 256 table of the palette.
#pragma once
#include <cstdint>
#include <vector>

constexpr uint32_t kUnusableError = 0x0FFFFFFF;

// Distances between palette entries and the entries' brightness, made from
// one palette; the palette window limits the solid-colour search.
struct DistanceTable {
  uint32_t distance[256 * 256];  // [i * 256 + j] = dR^2 + (6 dG^2) / 5 + dB^2
  uint32_t brightness[256];      // R + G + B
  uint32_t windowStart = 0;      // first index of the palette window (/I)
  uint32_t windowCount = 256;    // entries in the window (/Q)
  // The palette itself.
  int32_t red[256], green[256], blue[256];
  // Per channel, row of mean cells (see below) and entry: the weighted
  // square distance w d^2 (w 5, 6, 5) from the entry's value to the nearest
  // and to the farthest value of the row.
  uint32_t nearTerm[3][32][256], farTerm[3][32][256];
  // For the solid search: per cell of mean colours (8 levels a side,
  // cell (r, g, b) numbered (r * 32 + g) * 32 + b) the window entries that
  // can be the best colour of a block whose mean lies in it, made when
  // first asked for. candidateAt[c] is the place of cell c's list in
  // candidates times 512 plus its length (the entries in index order),
  // 0xFFFFFFFF while not made.
  // The lists hold for the palette and the window they were made with.
  mutable std::vector<uint32_t> candidateAt;
  mutable std::vector<uint8_t> candidates;
  mutable uint32_t candidateWindowStart = 0, candidateWindowCount = 0;
};

// Fills the table from a palette of 256 x red, green, blue; the window is
// left as it is.
void MakeDistanceTable(const uint8_t* palette, DistanceTable& table);

struct SolidChoice {
  uint32_t error = kUnusableError;
  uint8_t colour = 0;
  bool found = false;  // a candidate's sum completed below kUnusableError
};

// The palette index of the window whose summed distance to the n colours
// (weighted by their counts) is smallest; the lowest index wins ties.
SolidChoice BestSolidColour(uint32_t n, const uint8_t* colours, const uint32_t* counts, const DistanceTable& table);

struct BlockResult {
  uint32_t solidError = 0;
  uint8_t solidColour = 0;
  uint32_t twoColourError = 0;
  // Bits 24-31 the colour of the 1 bits, 16-23 the colour of the 0 bits,
  // 0-15 the mask (bit k for pixel k; bit 15 is always 0).
  uint32_t twoColourDesc = 0;
};

// Analyses 16 palette indexes (rows top to bottom). A block of one colour
// leaves twoColourDesc as it was.
void AnalyseBlock(const uint8_t* block, const DistanceTable& table, BlockResult& result);

// The four pixels of row r (0..3) of a two-colour descriptor, left to right.
void ExpandTwoColourRow(uint32_t desc, uint32_t row, uint8_t* pixels);
