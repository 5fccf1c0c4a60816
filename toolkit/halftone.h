// Halftone filter: copies a high-colour frame into a packed 24-bit frame
// (blue, green, red) and, where a 3 x 3 neighbourhood shows a gentle slope,
// replaces each component by one of 16 levels chosen with an 8 x 8 ordered
// dither. Edges, flat areas, dark areas and the border rows and columns are
// copied unchanged. The quantiser then finds the few levels and the dither
// pattern carries the slope.
#pragma once
#include <cstdint>

// The 64 thresholds, indexed by 8 x column phase + row phase.
extern const uint8_t DitherThresholds[64];

// Each filter writes height rows of 3 x width bytes (no gaps) to `out`; the
// source is the first pixel of the copy rectangle and `sourcePitch` the
// (possibly negative) byte distance from one source row to the next.
void HalftoneFrame24(uint8_t* out, const uint8_t* source, uint32_t width, uint32_t height, int64_t sourcePitch);
void HalftoneFrame32(uint8_t* out, const uint8_t* source, uint32_t width, uint32_t height, int64_t sourcePitch);
// 16-bit little-endian 5-5-5 pixels (bit 15 ignored), components widened by << 3.
void HalftoneFrame16(uint8_t* out, const uint8_t* source, uint32_t width, uint32_t height, int64_t sourcePitch);
// Palette indexes (palette: 256 x red, green, blue); with bitsPerPixel 4, two
// indexes a byte, the left pixel in the high nibble.
void HalftoneFrame8(uint8_t* out, const uint8_t* source, uint32_t width, uint32_t height, int64_t sourcePitch,
                    const uint8_t* palette, uint32_t bitsPerPixel = 8);
