// Palette management: palette builds, remap tables, the colour cache and the
// row converters. See palette.h.
#include "palette.h"

#include <cstdio>
#include <cstring>

#include "quantiser.h"

// Row order is entry order: PutSystemColors copies rows 0-9 and 10-19 as raw bytes into the two
// ends of the palette.
const uint8_t SystemColors[20][3] = {
    {0, 0, 0},       {128, 0, 0},     {0, 128, 0},     {128, 128, 0},   {0, 0, 128},
    {128, 0, 128},   {0, 128, 128},   {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},     {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

namespace {

constexpr uint32_t kBuildNever = 32000;  // /U at or above this: no periodic builds

void PutSystemColors(uint8_t* palette) {
  std::memcpy(palette, SystemColors[0], 30);
  std::memcpy(palette + 3 * 246, SystemColors[10], 30);
}

// Distance reads a table that is all zeros until this has run; every colour would then match the
// first entry of the range.
void EnsureSquares() {
  static bool made = false;
  if (!made) {
    MakeSquaredDifferences();
    made = true;
  }
}

// Distance of 6-bit components to palette entry i (8-bit components).
uint32_t Distance(const uint8_t* palette, uint32_t i, uint32_t r6, uint32_t g6, uint32_t b6) {
  // The shift brings 8-bit components to the 6 bits of the table index: 128 becomes 32, which
  // against r6 = 63 adds 31 x 31 = 961.
  const uint8_t* p = palette + 3 * i;
  return SquaredDifferences[64 * r6 + (p[0] >> 2)] + SquaredDifferences[64 * g6 + (p[1] >> 2)] +
         SquaredDifferences[64 * b6 + (p[2] >> 2)];
}

// The first entry of the range with the smallest distance (0 ends the search).
uint32_t Nearest(const GraphicsInput* in, uint32_t r6, uint32_t g6, uint32_t b6, uint32_t* distance) {
  // An empty range thus returns PaletteStart. The strict comparison below keeps the lowest index
  // among equal distances.
  uint32_t best = in->PaletteStart, bestDistance = 0xFFFFFFFFu;
  for (uint32_t i = in->PaletteStart; i < in->PaletteStart + in->PaletteColors; ++i) {
    uint32_t d = Distance(in->Palette, i, r6, g6, b6);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  *distance = bestDistance;
  return best;
}

// Searches only on a cache miss. An entry holds index + 256, so 0 means not searched yet: index 5
// is stored as 261, and the cast to 8 bits gives 5 again. Entries hold for one palette only, hence
// the clearing in GraphicsNextFrame.
uint8_t Cached(GraphicsInput* in, uint32_t r6, uint32_t g6, uint32_t b6) {
  uint16_t& entry = in->ColorCache[ColorCode(r6, g6, b6)];
  if (entry >= 256) return uint8_t(entry);
  uint32_t d;
  uint32_t i = Nearest(in, r6, g6, b6, &d);
  entry = uint16_t(i + 256);
  return uint8_t(i);
}

void RowCopy8(GraphicsInput*, uint8_t* d, const uint8_t* s, uint32_t n) { std::memcpy(d, s, n); }
// The high half of a byte is the left pixel: 0x3A gives 3, then 10.
void RowUnpack4(GraphicsInput*, uint8_t* d, const uint8_t* s, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x) d[x] = (x & 1) ? s[x / 2] & 15 : s[x / 2] >> 4;
}
void RowRemap8(GraphicsInput* in, uint8_t* d, const uint8_t* s, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x) d[x] = in->RemapTable[s[x]];
}
void RowRemap4(GraphicsInput* in, uint8_t* d, const uint8_t* s, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x) d[x] = in->RemapTable[(x & 1) ? s[x / 2] & 15 : s[x / 2] >> 4];
}
// Pixels have 5 bits a component, low byte first, top bit ignored. Doubling gives 6-bit values up
// to 62; CountRow does the same, so the colour looked up is the one that was counted.
void RowNearest16(GraphicsInput* in, uint8_t* d, const uint8_t* s, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x) {
    uint32_t p = s[2 * x] | s[2 * x + 1] << 8;
    d[x] = Cached(in, 2 * ((p >> 10) & 31), 2 * ((p >> 5) & 31), 2 * (p & 31));
  }
}
void RowNearest24(GraphicsInput* in, uint8_t* d, const uint8_t* s, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x, s += 3) d[x] = Cached(in, s[2] >> 2, s[1] >> 2, s[0] >> 2);
}
void RowNearest32(GraphicsInput* in, uint8_t* d, const uint8_t* s, uint32_t n) {
  for (uint32_t x = 0; x < n; ++x, s += 4) d[x] = Cached(in, s[2] >> 2, s[1] >> 2, s[0] >> 2);
}

// Adds one to the counter of each pixel's colour code.
void CountRow(const GraphicsInput* src, uint64_t* histogram, const uint8_t* s, uint32_t n) {
  const uint8_t* pal = src->SourcePalette;
  // Indexed pixels are counted by colour, not by index: entries that agree in the top 6 bits of
  // each component share one counter.
  auto indexed = [&](uint32_t i) {
    const uint8_t* p = pal + 3 * i;
    ++histogram[ColorCode(p[0] >> 2, p[1] >> 2, p[2] >> 2)];
  };
  switch (src->FrameBits) {
    case 16:
      for (uint32_t x = 0; x < n; ++x) {
        uint32_t p = s[2 * x] | s[2 * x + 1] << 8;
        ++histogram[ColorCode(2 * ((p >> 10) & 31), 2 * ((p >> 5) & 31), 2 * (p & 31))];
      }
      break;
    case 24:
      for (uint32_t x = 0; x < n; ++x, s += 3) ++histogram[ColorCode(s[2] >> 2, s[1] >> 2, s[0] >> 2)];
      break;
    case 32:
      for (uint32_t x = 0; x < n; ++x, s += 4) ++histogram[ColorCode(s[2] >> 2, s[1] >> 2, s[0] >> 2)];
      break;
    case 4:
      for (uint32_t x = 0; x < n; ++x) indexed((x & 1) ? s[x / 2] & 15 : s[x / 2] >> 4);
      break;
    default:
      for (uint32_t x = 0; x < n; ++x) indexed(s[x]);
      break;
  }
}

// The area outside the copy rectangle counts as code 0: a 100 x 50 copy with 4 extra columns and 2
// extra rows adds 50 x 4 + 2 x 104 = 408 there.
void CountFrame(const GraphicsInput* src, uint64_t* histogram) {
  for (uint32_t y = 0; y < src->CopyHeight; ++y) {
    CountRow(src, histogram, src->SourcePixels + int64_t(y) * src->SourcePitch, src->CopyWidth);
    histogram[0] += src->ExtraWidth;
  }
  histogram[0] += uint64_t(src->ExtraHeight) * (src->CopyWidth + src->ExtraWidth);
}

// True asks the caller to stop; without a callback nothing is cancelled here. Callers pass frame
// numbers that start from 1.
bool ReportFrame(const GraphicsInput* in, int32_t type, uint64_t frame) {
  if (!in->Progress) return false;
  char text[kGraphicsNameChars + 64];
  std::snprintf(text, sizeof text, "%s frame %li of %li...", in->Label, long(frame),
                long(uint64_t(in->FrameCount) + in->FirstFrame));
  return in->Progress(type, text);
}

// Remap table from the source palette to the delivered one (range only).
void MakeRemapTable(GraphicsInput* in) {
  const uint32_t end = in->PaletteStart + in->PaletteColors;
  for (uint32_t s = 0; s < 256; ++s) {
    const uint8_t* c = in->SourcePalette + 3 * s;
    uint32_t r6 = c[0] >> 2, g6 = c[1] >> 2, b6 = c[2] >> 2, d;
    uint32_t best = Nearest(in, r6, g6, b6, &d);
    // An exact match below s gives way to s itself when s matches exactly too.
    if (d == 0 && best < s && s >= in->PaletteStart && s < end && Distance(in->Palette, s, r6, g6, b6) == 0) best = s;
    in->RemapTable[s] = uint8_t(best);
  }
}

// Opens a second reader, so that counting frames ahead does not move the one that delivers them.
// Without a PaletteFile it reads the input's own Name again; FirstFrame 4 and FrameCount 10 pass
// 14 and 5 as frame numbers.
bool OpenPaletteSource(GraphicsInput* in) {
  const char* label = "Analyzing colors in";
  if (in->PaletteFile[0])
    in->PaletteSource = GraphicsOpen(in->Progress, label, nullptr, 2, in->SystemColorMode, in->PaletteColors,
                                     in->PaletteStart, in->PaletteEvery, in->PaletteMode, 0, 0, 0, 0, 0, 0,
                                     in->PaletteFile);
  else
    in->PaletteSource = GraphicsOpen(in->Progress, label, nullptr, in->HalftoneMode, in->SystemColorMode,
                                     in->PaletteColors, in->PaletteStart, in->PaletteEvery, in->PaletteMode,
                                     int32_t(in->FrameCount + in->FirstFrame), int32_t(in->FirstFrame + 1), in->Height,
                                     in->Width, in->CopyY, in->CopyX, in->Name);
  if (in->PaletteSource) return true;
  if (in->Progress) in->Progress(ProgressError, "Error opening palette graphics file.");
  return false;
}

// Build mode's palette step; false when the palette source cannot be opened.
bool BuildNow(GraphicsInput* in, bool* changed) {
  const uint32_t start = in->PaletteStart, end = start + in->PaletteColors;
  // After the first frame only entries outside the range are refreshed. The range keeps the last
  // palette, because QuantizeColors puts new colours into the slots with the nearest old ones,
  // which helps indexes stay steady.
  if (in->FramesRead == 1) {
    std::memcpy(in->Palette, in->SourcePalette, 768);
  } else {
    std::memcpy(in->Palette, in->SourcePalette, 3 * start);
    std::memcpy(in->Palette + 3 * end, in->SourcePalette + 3 * end, 3 * (256 - end));
  }
  in->PaletteBuilt = 1;
  if (!in->PaletteSource && !OpenPaletteSource(in)) return false;
  uint8_t before[768];
  std::memcpy(before, in->Palette, 768);
  uint32_t n = BuildPalette(in->Palette, in->PaletteSource);
  // The frame in hand is the first of the n counted: after n = 5 the next four frames find 4, 3, 2
  // and 1, and the one after them finds 0 and builds again.
  in->PaletteCountdown = n - 1;
  if (n - 1 >= 32768) {
    GraphicsClose(in->PaletteSource);
    in->PaletteSource = nullptr;
  }
  // Only the range is compared, as Nearest sees nothing else. The flag is raised but not lowered,
  // so a change the reader found is kept.
  if (std::memcmp(before + 3 * start, in->Palette + 3 * start, 3 * (end - start)) != 0) *changed = true;
  return true;
}

}  // namespace

uint32_t BuildPalette(uint8_t* palette, GraphicsInput* src) {
  EnsureSquares();
  bool changed = false;
  // A pending frame was read but not counted by the previous /P2 build; reading again here would
  // skip it.
  if (!src->FramePending) {
    changed = GraphicsReadFrame(src);
    if (src->Failed) return 65536;
    src->FramePending = 1;
  }
  const uint32_t start = src->PaletteStart, colours = src->PaletteColors;
  if (src->PaletteEvery >= kBuildNever && src->PaletteMode == 0 && src->Bits <= 8) {
    std::memcpy(palette + 3 * start, src->SourcePalette + 3 * start, 3 * colours);
    if (src->SystemColorMode == 1) PutSystemColors(palette);
    src->FramePending = 0;
    return src->LastFrame ? 65536 : 1;
  }
  auto* histogram = static_cast<uint64_t*>(AlignedAlloc(kColorCodes * sizeof(uint64_t)));
  if (!histogram) return 0;
  std::memset(histogram, 0, kColorCodes * sizeof(uint64_t));
  uint32_t k = 0;
  for (;;) {
    // FramesRead already includes a pending frame, so it is subtracted: with FirstFrame 0 and
    // FramesRead 1 this shows 1 if that frame is pending, otherwise 2.
    if (ReportFrame(src, k == 0 ? ProgressNow : ProgressThrottled,
                    uint64_t(src->FramesRead) + src->FirstFrame + 1 - src->FramePending)) {
      AlignedFree(histogram);
      return 0;
    }
    if (src->FramePending) {
      src->FramePending = 0;
    } else {
      changed = GraphicsReadFrame(src);
      if (src->Failed) {
        k = 65536;
        break;
      }
    }
    // The first frame may carry the change itself; without k > 0 the build would end there with
    // nothing counted.
    if (changed && src->PaletteMode == 2 && k > 0) {
      src->FramePending = 1;  // this frame begins the next palette
      break;
    }
    CountFrame(src, histogram);
    if (src->LastFrame) {
      k = 65536;
      break;
    }
    if (++k >= src->PaletteEvery) break;
  }
  // Reserved entries inside the range: start 0 with 256 colours gives 10 and 10, leaving 236 free;
  // start 250 with 6 colours gives a high of 10, cut to 6.
  int low = 0, high = 0;
  if (src->SystemColorMode != 2) {
    if (start < 10) low = int(10 - start);
    if (start + colours > 246) high = int(start + colours - 246);
    if (low > int(colours)) low = int(colours);
    if (high > int(colours)) high = int(colours);
    // Must come before QuantizeColors, which reads the reserved entries to drop the pixels that
    // already match them.
    PutSystemColors(palette);
  }
  QuantizeColors(src->Progress, high, low, int(colours), int(start), histogram, palette);
  AlignedFree(histogram);
  return k;
}

// Reads a frame, settles the palette, picks a row converter, then fills Pixels. The order matters:
// the converter depends on the depth of the frame just read, and its table or cache on the
// finished palette.
bool GraphicsNextFrame(GraphicsInput* in) {
  if (!in || in->Failed) return false;
  EnsureSquares();
  if (ReportFrame(in, ProgressThrottled, uint64_t(in->FramesRead) + in->FirstFrame + 1)) return false;
  bool changed = GraphicsReadFrame(in);
  if (in->Failed) return false;
  const bool copyMode = !in->PaletteFile[0] && in->PaletteMode == 0 && in->Bits <= 8 && in->PaletteEvery >= kBuildNever;
  bool remap = true;
  if (!copyMode) {
    if (in->PaletteCountdown-- == 0 && !BuildNow(in, &changed)) return false;
    if (in->FrameBits > 8) {
      // Table and cache exclude each other: dropping one makes a later frame of the other depth
      // build it afresh from the current palette.
      AlignedFree(in->RemapTable);
      in->RemapTable = nullptr;
      if (!in->ColorCache) {
        in->ColorCache = static_cast<uint16_t*>(AlignedAlloc(kColorCodes * sizeof(uint16_t)));
        if (!in->ColorCache) return false;
        // Forces the clearing below: a new block may hold anything, and a stray value of 256 or
        // more would pass for a cached index.
        changed = true;
      }
      if (changed) std::memset(in->ColorCache, 0, kColorCodes * sizeof(uint16_t));
      in->Converter = in->FrameBits == 16 ? RowNearest16 : in->FrameBits == 32 ? RowNearest32 : RowNearest24;
      remap = false;
    }
  } else {
    std::memcpy(in->Palette, in->SourcePalette, 768);
    if (in->SystemColorMode == 1) PutSystemColors(in->Palette);
    // Indexes can pass through unchanged only when the delivered palette equals the source's and
    // the range covers all of it.
    if (in->SystemColorMode != 1 && in->PaletteStart == 0 && in->PaletteColors == 256) {
      in->Converter = in->FrameBits == 4 ? RowUnpack4 : RowCopy8;
      remap = false;
    }
  }
  if (remap) {
    in->Converter = in->FrameBits == 4 ? RowRemap4 : RowRemap8;
    if (changed || !in->RemapTable) {
      if (in->SystemColorMode == 1) PutSystemColors(in->Palette);
      AlignedFree(in->ColorCache);
      in->ColorCache = nullptr;
      if (!in->RemapTable) {
        in->RemapTable = static_cast<uint8_t*>(AlignedAlloc(256));
        if (!in->RemapTable) return false;
      }
      MakeRemapTable(in);
    }
  }
  // Only the buffer is rounded up to a multiple of 4 rows, 1081 to 1084; the converting loop still
  // ends at CopyHeight.
  const uint64_t rows = (uint64_t(in->Height) + 3) & ~uint64_t(3);
  if (!in->Pixels) {
    const uint64_t size = rows * in->Pitch;
    // AlignedAlloc takes a 32-bit size, so the cast would cut a larger one short; such sizes are
    // refused, as is 0.
    in->Pixels = size && size <= 0xFFFFFFF0u ? static_cast<uint8_t*>(AlignedAlloc(uint32_t(size))) : nullptr;
    if (!in->Pixels) return false;
    std::memset(in->Pixels, 0, size_t(size));
  }
  for (uint32_t y = 0; y < in->CopyHeight; ++y) {
    uint8_t* dest = in->Pixels + uint64_t(y) * in->Pitch;
    in->Converter(in, dest, in->SourcePixels + int64_t(y) * in->SourcePitch, in->CopyWidth);
    if (in->ExtraWidth) std::memset(dest + in->CopyWidth, 0, in->Pitch - in->CopyWidth);
  }
  if (in->CopyHeight < in->Height)
    std::memset(in->Pixels + uint64_t(in->CopyHeight) * in->Pitch, 0, size_t(in->Height - in->CopyHeight) * in->Pitch);
  return true;
}
