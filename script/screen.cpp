// The script screen: buffer access, closing, the palette model with its
// fades, placement, and the line, outline and fill routines.
#include "screen.h"

#include <algorithm>
#include <utility>

#include "clock/clock.h"
#include "interp.h"
#include "screen_hooks.h"
#include "text.h"
#include "videowin.h"

namespace script {

// Gives the script routines their view of the video window's buffer, which is null while no window
// is open. Palette changes go through three stages: LoadPalette or GreyPalette edits
// s.screen.palette, NewPalette copies it to the buffer, and ShowPalette brings it to the display;
// the fades run all three for each step. The drawing routines clip to a Surface and only write
// pixels, so the changed area appears once it is blitted, for example by ScreenBlit.
FlivoBuffer* ScreenBuffer() { return VideoState().window ? VideoState().buffer : nullptr; }

Surface ScreenSurface() {
  Surface surface;
  FlivoBuffer* b = ScreenBuffer();
  if (!b || !b->Pixels || b->BufferWidth == 0 || b->BufferHeight == 0) return surface;
  const auto pitch = static_cast<ptrdiff_t>(b->Pitch);
  // A bottom-up buffer stores its last row first, so top points at the final row in memory and the
  // pitch turns negative. With 200 rows of pitch 320, top lies 199 * 320 = 63680 bytes in.
  if (b->BottomUp & 0xFFFF) {
    surface.top = b->Pixels + (ptrdiff_t(b->BufferHeight) - 1) * pitch;
    surface.pitch = -pitch;
  } else {
    surface.top = b->Pixels;
    surface.pitch = pitch;
  }
  surface.width = b->BufferWidth;
  surface.height = b->BufferHeight;
  return surface;
}

void ScreenBlit(int64_t x, int64_t y, int64_t width, int64_t height) {
  FlivoBuffer* b = ScreenBuffer();
  if (!b) return;
  // Clipped in 64 bits so that the casts below see only values inside the buffer: x = -10 with
  // width 30 becomes left 0 and right 20.
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min<int64_t>(x + width, b->BufferWidth);
  const int64_t bottom = std::min<int64_t>(y + height, b->BufferHeight);
  if (left >= right || top >= bottom) return;
  FlivoBufferBlit(b, 0, 0, 0, uint32_t(left), uint32_t(top), uint32_t(right - left), uint32_t(bottom - top));
}

void CloseScreen(ScriptState& s) {
  // The hooks run before the window goes, and only if there is one; the text colours are reset
  // either way.
  if (VideoState().window) RunScreenChangeHooks(s, false);
  VideoWindowClose();
  ResetTextColours(s);
}

// ---- palettes

Palette DefaultPalette() {
  // Four ramps of 64 shades with components 0 to 63. The zero fill leaves the other components
  // dark, so entries 0, 64, 128 and 192 are all black.
  Palette p{};
  for (int i = 0; i < 64; ++i) {
    const auto v = static_cast<uint8_t>(i);
    for (int c = 0; c < 3; ++c) p[3 * i + c] = v;  // grey
    p[3 * (64 + i)] = v;                            // red
    p[3 * (128 + i) + 1] = v;                       // green
    p[3 * (192 + i) + 2] = v;                       // blue
  }
  return p;
}

// Locked entries keep their colour, also throughout fades. This changes only the model, not the
// buffer.
void LoadPalette(ScriptState& s, const Palette& source) {
  for (size_t i = 0; i < 256; ++i)
    if (!s.screen.locked[i]) std::copy_n(source.begin() + 3 * i, 3, s.screen.palette.begin() + 3 * i);
}

void GreyPalette(ScriptState& s, uint8_t v) {
  for (size_t i = 0; i < 256; ++i)
    if (!s.screen.locked[i]) std::fill_n(s.screen.palette.begin() + 3 * i, 3, v);
}

namespace {
void PaletteToBuffer(ScriptState& s) { FlivoBufferNewPalette(ScreenBuffer(), s.screen.palette.data(), 0); }

// Shows the palette just loaded and waits for the step's time.
void FadeStep(ScriptState& s, const Palette& step, uint32_t* start) {
  LoadPalette(s, step);
  PaletteToBuffer(s);
  ShowPalette(s);
  *start += s.screen.fadeStepTime;
  // The deadline advances from the previous deadline, not from the current time, so time spent
  // showing a step does not add to the fade.
  WaitUntil(s, *start);
}
}  // namespace

void NewPalette(ScriptState& s) {
  PaletteToBuffer(s);
  ++s.screen.paletteChanges;
}

void ShowPalette(ScriptState& s) {
  FlivoBuffer* b = ScreenBuffer();
  if (!b) return;
  FlivoBufferSetPalette(b);
  // On a display without 256 colours the whole buffer is blitted again to show the new colours.
  if (b->DisplayColours != 256) FlivoBufferBlit(b, 0, 0, 0, 0, 0, b->BufferWidth, b->BufferHeight);
}

// target must not be s.screen.palette itself, because each FadeStep overwrites that while target
// is still being read.
void FadeIn(ScriptState& s, const Palette& target) {
  uint32_t start = PlatformTimeMs();
  for (int step = 63; step >= 3; step -= 4) {
    Palette p;
    // Sixteen steps from 63 down to 3: a component of 40 stays 0 until step 39 makes it 1, and
    // reaches 37 at step 3. The load after the loop supplies the exact value.
    for (size_t i = 0; i < p.size(); ++i) p[i] = target[i] > step ? static_cast<uint8_t>(target[i] - step) : 0;
    FadeStep(s, p, &start);
  }
  LoadPalette(s, target);
  PaletteToBuffer(s);
  ShowPalette(s);
  ++s.screen.paletteChanges;
}

void FadeOut(ScriptState& s) {
  Palette p = s.screen.palette;
  uint32_t start = PlatformTimeMs();
  for (int n = 0; n < 16; ++n) {
    // Sixteen times 4 is 64, enough to bring any component up to 63 to 0. Fading the copy p keeps
    // the steps independent of locked entries in the model.
    for (uint8_t& c : p) c = c < 4 ? 0 : static_cast<uint8_t>(c - 4);
    FadeStep(s, p, &start);
  }
  ++s.screen.paletteChanges;
}

uint8_t DarkestIndex(const Palette& p) {
  uint32_t best = 0xFFFFFFFFu;
  uint8_t index = 0;
  for (int i = 0; i < 256; ++i) {
    const uint8_t r = p[3 * i], g = p[3 * i + 1], b = p[3 * i + 2];
    // The largest component decides and the sum, at most 765, only breaks ties: (10,0,0) gives
    // 655370 and beats (10,10,10) with 655390. Among equals the first index wins.
    const uint32_t key = uint32_t(std::max({r, g, b})) * 65536 + r + g + b;
    if (key < best) {
      best = key;
      index = static_cast<uint8_t>(i);
    }
    if (key == 0) break;
  }
  return index;
}

uint8_t BrightestIndex(const Palette& p) {
  uint32_t best = 0;
  uint8_t index = 0;
  for (int i = 0; i < 256; ++i) {
    const uint8_t r = p[3 * i], g = p[3 * i + 1], b = p[3 * i + 2];
    // Ranking by the smallest component puts greys above pure colours: (20,20,20) beats (63,0,0).
    const uint32_t key = uint32_t(std::min({r, g, b})) * 65536 + r + g + b;
    // The last of equal entries wins, so an all-black palette gives 255.
    if (key >= best) {
      best = key;
      index = static_cast<uint8_t>(i);
    }
  }
  return index;
}

// ---- placement and drawing

void PlaceOnScreen(ScriptState& s, int64_t* x, int64_t* y, int64_t width, int64_t height) {
  // A coordinate of -1 centres that axis in the client area, with the origin taken off. Any other
  // x is rounded down to a multiple of 4, so 13 becomes 12; y is kept.
  const VideoWindowState& v = VideoState();
  const FlivoBuffer* b = ScreenBuffer();
  // A full-screen buffer's client area is the buffer itself.
  const int64_t clientWidth = b && b->FullScreen ? b->BufferWidth : v.clientWidth;
  const int64_t clientHeight = b && b->FullScreen ? b->BufferHeight : v.clientHeight;
  *x = *x == -1 ? (clientWidth - width) / 2 - s.screen.originX : *x & ~int64_t(3);
  if (*y == -1) *y = (clientHeight - height) / 2 - s.screen.originY;
}

namespace {

// One line along its major axis: steps k = 0..length put a pixel at
// major = m1 + ms k, minor = n1 + ns n(k), where n(k) counts the minor steps
// the error term has made; n(k) = floor((2 delta k + length) / (2 length)).
// Only the steps whose major coordinate lies on the surface are walked.
template <typename Plot>
void WalkLine(int64_t m1, int64_t ms, int64_t length, int64_t n1, int64_t ns, int64_t delta, int64_t majorSize,
              const Plot& plot) {
  int64_t first = 0, last = length;
  if (ms > 0) {
    first = std::max(first, -m1);
    last = std::min(last, majorSize - 1 - m1);
  } else {
    // Walking downwards from m1 = 330 on a size of 320, step 11 is the first to land on the
    // surface, at 319.
    first = std::max(first, m1 - (majorSize - 1));
    last = std::min(last, m1);
  }
  if (first > last) return;
  int64_t n = 0;
  int64_t error = 2 * delta - length;
  if (length > 0 && first > 0) {
    // Sets n and error as if the skipped steps had been walked, so clipping does not shift the
    // line. With length 10, delta 4 and first 3, n is 34 / 20 = 1 and error 32 - 10 - 20 = 2. The
    // products can pass 64 bits for far-off ends.
    n = static_cast<int64_t>((__int128(2) * delta * first + length) / (__int128(2) * length));
    error = static_cast<int64_t>(__int128(2) * delta * (first + 1) - length - __int128(2) * length * n);
  }
  for (int64_t k = first; k <= last; ++k) {
    plot(m1 + ms * k, n1 + ns * n);
    if (error >= 0) {
      ++n;
      error += 2 * delta - 2 * length;
    } else {
      error += 2 * delta;
    }
  }
}

}  // namespace

void DrawLine(const Surface& surface, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t colour) {
  if (!surface.top) return;
  // Always going from top to bottom gives the same pixels whichever end is named first.
  if (y1 > y2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const int64_t sx = x2 >= x1 ? 1 : -1;
  const int64_t dx = (x2 - x1) * sx, dy = y2 - y1;
  if (dx > dy) {
    WalkLine(x1, sx, dx, y1, 1, dy, surface.width, [&](int64_t x, int64_t y) {
      // WalkLine clips the major axis only, so the minor coordinate still needs this test.
      if (surface.Inside(x, y)) surface.Row(y)[x] = colour;
    });
  } else {
    WalkLine(y1, 1, dy, x1, sx, dx, surface.height, [&](int64_t y, int64_t x) {
      if (surface.Inside(x, y)) surface.Row(y)[x] = colour;
    });
  }
}

// Both corners are included, so (0,0) to (9,9) frames a FillRect of 10 by 10.
void DrawBoxOutline(const Surface& surface, int64_t x1, int64_t y1, int64_t x2, int64_t y2, uint8_t colour) {
  DrawLine(surface, x1, y1, x2, y1, colour);
  DrawLine(surface, x2, y1, x2, y2, colour);
  DrawLine(surface, x2, y2, x1, y2, colour);
  DrawLine(surface, x1, y2, x1, y1, colour);
}

void FillRect(const Surface& surface, int64_t x, int64_t y, int64_t width, int64_t height, uint8_t colour) {
  if (!surface.top || width <= 0 || height <= 0) return;
  const int64_t left = std::max<int64_t>(x, 0), top = std::max<int64_t>(y, 0);
  const int64_t right = std::min(x + width, surface.width), bottom = std::min(y + height, surface.height);
  // A rectangle wholly left of the surface has right below left; the max turns that into an empty
  // range.
  for (int64_t r = top; r < bottom; ++r) std::fill(surface.Row(r) + left, surface.Row(r) + std::max(left, right), colour);
}

}  // namespace script
