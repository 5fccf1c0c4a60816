// Display buffers: types, sizes, identity palettes, blits.
#include <algorithm>
#include <cstring>

#include "alloc.h"
#include "flivobuf.h"
#include "fullscreen.h"
#include "palette_layout.h"
#include "video/video.h"

namespace {

// The realised palette of a buffer: its entries in blue, green, red, 0.
struct LogicalPalette {
  uint32_t count;
  uint8_t entries[1024];
};

// One record serves the whole process. RunProbe clamps the depth to at least 1 bit, so
// displayColours is 2 or more after a probe and 0 can mark a probe still to come.
struct Probe {
  uint32_t displayColours = 0;  // 0 = not probed yet
  uint32_t defaultPaletteSize = 0;
  uint32_t staticHalf = 0;
  uint32_t firstUsable = 0;
};

Probe& P() {
  static Probe p;
  return p;
}

// The clamp to 1..24 bits keeps the shift in range, and a 32-bit display counts as 1 << 24
// colours. With 8 bits and numColors 20, staticHalf is 10: that many entries stay reserved at each
// end of the palette.
void RunProbe() {
  Probe& p = P();
  PlatformDisplay d = PlatformVideoDisplay();
  int bits = std::min(std::max(d.bitsPerPixel, 1), 24);
  p.displayColours = 1u << bits;
  p.defaultPaletteSize = std::min<uint32_t>(p.displayColours, 256);
  p.staticHalf = p.displayColours == 256 && d.numColors > 0 ? uint32_t(d.numColors) / 2 : 0;
}

// The handle is nulled as well as freed, because BuildPaletteHandle takes a null handle as the
// sign to make a new one.
void FreePalette(FlivoBuffer* b) {
  AlignedFree(b->PaletteHandle);
  b->PaletteHandle = nullptr;
}

// A palette object of count entries from the given entries.
void* MakePalette(const uint8_t* entries, uint32_t count) {
  auto* p = static_cast<LogicalPalette*>(AlignedAllocQuiet(sizeof(LogicalPalette)));
  if (!p) return nullptr;
  std::memset(p, 0, sizeof(*p));
  p->count = std::min<uint32_t>(count, 256);
  std::memcpy(p->entries, entries, size_t(p->count) * 4);
  return p;
}

// Builds only when there is no handle, so a palette set by FlivoBufferNewPalette stays in use.
// After a failed allocation the next blit tries again.
void BuildPaletteHandle(FlivoBuffer* b) {
  if (!b->PaletteHandle) b->PaletteHandle = MakePalette(b->PaletteEntries, b->PaletteSize);
}

// The product is taken in 64 bits and the quotient rounds down: 3 scaled from 160 to 200 gives 600
// / 160 = 3. A zero from returns v unscaled instead of dividing by it.
uint32_t Scale(uint32_t v, uint32_t to, uint32_t from) {
  return from ? uint16_t(uint64_t(v) * to / from) : uint16_t(v);
}

// Needs the palette handle built beforehand and draws nothing without it. Position and size are
// scaled from buffer to window units separately, each rounding down; the destination offset is
// already in window units and is added unscaled.
void DrawRect(FlivoBuffer* b, int32_t destX, int32_t destY, uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  auto* pal = static_cast<LogicalPalette*>(b->PaletteHandle);
  if (!pal) return;
  PlatformPicture pic;
  pic.pixels = b->Pixels;
  pic.pitch = int32_t(b->Pitch);
  pic.width = int(b->BufferWidth);
  pic.height = int(b->BufferHeight);
  pic.bottomUp = b->BottomUp & 0xFFFF;
  pic.bgr0 = pal->entries;
  int dx = destX + int(Scale(x, b->WindowWidth, b->BufferWidth));
  int dy = destY + int(Scale(y, b->WindowHeight, b->BufferHeight));
  int dw = int(Scale(w, b->WindowWidth, b->BufferWidth));
  int dh = int(Scale(h, b->WindowHeight, b->BufferHeight));
  PlatformWindowDraw(b->Window, pic, int(x), int(y), int(w), int(h), dx, dy, dw, dh);
}

// Indexed by type number. FlivoBufferString clamps to 5, so the table needs an entry for each of 0
// to 5.
const char* const kTypeNames[] = {"Automatic", "Full screen 320x240", "Full screen 320x200",
                                  "Full screen 320x200 direct", "Standard Windows DIBs", "CreateDIBSection"};

bool TypePasses(uint32_t type, uint32_t w, uint32_t h, bool stretched) {
  switch (type) {
    case 1: return w <= 320 && h <= 240 && !stretched && DisplayDibAvailable();
    case 2:
    case 3: return w <= 320 && h <= 200 && !stretched && DisplayDibAvailable();
    case 4: return true;
    case 5: return true;  // DIB sections are always there
    default: return false;
  }
}

}  // namespace

extern "C" {

// Works in the order probe, choose type, fill fields, allocate, set up the full screen. Each
// failure frees what was made so far and returns null. DibSetUp comes last because it minimises
// the owner and shows the picture at once, so Window and the pixels must be ready.
FlivoBuffer* FlivoBufferOpen(uint32_t window, uint32_t type, uint32_t width, uint32_t height,
                             uint32_t stretchWidth, uint32_t stretchHeight) {
  Probe& p = P();
  if (p.displayColours == 0) RunProbe();
  p.firstUsable = p.staticHalf;  // a system without static colours is not offered here

  // Sizes count modulo 65536, so a width of 65536 becomes 0 and is refused below.
  type &= 0xFFFF;
  width &= 0xFFFF;
  height &= 0xFFFF;
  stretchWidth &= 0xFFFF;
  stretchHeight &= 0xFFFF;
  if (width == 0 || height == 0) return nullptr;  // no picture to show
  if (stretchWidth == 0) stretchWidth = width;
  if (stretchHeight == 0) stretchHeight = height;
  bool stretched = stretchWidth != width || stretchHeight != height;
  // True when both sides are stretched to a whole number of quarters. 160 to 200 gives 800 % 160 =
  // 0 and passes; 160 to 170 gives 680 % 160 = 40 and does not.
  bool quarter = (stretchWidth * 4) % width == 0 && (stretchHeight * 4) % height == 0;

  if (type == 0) {
    type = TypePasses(5, width, height, stretched) ? 5 : 4;
  } else if (type > 5 || !TypePasses(type, width, height, stretched)) {
    return nullptr;
  }

  auto* b = static_cast<FlivoBuffer*>(AlignedAllocQuiet(sizeof(FlivoBuffer)));
  if (!b) return nullptr;
  // Handles and pointers must start as null: the failure paths and BuildPaletteHandle read them
  // before every type has set them.
  std::memset(b, 0, sizeof(*b));
  b->BufferType = type;
  b->BufferWidth = width;
  b->BufferHeight = height;
  // Rounds rows up to 4 bytes: 161 pixels take 164.
  b->Pitch = (width + 3) & ~3u;
  b->DisplayColours = p.displayColours;
  b->WindowWidth = stretchWidth;
  b->WindowHeight = stretchHeight;
  b->Stretched = stretched;
  b->RemapFlags = 6;

  bool ownPixels = true;
  switch (type) {
    case 1:
    case 2:
      b->PaletteSize = 256;
      b->FirstUsable = 0;
      b->EndUsable = 256;
      b->BlitMode = 1;
      b->FullScreen = 1;
      // Any type 1 picture of 200 lines or fewer gets 204 rows, so BufferHeight can exceed the
      // height asked for.
      if (type == 1 && height <= 200) b->BufferHeight = 204;
      break;
    case 3:
      b->PaletteSize = 256;
      b->FirstUsable = 0;
      b->EndUsable = 256;
      b->BlitMode = 2;
      b->FullScreen = 1;
      // The buffer spans the driver's whole screen even for a 160x100 picture; WindowWidth and
      // WindowHeight keep the size asked for.
      b->BufferWidth = 320;
      b->BufferHeight = 200;
      b->Pitch = 320;
      b->Pixels = DibScreenMemory();
      ownPixels = false;
      b->BackCopy = static_cast<uint8_t*>(AlignedAllocQuiet(64000));
      if (!b->BackCopy) {
        AlignedFree(b);
        return nullptr;
      }
      // The zeros reach the screen: DibSetUp activates the buffer, and activation copies BackCopy
      // over Pixels.
      std::memset(b->BackCopy, 0, 64000);
      break;
    default:  // 4 and 5
      b->PaletteSize = p.defaultPaletteSize;
      b->FirstUsable = p.firstUsable;
      // With 10 static colours at each end of 256, the movie may use 10 up to but not including
      // 246.
      b->EndUsable = b->PaletteSize - b->FirstUsable;
      b->BlitMode = type == 5 && quarter ? 0 : 1;
      break;
  }
  if (ownPixels) {
    b->BottomUp = 1;
    uint64_t bytes = uint64_t(b->BufferHeight) * b->Pitch;
    b->Pixels = bytes < 0xFFFFFFF0u ? static_cast<uint8_t*>(AlignedAllocQuiet(uint32_t(bytes))) : nullptr;
    if (!b->Pixels) {
      AlignedFree(b);
      return nullptr;
    }
  }
  b->UsableColours = (b->EndUsable - b->FirstUsable) & 0xFFFF;
  // Mode 2 is type 3, whose screen is filled from BackCopy during set-up.
  if (b->BlitMode != 2) std::memset(b->Pixels, 0, size_t(b->BufferHeight) * b->Pitch);
  // Puts the static colours in place on a palette display. On deeper displays the entries stay
  // zero until a movie palette arrives.
  if (b->DisplayColours <= 256) PlatformVideoSystemPalette(b->PaletteEntries, 0, int(b->PaletteSize));
  b->Window = window;
  if (b->FullScreen && !DibSetUp(b)) {
    // Type 3's Pixels belong to the driver and must not be freed here.
    if (ownPixels) AlignedFree(b->Pixels);
    AlignedFree(b->BackCopy);
    AlignedFree(b);
    return nullptr;
  }
  return b;
}

// Stores the movie's colours in PaletteEntries, then either sends them to the full-screen driver
// or replaces the window's palette handle. Source entries outside FirstUsable..EndUsable are
// skipped, so movie entry 5 is ignored when 10 colours are reserved.
void FlivoBufferNewPalette(FlivoBuffer* b, const void* palette, uint32_t flags) {
  if (!b || !palette) return;
  b->Blitted = 1;
  // A 16-colour display keeps its palette, though Blitted is already set.
  if (b->PaletteSize < 256) return;
  uint8_t logical[1024] = {};
  if (b->FirstUsable != 0) {
    std::memcpy(logical, b->PaletteEntries, size_t(b->FirstUsable) * 4);
    std::memcpy(logical + 4 * b->EndUsable, b->PaletteEntries + 4 * b->EndUsable, size_t(256 - b->EndUsable) * 4);
  }
  const flivo::PaletteLayout layout(flags);
  const auto* src = static_cast<const uint8_t*>(palette);
  for (uint32_t i = b->FirstUsable; i < b->EndUsable; ++i) {
    const uint8_t* e = src + size_t(layout.size) * i;
    uint8_t r = e[layout.red], g = e[layout.green], bl = e[layout.blue];
    // Keep the colour off the upper static colours, so the palette manager
    // never folds a movie entry onto one of them.
    for (uint32_t s = b->EndUsable; s < 256; ++s) {
      const uint8_t* st = b->PaletteEntries + 4 * s;
      // Red moves by one and never wraps: 255 has both low bits set and becomes 254, while 0
      // becomes 1. The remaining static colours are compared with the changed red.
      if (st[2] == r && st[1] == g && st[0] == bl) r = (r & 3) == 3 ? uint8_t(r - 1) : uint8_t(r + 1);
    }
    uint8_t* out = b->PaletteEntries + 4 * i;
    out[0] = bl;
    out[1] = g;
    out[2] = r;
    out[3] = 0;
    std::memcpy(logical + 4 * i, out, 4);
  }
  if (b->FullScreen) {
    SendDibPalette(b);
  } else {
    FreePalette(b);
    b->PaletteHandle = MakePalette(logical, b->PaletteSize);
  }
  // Pixels already in a true-colour window keep their old colours, so the next blit must redraw
  // everything.
  if (b->DisplayColours > 256) b->RepaintPending = 1;
}

uint32_t FlivoBufferSetPalette(FlivoBuffer* b) {
  if (!b || b->FullScreen) return 0;
  BuildPaletteHandle(b);
  if (b->Blitted) PlatformWindowInvalidate(b->Window);
  // A palette display takes every managed entry; a true-colour one maps none.
  return b->DisplayColours <= 256 ? b->PaletteSize : 0;
}

uint32_t FlivoBufferBlit(FlivoBuffer* b, uint32_t context, int32_t destX, int32_t destY, uint32_t x, uint32_t y,
                         uint32_t width, uint32_t height) {
  if (!b) return 0;
  b->Blitted = 1;
  if (b->FullScreen) {
    DibSendFrame(b);
    return 0;
  }
  BuildPaletteHandle(b);
  uint32_t result = 0;
  // Replaces the caller's rectangle by the whole buffer but keeps its destination offset. The flag
  // is cleared, so the next blit is partial again.
  if (b->RepaintPending) {
    result = 256;
    b->RepaintPending = 0;
    x = 0;
    y = 0;
    width = b->BufferWidth;
    height = b->BufferHeight;
  }
  x &= 0xFFFF;
  y &= 0xFFFF;
  width &= 0xFFFF;
  height &= 0xFFFF;
  if (width != 0 || height != 0) DrawRect(b, destX, destY, x, y, width, height);
  return result;
}

void FlivoBufferClear(FlivoBuffer* b, uint32_t colour) {
  if (!b || !b->Pixels) return;
  for (uint32_t row = 0; row < b->BufferHeight; ++row)
    std::memset(b->Pixels + size_t(row) * b->Pitch, int(colour & 0xFF), b->BufferWidth);
}

// The pixel memory is freed by owner: type 3 frees its back copy and leaves the driver's screen
// alone. DibClose still reads the record, so the record goes last.
void FlivoBufferClose(FlivoBuffer* b) {
  if (!b) return;
  switch (b->BufferType) {
    case 1:
    case 2:
      AlignedFree(b->Pixels);
      DibClose(b);
      break;
    case 3:
      AlignedFree(b->BackCopy);
      DibClose(b);
      break;
    default: AlignedFree(b->Pixels); break;
  }
  FreePalette(b);
  AlignedFree(b);
}

uint32_t FlivoBufferFocused(FlivoBuffer* b) {
  if (!b) return 0;
  if (b->FullScreen) return b->Active;
  return PlatformWindowFocused(b->Window) ? 1 : 0;
}

// Writes without a length check: the longest name takes 26 characters and the NUL. Types above 5
// get the name of type 5.
char* FlivoBufferString(char* destination, uint32_t type) {
  if (!destination) return nullptr;
  const char* name = kTypeNames[std::min<uint32_t>(type, 5)];
  size_t n = std::strlen(name);
  std::memcpy(destination, name, n + 1);
  return destination + n;
}

uint32_t FlivoSetSystemRes(uint32_t mode) {
  (void)mode;
  return 0;
}

}  // extern "C"

void DisplayProbeReset() { P() = Probe{}; }
