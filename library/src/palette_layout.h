// Layouts of caller palettes: flag 1 = 16-bit components (positions and
// size doubled, low bytes used), 2 = blue first, 4 = 4-byte entries, 8 (with
// 4) = the first byte of each entry skipped.
#pragma once
#include <cstdint>
#include <utility>

namespace flivo {

struct PaletteLayout {
  uint32_t size = 3, red = 0, green = 1, blue = 2;

  explicit PaletteLayout(uint32_t flags) {
    if (flags & 4) {
      size = 4;
      if (flags & 8) red = 1, green = 2, blue = 3;
    }
    if (flags & 2) std::swap(red, blue);
    if (flags & 1) size *= 2, red *= 2, green *= 2, blue *= 2;
  }
};

}  // namespace flivo
