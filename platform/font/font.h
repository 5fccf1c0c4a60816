// The 8x16 code page 437 glyph font used to draw text in our own windows
// (the status window; the script player's text).
//
// Texts are UTF-8: ASCII draws as itself, other characters through the code
// page 437 position that stands for them, '?' when there is none. Drawing
// clips against the target rectangle.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int kFontWidth = 8;
constexpr int kFontHeight = 16;

// The 16 rows of the glyph at a code page 437 position; bit 7 is the
// leftmost pixel.
const uint8_t* FontGlyph(uint8_t code);
// Code page 437 position of a Unicode code point, or '?' when it has none.
uint8_t FontCodeFromUnicode(uint32_t codePoint);
// Converts UTF-8 text into code page 437 positions (at most size-1 of them,
// NUL-terminated); invalid bytes become '?'. Returns the count.
size_t FontTextToCodes(const char* text, uint8_t* out, size_t size);
// Width in pixels of the text once converted.
int FontTextWidth(const char* text);
// Draws the text's foreground pixels with colour into a 32-bit pixel buffer
// (pitch in pixels), top-left corner of the first glyph at (x, y).
void FontDrawText(uint32_t* pixels, int width, int height, int pitch, int x, int y, const char* text,
                  uint32_t colour);
