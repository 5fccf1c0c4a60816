// The script screen: the video window's 8-bit buffer that SCREENGRAPHICS
// opens, the palette model every graphics command shares (the current
// palette, locked entries, fades, darkest and brightest colours) and the
// drawing routines on the screen. Coordinates named "script" have the
// screen origin still to add; "buffer" coordinates count from the
// picture's top left pixel.
#pragma once
#include <cstdint>

#include "bitmaps.h"
#include "flivobuf.h"
#include "state.h"

namespace script {

// The open screen's buffer, or null without a window.
FlivoBuffer* ScreenBuffer();
// The buffer seen top row first (width 0 without a window).
Surface ScreenSurface();
// Shows the buffer rectangle (clipped to the buffer) in the window.
void ScreenBlit(int64_t x, int64_t y, int64_t width, int64_t height);
// Closes the video window (screen-change hooks first); the palette, the
// locks, the style and the title stay for the next SCREENGRAPHICS.
void CloseScreen(ScriptState& s);

// The default palette: a grey, a red, a green and a blue ramp of 0..63.
Palette DefaultPalette();
// Copies the source's unlocked entries into the current palette.
void LoadPalette(ScriptState& s, const Palette& source);
// Every unlocked entry becomes (v, v, v).
void GreyPalette(ScriptState& s, uint8_t v);
// Hands the current palette to the buffer and counts the change.
void NewPalette(ScriptState& s);
// Realises the buffer's palette (redrawing all on a display that is not
// exactly 256 colours).
void ShowPalette(ScriptState& s);
// 16 steps towards the target, FadeStepTime apart, then the target itself.
void FadeIn(ScriptState& s, const Palette& target);
// 16 steps of 4 darker; the current palette stays faded.
void FadeOut(ScriptState& s);
uint8_t DarkestIndex(const Palette& palette);
uint8_t BrightestIndex(const Palette& palette);

// Placement of a width x height picture: x or y of -1 centres it in the
// client area; any other x is rounded down to a multiple of 4. Script
// coordinates in and out.
void PlaceOnScreen(ScriptState& s, int64_t* x, int64_t* y, int64_t width, int64_t height);

// Draws a line downwards from the upper end point, Bresenham with the
// error terms of the original; pixels outside the surface are skipped (and
// the steps far outside are jumped, so a long line costs only what lies on
// the surface).
void DrawLine(const Surface& surface, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t colour);
// The outline of the rectangle with corners (x1, y1) and (x2, y2): top left
// to right, right side down, bottom right to left, left side up.
void DrawBoxOutline(const Surface& surface, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t colour);
// Fills the part of the rectangle that lies on the surface; nothing for a
// width or height of 0 or less.
void FillRect(const Surface& surface, int64_t x, int64_t y, int64_t width, int64_t height, uint8_t colour);

}  // namespace script
