// The BITMAP commands.
#include <algorithm>
#include <cstdio>

#include "commands.h"
#include "interp.h"
#include "params.h"
#include "screen.h"
#include "text.h"

namespace script {

namespace {

// A bitmap parameter: a number naming an allocated bitmap.
ScriptBitmap& ReadBitmap(ScriptState& s) {
  // The number goes back to text because BitmapNumber takes text, just as CmdBitmapFree hands it a
  // variable's value. The result refers to the table's own bitmap, so two reads in one command may
  // give the same object.
  const int32_t n = ReadNumber(s);
  return BitmapAt(s, BitmapNumber(s, std::to_string(n), false));
}

// A pixel position at or beyond an edge, negative included, moves to the last column or row.
int64_t ClampToEdge(int64_t v, uint32_t size) { return v < 0 || v >= int64_t(size) ? int64_t(size) - 1 : v; }

// Palette entries outside 0-255 read 0 and take nothing.
bool PaletteIndex(int32_t index) { return index >= 0 && index < 256; }

int32_t ReadColour(ScriptState& s) { return ReadNumber(s); }

// Shared body of the three copies to the screen. The order of the reads is the command's syntax:
// bitmap, mask (mask form only), x, y, colour (not in the plain form). Moving a read changes which
// parameter a script's value lands in.
void ToScreen(ScriptState& s, CopyMode::Kind kind) {
  RequireWindow(s);
  const ScriptBitmap& bitmap = ReadBitmap(s);
  CopyMode mode;
  mode.kind = kind;
  // The mode only borrows the mask, so that bitmap has to stay allocated until the copy returns.
  if (kind == CopyMode::kMask) mode.mask = &ReadBitmap(s);
  const int32_t x = ReadNumber(s);
  const int32_t y = ReadNumber(s);
  // Only the low byte of the colour counts: 256 becomes 0 and -1 becomes 255.
  if (kind != CopyMode::kPlain) mode.colour = uint8_t(ReadColour(s));
  BitmapToScreen(s, bitmap, x, y, mode);
}

// Like ToScreen, but with the destination read before the source. Both may name the same bitmap,
// since CopyBlock picks a copying direction that suits the overlap.
void ToBitmap(ScriptState& s, CopyMode::Kind kind) {
  ScriptBitmap& dest = ReadBitmap(s);
  const ScriptBitmap& source = ReadBitmap(s);
  CopyMode mode;
  mode.kind = kind;
  if (kind == CopyMode::kMask) mode.mask = &ReadBitmap(s);
  const int32_t x = ReadNumber(s);
  const int32_t y = ReadNumber(s);
  if (kind != CopyMode::kPlain) mode.colour = uint8_t(ReadColour(s));
  BitmapToBitmap(dest, source, x, y, mode);
}

// A bitmap without a palette answers 0, which a script cannot tell from palette entry 0.
void PaletteIndexCommand(ScriptState& s, uint8_t (*pick)(const Palette&)) {
  const std::string var = ReadVar(s);
  const ScriptBitmap& bitmap = ReadBitmap(s);
  SetVarNumber(s, var, bitmap.hasPalette ? pick(bitmap.palette) : 0);
}

}  // namespace

void CmdBitmapAlloc(ScriptState& s) {
  const std::string var = ReadVar(s);
  const int32_t width = ReadNumber(s);
  const int32_t height = ReadNumber(s);
  const int slot = AllocBitmap(s, width, height);
  // With numbers starting at 9000, slot 5 gives 9005. A refused allocation stores 0, which lies
  // outside the bitmap numbers, so scripts can test for it.
  SetVarNumber(s, var, slot < 0 ? 0 : kFirstBitmapNumber + slot);
}

void CmdBitmapFree(ScriptState& s) {
  const std::string var = ReadVar(s);
  // The parameter is a variable's name, not a number, because the variable is emptied afterwards.
  // Another variable holding the same number keeps it.
  FreeBitmap(s, BitmapNumber(s, GetVarValue(s, var), false));
  SetVar(s, var, "");
}

void CmdBitmapWidth(ScriptState& s) {
  const std::string var = ReadVar(s);
  SetVarNumber(s, var, int32_t(ReadBitmap(s).width));
}

void CmdBitmapHeight(ScriptState& s) {
  const std::string var = ReadVar(s);
  SetVarNumber(s, var, int32_t(ReadBitmap(s).height));
}

void CmdBitmapList(ScriptState& s) {
  RequireWindow(s);
  for (size_t slot = 0; slot < kBitmapSlots; ++slot) {
    if (!s.bitmaps[slot]) continue;
    char line[96];
    // The fixed text takes 27 characters and three ints at most 11 each, 60 in all, so the line
    // fits the buffer.
    std::snprintf(line, sizeof line, "Number: %i  Width: %i  Height: %i", int(kFirstBitmapNumber + slot),
                  int(s.bitmaps[slot]->width), int(s.bitmaps[slot]->height));
    if (DebugOpen(s))
      DebugLine(s, line);
    else
      PrintLine(s, line);
  }
  SkipLeadingBlanks(s);
}

void CmdBitmapClear(ScriptState& s) {
  ScriptBitmap& bitmap = ReadBitmap(s);
  const int32_t colour = ReadColour(s);
  std::fill(bitmap.pixels.begin(), bitmap.pixels.end(), uint8_t(colour));
}

void CmdBitmapChangeColor(ScriptState& s) {
  ScriptBitmap& bitmap = ReadBitmap(s);
  const auto from = uint8_t(ReadColour(s));
  const auto to = uint8_t(ReadColour(s));
  // Both colours are already cut to bytes, so a from value of 256 replaces the pixels that hold 0.
  std::replace(bitmap.pixels.begin(), bitmap.pixels.end(), from, to);
}

void CmdBitmapSetPixel(ScriptState& s) {
  ScriptBitmap& bitmap = ReadBitmap(s);
  const int32_t x = ReadNumber(s);
  const int32_t y = ReadNumber(s);
  const int32_t colour = ReadColour(s);
  const Surface surface = BitmapSurface(bitmap);
  // This has to come before the clamping: for a side of 0 ClampToEdge gives -1, which would
  // address memory before the pixels.
  if (!surface.top) return;
  // In a bitmap 10 pixels wide, x 10 and x -3 both write column 9.
  surface.Row(ClampToEdge(y, bitmap.height))[ClampToEdge(x, bitmap.width)] = uint8_t(colour);
}

void CmdBitmapGetPixel(ScriptState& s) {
  const std::string var = ReadVar(s);
  ScriptBitmap& bitmap = ReadBitmap(s);
  const int32_t x = ReadNumber(s);
  const int32_t y = ReadNumber(s);
  const Surface surface = BitmapSurface(bitmap);
  SetVarNumber(s, var, surface.top ? surface.Row(ClampToEdge(y, bitmap.height))[ClampToEdge(x, bitmap.width)] : 0);
}

void CmdBitmapLine(ScriptState& s) {
  ScriptBitmap& bitmap = ReadBitmap(s);
  int32_t v[5];
  // The loop fixes the order of the reads; as arguments of one call they could be evaluated in any
  // order.
  for (int32_t& n : v) n = ReadNumber(s);
  DrawLine(BitmapSurface(bitmap), v[0], v[1], v[2], v[3], uint8_t(v[4]));
}

void CmdBitmapBox(ScriptState& s) {
  ScriptBitmap& bitmap = ReadBitmap(s);
  int32_t v[5];
  for (int32_t& n : v) n = ReadNumber(s);
  // The third and fourth values are sizes, turned here into the opposite corner. The sum is made
  // in 64 bits because two large int32 values would overflow.
  DrawBoxOutline(BitmapSurface(bitmap), v[0], v[1], int64_t(v[0]) + v[2], int64_t(v[1]) + v[3], uint8_t(v[4]));
}

void CmdBitmapFilledBox(ScriptState& s) {
  ScriptBitmap& bitmap = ReadBitmap(s);
  int32_t v[5];
  for (int32_t& n : v) n = ReadNumber(s);
  // Here the third and fourth values go on as read, whereas the outline adds them to the corner
  // first.
  FillRect(BitmapSurface(bitmap), v[0], v[1], v[2], v[3], uint8_t(v[4]));
}

void CmdBitmapText(ScriptState& s) {
  ScriptBitmap& bitmap = ReadBitmap(s);
  const int32_t x = ReadNumber(s);
  const int32_t y = ReadNumber(s);
  const std::string text = ReadText(s);
  DrawFontText(s, text, BitmapSurface(bitmap), x, y);
}

void CmdBitmapFromScreen(ScriptState& s) {
  RequireWindow(s);
  ScriptBitmap& bitmap = ReadBitmap(s);
  const int32_t x = ReadNumber(s);
  const int32_t y = ReadNumber(s);
  ScreenToBitmap(s, bitmap, x, y);
}

void CmdBitmapToScreen(ScriptState& s) { ToScreen(s, CopyMode::kPlain); }
void CmdBitmapToScreenTrans(ScriptState& s) { ToScreen(s, CopyMode::kTrans); }
void CmdBitmapToScreenMask(ScriptState& s) { ToScreen(s, CopyMode::kMask); }
void CmdBitmapToBitmap(ScriptState& s) { ToBitmap(s, CopyMode::kPlain); }
void CmdBitmapToBitmapTrans(ScriptState& s) { ToBitmap(s, CopyMode::kTrans); }
void CmdBitmapToBitmapMask(ScriptState& s) { ToBitmap(s, CopyMode::kMask); }

void CmdBitmapGetPalette(ScriptState& s) {
  ScriptBitmap& bitmap = ReadBitmap(s);
  // This is a copy, so later changes to the screen's palette do not reach the bitmap.
  bitmap.palette = s.screen.palette;
  bitmap.hasPalette = true;
}

void CmdBitmapSetPalette(ScriptState& s) {
  const ScriptBitmap& bitmap = ReadBitmap(s);
  // When the screen already has these colours, the palette is neither loaded nor announced again.
  if (!bitmap.hasPalette || bitmap.palette == s.screen.palette) return;
  LoadPalette(s, bitmap.palette);
  NewPalette(s);
}

void CmdBitmapFadeInPalette(ScriptState& s) {
  const ScriptBitmap& bitmap = ReadBitmap(s);
  if (bitmap.hasPalette) FadeIn(s, bitmap.palette);
}

void CmdBitmapPaletteToPalette(ScriptState& s) {
  ScriptBitmap& dest = ReadBitmap(s);
  const ScriptBitmap& source = ReadBitmap(s);
  dest.hasPalette = source.hasPalette;
  // A source without a palette takes the destination's away too, and the old entries are reset
  // along with the flag.
  dest.palette = source.hasPalette ? source.palette : Palette{};
}

void CmdBitmapGetPaletteValue(ScriptState& s) {
  const std::string var = ReadVar(s);
  const ScriptBitmap& bitmap = ReadBitmap(s);
  const int32_t index = ReadNumber(s);
  int32_t value = 0;
  if (bitmap.hasPalette && PaletteIndex(index)) {
    const uint8_t* e = bitmap.palette.data() + 3 * index;
    // The first byte is the lowest: an entry of 1, 2, 3 reads 1 + 512 + 196608 = 197121.
    value = e[0] + (e[1] << 8) + (e[2] << 16);
  }
  SetVarNumber(s, var, value);
}

void CmdBitmapSetPaletteValue(ScriptState& s) {
  ScriptBitmap& bitmap = ReadBitmap(s);
  const int32_t index = ReadNumber(s);
  // Unsigned, so that the shifts below are plain for negative values as well; bits 24 to 31 are
  // dropped.
  const auto value = uint32_t(ReadNumber(s));
  // Checked before a palette is made, so a bad index does not give the bitmap one.
  if (!PaletteIndex(index)) return;
  if (!bitmap.hasPalette) {
    bitmap.palette = Palette{};
    bitmap.hasPalette = true;
  }
  uint8_t* e = bitmap.palette.data() + 3 * index;
  e[0] = uint8_t(value);
  e[1] = uint8_t(value >> 8);
  e[2] = uint8_t(value >> 16);
}

void CmdBitmapGetBrightestPaletteIndex(ScriptState& s) { PaletteIndexCommand(s, BrightestIndex); }
void CmdBitmapGetDarkestPaletteIndex(ScriptState& s) { PaletteIndexCommand(s, DarkestIndex); }

}  // namespace script
