// Run-length coded 8 and 4-bit bitmap data, as bitmaps and AVI frames store
// it: runs of one value (two alternating nibbles for 4 bits), literal runs
// padded to whole 16-bit words, end of line, end of picture and jumps.
#pragma once
#include <cstddef>
#include <cstdint>

// Decodes data onto a width x height picture whose rows count from the
// bottom: row y starts at bottomRow + y * rowStep. Pixels beyond the picture
// are dropped and pixels the data jumps over or leaves out keep their value,
// so that a frame can build on the one before. Stops at the end of the
// data, at the end-of-picture code or above the top row. Returns whether
// the stream ends properly (an end-of-picture code, or every row passed)
// rather than running out of bytes first, so the pass that decodes a
// picture also tells whether its stream was whole.
bool DecodeRle(const uint8_t* data, size_t size, bool four, uint32_t width, uint32_t height,
               uint8_t* bottomRow, ptrdiff_t rowStep);
