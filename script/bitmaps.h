// Script bitmaps: the 8-bit off-screen pictures numbered 9000-9127 (the
// bitmap table in ScriptState), the same objects outside the table (cursor
// images, temporary pictures), and the clipped pixel copies between
// bitmaps and the screen.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "state.h"

namespace script {

// Bitmaps wider or higher than this, or with more pixels than kMaxBitmapPixels,
// are not made.
constexpr uint64_t kMaxBitmapSide = 32768;
constexpr uint64_t kMaxBitmapPixels = uint64_t(1) << 28;
// The table's bitmaps together take at most half the memory available at
// their first allocation, but never less than kMinBitmapBytes; where the
// memory cannot be read, kDefaultBitmapBytes.
constexpr uint64_t kMinBitmapBytes = uint64_t(64) << 20;
constexpr uint64_t kDefaultBitmapBytes = uint64_t(4) << 30;

// A block of 8-bit pixels seen top row first: row r starts at top + r x
// pitch (pitch is negative for a bottom-up screen buffer). width 0 stands
// for no pixels at all.
struct Surface {
  uint8_t* top = nullptr;
  ptrdiff_t pitch = 0;
  int64_t width = 0, height = 0;
  uint8_t* Row(int64_t r) const { return top + r * pitch; }
  bool Inside(int64_t x, int64_t y) const { return x >= 0 && y >= 0 && x < width && y < height; }
};

// The bitmap as a surface (writable: the caller decides whether to draw).
Surface BitmapSurface(const ScriptBitmap& bitmap);

// A bitmap of the size, pixels zeroed; null when the size is beyond the
// limits or the memory cannot be had. Size 0 gives a bitmap without pixels.
std::unique_ptr<ScriptBitmap> MakeBitmap(int64_t width, int64_t height);
// Puts a new bitmap into the first free table slot; the slot, or -1 when the
// table is full, the table's bitmaps would pass their memory bound or the
// bitmap cannot be made.
int AllocBitmap(ScriptState& s, int64_t width, int64_t height);
// Tells the detach hooks, then releases the slot's bitmap (nothing for an
// empty slot).
void FreeBitmap(ScriptState& s, int slot);
// Frees every allocated bitmap (the program's end).
void FreeAllBitmaps(ScriptState& s);
// The bitmap of a slot BitmapNumber gave.
ScriptBitmap& BitmapAt(ScriptState& s, int slot);

// Row copies: rows times width bytes, the pointers advancing by width plus
// their skip after each row. The Trans form leaves the destination alone
// where the source byte is the transparent colour; the Mask form copies only
// where the mask byte (laid out like the source) differs from the mask colour.
void CopyRect(uint8_t* dest, ptrdiff_t destSkip, const uint8_t* source, ptrdiff_t sourceSkip, uint32_t width,
              uint32_t rows);
void CopyRectTrans(uint8_t* dest, ptrdiff_t destSkip, const uint8_t* source, ptrdiff_t sourceSkip, uint32_t width,
                   uint32_t rows, uint8_t transparent);
void CopyRectMask(uint8_t* dest, ptrdiff_t destSkip, const uint8_t* source, ptrdiff_t sourceSkip, uint32_t width,
                  uint32_t rows, const uint8_t* mask, uint8_t maskColour);

// How a picture is copied: every pixel, all but one colour, or where a mask
// of the source's size differs from a colour.
struct CopyMode {
  enum Kind : uint8_t { kPlain, kTrans, kMask } kind = kPlain;
  uint8_t colour = 0;
  const ScriptBitmap* mask = nullptr;
};

// Copies a width x height block from source (sx, sy) to dest (dx, dy); the
// caller has clipped it to both. For kMask, the mask is read at the
// source's places.
void CopyBlock(const Surface& dest, int64_t dx, int64_t dy, const Surface& source, int64_t sx, int64_t sy,
               int64_t width, int64_t height, const CopyMode& mode);

// Draws the bitmap on the screen with its top left at script (x, y): nothing
// when that lies left of, above, right of or below the buffer; cut at the
// right and bottom edges; the drawn cursor hidden where it overlaps first,
// the drawn rectangle blitted. A mask of another size draws nothing.
void BitmapToScreen(ScriptState& s, const ScriptBitmap& bitmap, int64_t x, int64_t y, const CopyMode& mode);
// Fills the bitmap from the screen rectangle of its size at script (x, y);
// the part outside the buffer leaves the bitmap's pixels alone.
void ScreenToBitmap(ScriptState& s, ScriptBitmap& bitmap, int64_t x, int64_t y);
// BITMAPTOBITMAP and its variants: a piece of a larger source to the
// destination's top left, or the whole of a smaller source into the
// destination at (x, y); negative x or y copy nothing.
void BitmapToBitmap(ScriptBitmap& dest, const ScriptBitmap& source, int64_t x, int64_t y, const CopyMode& mode);

}  // namespace script
