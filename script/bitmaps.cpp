// Script bitmaps: making and freeing them, and the clipped copies between
// bitmaps and the screen.
#include "bitmaps.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>

#include "screen.h"
#include "screen_hooks.h"
#include "sysinfo/sysinfo.h"

namespace script {

// The surface points into the bitmap's own pixels and owns nothing; it must not be used after the
// bitmap is freed or its pixel vector resized.
Surface BitmapSurface(const ScriptBitmap& bitmap) {
  Surface surface;
  // The default surface has a null top and size 0, which CopyBlock and Inside both turn down.
  if (bitmap.pixels.empty()) return surface;
  surface.top = const_cast<uint8_t*>(bitmap.pixels.data());
  // Rows follow each other without padding. CopyBlock relies on this when it uses an offset into
  // the source as an offset into the mask.
  surface.pitch = static_cast<ptrdiff_t>(bitmap.width);
  surface.width = bitmap.width;
  surface.height = bitmap.height;
  return surface;
}

std::unique_ptr<ScriptBitmap> MakeBitmap(int64_t width, int64_t height) {
  // Negative sizes are refused before the casts, which would make them huge. With both sides at
  // most 32768 the product cannot overflow. 16384 x 16384 is exactly 2^28 pixels and passes; 32768
  // x 32768 is refused.
  if (width < 0 || height < 0 || uint64_t(width) > kMaxBitmapSide || uint64_t(height) > kMaxBitmapSide ||
      uint64_t(width) * uint64_t(height) > kMaxBitmapPixels)
    return nullptr;
  auto bitmap = std::make_unique<ScriptBitmap>();
  bitmap->width = static_cast<uint32_t>(width);
  bitmap->height = static_cast<uint32_t>(height);
  // A size within the limits may still find no memory; null lets AllocBitmap report -1 and leave
  // the slot empty.
  try {
    bitmap->pixels.resize(size_t(width) * size_t(height));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  return bitmap;
}

namespace {
// The bound of the table's pixel memory: half the memory available when the
// first bitmap is made, so that the bitmaps a script asks for are refused
// before the machine runs out (the per-bitmap cap alone lets 128 bitmaps
// reach 32 GiB).
uint64_t BitmapBytesLimit(ScriptState& s) {
  // 0 means not yet worked out. The bound is then kept, so memory taken later, by these bitmaps
  // too, does not lower it.
  if (s.bitmapBytesLimit == 0) {
    const uint64_t available = PlatformAvailableMemory();
    // With 6 GiB available the bound is 3 GiB; with 100 MiB half would be 50 MiB, so the 64 MiB
    // minimum applies.
    s.bitmapBytesLimit = available == 0 ? kDefaultBitmapBytes : std::max(available / 2, kMinBitmapBytes);
  }
  return s.bitmapBytesLimit;
}
}  // namespace

int AllocBitmap(ScriptState& s, int64_t width, int64_t height) {
  // Sizes of 0 or less count as no bytes here; MakeBitmap decides whether they are allowed.
  const uint64_t bytes = width > 0 && height > 0 ? uint64_t(width) * uint64_t(height) : 0;
  if (s.bitmapBytes + bytes > BitmapBytesLimit(s)) return -1;
  for (size_t slot = 0; slot < kBitmapSlots; ++slot) {
    if (s.bitmaps[slot]) continue;
    s.bitmaps[slot] = MakeBitmap(width, height);
    // A failed bitmap ends the search, as another slot would not help. The slot is still null and
    // stays free.
    if (!s.bitmaps[slot]) return -1;
    s.bitmapInUse[slot] = true;
    // Counted from the pixel vector, the same figure FreeBitmap takes off again, so the total
    // returns to 0 once the table is empty.
    s.bitmapBytes += s.bitmaps[slot]->pixels.size();
    return static_cast<int>(slot);
  }
  return -1;
}

void FreeBitmap(ScriptState& s, int slot) {
  if (slot < 0 || size_t(slot) >= kBitmapSlots || !s.bitmaps[slot]) return;
  // The hooks run while the bitmap still exists in its slot, so they receive a valid pointer;
  // after the reset it would dangle.
  RunBitmapDetachHooks(s, s.bitmaps[slot].get());
  s.bitmapBytes -= s.bitmaps[slot]->pixels.size();
  s.bitmaps[slot].reset();
  s.bitmapInUse[slot] = false;
}

void FreeAllBitmaps(ScriptState& s) {
  for (size_t slot = 0; slot < kBitmapSlots; ++slot) FreeBitmap(s, static_cast<int>(slot));
}

// No check is made: the slot must hold a bitmap, or a null pointer is dereferenced.
ScriptBitmap& BitmapAt(ScriptState& s, int slot) { return *s.bitmaps[slot]; }

// ---- row copies

void CopyRect(uint8_t* dest, ptrdiff_t destSkip, const uint8_t* source, ptrdiff_t sourceSkip, uint32_t width,
              uint32_t rows) {
  for (uint32_t r = 0; r < rows; ++r) {
    std::memmove(dest, source, width);  // a bitmap may be copied onto itself
    // The skip may be negative. In a bottom-up buffer with pitch -640, a width of 100 gives a skip
    // of -740, and 100 - 740 steps to the next row down.
    dest += ptrdiff_t(width) + destSkip;
    source += ptrdiff_t(width) + sourceSkip;
  }
}

void CopyRectTrans(uint8_t* dest, ptrdiff_t destSkip, const uint8_t* source, ptrdiff_t sourceSkip, uint32_t width,
                   uint32_t rows, uint8_t transparent) {
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t i = 0; i < width; ++i)
      if (source[i] != transparent) dest[i] = source[i];
    dest += ptrdiff_t(width) + destSkip;
    source += ptrdiff_t(width) + sourceSkip;
  }
}

void CopyRectMask(uint8_t* dest, ptrdiff_t destSkip, const uint8_t* source, ptrdiff_t sourceSkip, uint32_t width,
                  uint32_t rows, const uint8_t* mask, uint8_t maskColour) {
  for (uint32_t r = 0; r < rows; ++r) {
    for (uint32_t i = 0; i < width; ++i)
      if (mask[i] != maskColour) dest[i] = source[i];
    dest += ptrdiff_t(width) + destSkip;
    source += ptrdiff_t(width) + sourceSkip;
    // The mask moves on by the source's skip because its rows are as long as the source's.
    mask += ptrdiff_t(width) + sourceSkip;
  }
}

namespace {
// Copies one row for a destination further on in memory. The plain form leaves the overlap to
// memmove; the others test each pixel and so must run from right to left.
void CopyRowBackwards(uint8_t* dest, const uint8_t* source, const uint8_t* mask, uint32_t width, const CopyMode& mode) {
  if (mode.kind == CopyMode::kPlain) {
    std::memmove(dest, source, width);
    return;
  }
  for (uint32_t i = width; i-- > 0;)
    if ((mode.kind == CopyMode::kTrans ? source[i] : mask[i]) != mode.colour) dest[i] = source[i];
}
}  // namespace

void CopyBlock(const Surface& dest, int64_t dx, int64_t dy, const Surface& source, int64_t sx, int64_t sy,
               int64_t width, int64_t height, const CopyMode& mode) {
  // Also keeps the row arithmetic below away from null surfaces.
  if (width <= 0 || height <= 0 || !dest.top || !source.top) return;
  uint8_t* to = dest.Row(dy) + dx;
  const uint8_t* from = source.Row(sy) + sx;
  const ptrdiff_t destSkip = dest.pitch - width;
  const ptrdiff_t sourceSkip = source.pitch - width;
  const auto w = static_cast<uint32_t>(width);
  const auto rows = static_cast<uint32_t>(height);
  // The source's offset is reused in the mask: (5, 2) in a source 100 wide is byte 205 in both.
  // This holds only for a mask of the source's size, which MaskFits checks for the callers.
  const uint8_t* mask = mode.kind == CopyMode::kMask ? mode.mask->pixels.data() + (from - source.top) : nullptr;
  // True when the block read at p is overwritten further on by the block written.
  const auto readsBehind = [&](const uint8_t* p) {
    // Comparing pointers into different buffers with < has no specified result; std::less gives a
    // consistent order.
    const std::less<const uint8_t*> before;
    // Copying 4 full rows of a bitmap 10 wide one row down reads bytes 0 to 39 and writes from
    // byte 10, so it must go backwards. A destination before or exactly at the source is fine
    // going forwards.
    return p && before(p, to) && before(to, p + (height - 1) * source.pitch + width);
  };
  if (readsBehind(from) || readsBehind(mask)) {
    // A bitmap copied onto itself (or through itself as the mask) further
    // on: the pixels go from the last one back, so that none is read after
    // it was overwritten.
    for (int64_t r = height - 1; r >= 0; --r)
      CopyRowBackwards(to + r * dest.pitch, from + r * source.pitch, mask ? mask + r * source.pitch : nullptr, w,
                       mode);
    return;
  }
  switch (mode.kind) {
    case CopyMode::kPlain: CopyRect(to, destSkip, from, sourceSkip, w, rows); break;
    case CopyMode::kTrans: CopyRectTrans(to, destSkip, from, sourceSkip, w, rows, mode.colour); break;
    case CopyMode::kMask: {
      // The mask is laid out like the source: same width, read at the same places.
      CopyRectMask(to, destSkip, from, sourceSkip, w, rows, mask, mode.colour);
      break;
    }
  }
}

namespace {

bool MaskFits(const CopyMode& mode, const ScriptBitmap& source) {
  return mode.kind != CopyMode::kMask ||
         (mode.mask && mode.mask->width == source.width && mode.mask->height == source.height);
}

}  // namespace

void BitmapToScreen(ScriptState& s, const ScriptBitmap& bitmap, int64_t x, int64_t y, const CopyMode& mode) {
  const Surface screen = ScreenSurface();
  const int64_t bx = x + s.screen.originX, by = y + s.screen.originY;
  // Only the top left corner is tested, so a bitmap starting at -1 is not drawn at all, rather
  // than cut at the left.
  if (!screen.top || !screen.Inside(bx, by) || bitmap.pixels.empty() || !MaskFits(mode, bitmap)) return;
  // On a screen 640 wide, a bitmap of width 100 at column 600 is cut to 40.
  const int64_t width = std::min<int64_t>(bitmap.width, screen.width - bx);
  const int64_t height = std::min<int64_t>(bitmap.height, screen.height - by);
  HideCursorIn(s, bx, by, width, height);
  CopyBlock(screen, bx, by, BitmapSurface(bitmap), 0, 0, width, height, mode);
  ScreenBlit(bx, by, width, height);
}

void ScreenToBitmap(ScriptState& s, ScriptBitmap& bitmap, int64_t x, int64_t y) {
  const Surface screen = ScreenSurface();
  const Surface target = BitmapSurface(bitmap);
  if (!screen.top || !target.top) return;
  const int64_t bx = x + s.screen.originX, by = y + s.screen.originY;
  // Unlike BitmapToScreen, all four sides are clipped. For a bitmap 50 wide at column -10, screen
  // columns 0 to 39 are read and land in bitmap columns 10 to 49.
  const int64_t left = std::max<int64_t>(bx, 0), top = std::max<int64_t>(by, 0);
  const int64_t right = std::min<int64_t>(bx + target.width, screen.width);
  const int64_t bottom = std::min<int64_t>(by + target.height, screen.height);
  if (left >= right || top >= bottom) return;
  HideCursorIn(s, left, top, right - left, bottom - top);
  CopyBlock(target, left - bx, top - by, screen, left, top, right - left, bottom - top, CopyMode{});
}

void BitmapToBitmap(ScriptBitmap& dest, const ScriptBitmap& source, int64_t x, int64_t y, const CopyMode& mode) {
  if (!MaskFits(mode, source) || dest.pixels.empty() || source.pixels.empty()) return;
  int64_t w = std::min(dest.width, source.width);
  int64_t h = std::min(dest.height, source.height);
  const Surface to = BitmapSurface(dest);
  const Surface from = BitmapSurface(source);
  // One smaller side is enough: a 100 x 20 source and a 50 x 50 destination take this branch, and
  // (x, y) is then a place in the source.
  if (dest.width < source.width || dest.height < source.height) {
    // A piece of the larger source goes to the destination's top left.
    if (!from.Inside(x, y)) return;
    // From a source 100 wide at x 80, only 20 columns are left to copy.
    w = std::min(w, from.width - x);
    h = std::min(h, from.height - y);
    CopyBlock(to, 0, 0, from, x, y, w, h, mode);
  } else {
    // The whole source goes into the destination at (x, y).
    if (!to.Inside(x, y)) return;
    w = std::min(w, to.width - x);
    h = std::min(h, to.height - y);
    CopyBlock(to, x, y, from, 0, 0, w, h, mode);
  }
}

}  // namespace script
