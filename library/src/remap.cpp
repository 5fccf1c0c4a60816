// Colour remapping: the decoder's output values are rewritten so that it
// writes indexes of another palette at no cost per pixel.
#include <cstring>
#include <initializer_list>

#include "movie.h"
#include "palette_layout.h"
#include "tables.h"
#include "trees.h"

namespace flivo {

// Rewrites the output halves of the colour and full trees (both bytes) and
// of the solid type values (the colour byte) from the unchanged coded
// values, so a later translation replaces an earlier one.
void TranslateColors(uint8_t* tables, const uint8_t table[256]) {
  const uint32_t marker = NodeMarker(tables);
  TreeRecord* rec = Records(tables);
  const uint32_t zero = table[0] | (table[0] << 8);
  for (int t : {kColourTree, kFullTree}) rec[t].reset = (rec[t].reset & 0xFFFF) | (zero << 16);
  for (int t : {kColourTree, kFullTree, kTypeTree}) {
    uint8_t* area = tables + AreaOffset(tables, t);
    const uint32_t words = AreaSize(tables, t) / 4;
    for (uint32_t i = 0; i < words; ++i) {
      uint32_t w = LoadU32(area + 4 * i);
      uint32_t coded = w & 0xFFFF;
      if (coded == marker) continue;
      uint32_t out;
      if (t == kTypeTree) {
        if ((coded & 3) != 3) continue;
        out = (w >> 16 & 0xFF) | (table[coded >> 8] << 8);
      } else {
        out = table[coded & 0xFF] | (table[coded >> 8] << 8);
      }
      StoreU32(area + 4 * i, coded | (out << 16));
    }
  }
}

}  // namespace flivo

using namespace flivo;

extern "C" {

void FlivoColorRemap(FlivoMovie* m, const void* palette, uint32_t count, uint32_t flags) {
  if (!m) return;
  ServiceSound(m);
  if (count == 0 || !palette) return;  // nothing to choose from: the translation stays
  if (count > 256) count = 256;
  const PaletteLayout layout(flags);
  const uint32_t size = layout.size, pr = layout.red, pg = layout.green, pb = layout.blue;
  const auto* pal = static_cast<const uint8_t*>(palette);
  uint8_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    const int r = m->Palette[3 * i], g = m->Palette[3 * i + 1], b = m->Palette[3 * i + 2];
    uint32_t e = i < count ? i : 0;
    uint32_t best = 0xFFFFFFFFu, choice = e;
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t* p = pal + e * size;
      int dr = p[pr] - r, dg = p[pg] - g, db = p[pb] - b;
      uint32_t d = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
      if (d < best) {
        best = d;
        choice = e;
        if (d == 0) break;
      }
      if (++e == count) e = 0;
    }
    table[i] = static_cast<uint8_t>(choice);
  }
  TranslateColors(S(m)->tables, table);
}

void FlivoColorTrans(FlivoMovie* m, const uint8_t* table) {
  if (!m || !table) return;
  ServiceSound(m);
  TranslateColors(S(m)->tables, table);
  ServiceSound(m);
}

}  // extern "C"
