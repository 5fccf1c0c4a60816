// Script text output: the script font (the built-in code page 437 8x16
// glyphs, or cells cut from a bitmap), the text cursor and colours, text
// drawn into bitmaps and printed on the screen.
#pragma once
#include <cstdint>
#include <string>

#include "bitmaps.h"
#include "state.h"

namespace script {

// Fore 7, back 0, transparent 128; the cursor stays.
void ResetTextColours(ScriptState& s);
// Draws the text as one strip of cells with its top left at (x, y) of the
// surface, in the text colours (a colour equal to the transparent one is not
// drawn); what falls outside the surface is cut.
void DrawFontText(ScriptState& s, const std::string& text, const Surface& surface, int64_t x, int64_t y);
// Text at the text cursor on the screen: a leading line feed moves to the
// next line when a whole line still fits; a leading backspace steps back one
// cell and clears it; other text is cut at the right edge and moves the
// cursor on. Nothing without a window.
void PrintText(ScriptState& s, const std::string& text);
// PrintText of the text, then of a line feed (TEXT, lists on the screen).
void PrintLine(ScriptState& s, const std::string& text);
// Back to the built-in font (no bitmap), or cells read from the bitmap.
// The caller has checked 1 <= cell sizes <= 255 and first <= last <= 255.
void SetScriptFont(ScriptState& s, const ScriptBitmap* bitmap, uint32_t cellWidth, uint32_t cellHeight,
                   uint32_t first, uint32_t last);

}  // namespace script
