// PlatformWindowDraw against a plain nearest-pixel model: 1:1 and scaled
// rectangles, clipped at every edge of the picture and the canvas, top-down
// and bottom-up, small ones and ones large enough for streaming stores.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "video/video.h"

namespace {

// Draws one generated picture into off-screen windows and compares every canvas pixel with a slow
// reference computed separately. Each test passes its sizes and rectangles to DrawCases, which
// builds the picture and palette once, then creates, draws, reads back and destroys a window per
// case. No case therefore sees what another drew.
constexpr uint32_t kBackground = 0xFF000000u;

// Picture and canvas sizes.
struct Scene {
  // The pitch is the byte distance between stored rows. Both tests make it larger than the width
  // (16 for 13, 336 for 333), so mixing up the two shows.
  int picW, picH, pitch;
  int canvasW, canvasH;
};

struct Case {
  const char* name;
  int sx, sy, sw, sh, dx, dy, dw, dh;
  bool bottomUp;
};

// What the canvas holds after drawing c onto a background canvas.
std::vector<uint32_t> Model(const Scene& n, const Case& c, const std::vector<uint8_t>& pixels,
                            const std::vector<uint8_t>& bgr0) {
  const int kPicW = n.picW, kPicH = n.picH, kPitch = n.pitch, kCanvasW = n.canvasW, kCanvasH = n.canvasH;
  std::vector<uint32_t> out(size_t(kCanvasW) * kCanvasH, kBackground);
  for (int y = std::max(c.dy, 0); y < std::min(c.dy + c.dh, kCanvasH); ++y) {
    // Starting at the canvas edge keeps y - c.dy from being negative, so the division rounds down.
    // With sy 1, sh 5, dy 3 and dh 11, canvas row 13 takes picture row 1 + 10 * 5 / 11 = 5.
    int py = c.sy + int(int64_t(y - c.dy) * c.sh / c.dh);
    // Places without a source pixel keep the background, so the draw must leave them untouched.
    if (py < 0 || py >= kPicH) continue;
    int stored = c.bottomUp ? kPicH - 1 - py : py;
    for (int x = std::max(c.dx, 0); x < std::min(c.dx + c.dw, kCanvasW); ++x) {
      int px = c.sx + int(int64_t(x - c.dx) * c.sw / c.dw);
      if (px < 0 || px >= kPicW) continue;
      const uint8_t* e = &bgr0[4 * pixels[size_t(stored) * kPitch + px]];
      out[size_t(y) * kCanvasW + x] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
  }
  return out;
}

// Draws the cases on fresh canvases and compares each with the model.
void DrawCases(const Scene& n, const std::vector<Case>& cases) {
  // Must come before the first window: the video layer decides once per process whether it is
  // headless.
  setenv("FLIVO_HEADLESS", "1", 1);
  std::vector<uint8_t> pixels(size_t(n.pitch) * n.picH);
  // Without the i / 251 term, rows 16 apart would be identical at pitch 336, hiding a wrong row.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7 + i / 251 + 3);
  std::vector<uint8_t> bgr0(1024);
  for (int i = 0; i < 256; ++i) {
    // Blue equals the index, so no two palette entries share a colour.
    bgr0[4 * i] = uint8_t(i);
    bgr0[4 * i + 1] = uint8_t(255 - i);
    bgr0[4 * i + 2] = uint8_t(i * 3);
  }
  for (const Case& c : cases) {
    PlatformWindowId id = PlatformWindowCreate("draw", 0, 0, n.canvasW, n.canvasH, 0);
    ASSERT_NE(id, 0u);
    PlatformPicture pic;
    pic.pixels = pixels.data();
    pic.pitch = n.pitch;
    pic.width = n.picW;
    pic.height = n.picH;
    pic.bottomUp = c.bottomUp;
    pic.bgr0 = bgr0.data();
    PlatformWindowDraw(id, pic, c.sx, c.sy, c.sw, c.sh, c.dx, c.dy, c.dw, c.dh);
    std::vector<uint32_t> shown;
    int w = 0, h = 0;
    ASSERT_TRUE(PlatformWindowReadPixels(id, &shown, &w, &h));
    // The sizes are checked first because the loop below indexes both vectors up to shown.size().
    ASSERT_EQ(w, n.canvasW);
    ASSERT_EQ(h, n.canvasH);
    const std::vector<uint32_t> expected = Model(n, c, pixels, bgr0);
    size_t first = 0;
    while (first < shown.size() && shown[first] == expected[first]) ++first;
    // A mismatch does not stop the remaining cases. Index 85 on a canvas 40 wide is reported as
    // 5,2.
    EXPECT_EQ(first, shown.size()) << c.name << ": first wrong pixel at " << first % n.canvasW << ","
                                   << first / n.canvasW;
    PlatformWindowDestroy(id);
  }
}

TEST(WindowDraw, MatchesNearestPixelModel) {
  const int kPicW = 13, kPicH = 9, kCanvasW = 40, kCanvasH = 30;
  DrawCases({kPicW, kPicH, 16, kCanvasW, kCanvasH}, {
      {"whole picture 1:1", 0, 0, kPicW, kPicH, 5, 4, kPicW, kPicH, false},
      {"bottom-up 1:1", 0, 0, kPicW, kPicH, 5, 4, kPicW, kPicH, true},
      {"part 1:1", 3, 2, 6, 5, 0, 0, 6, 5, false},
      {"1:1 off the left and top", 0, 0, kPicW, kPicH, -4, -3, kPicW, kPicH, false},
      {"1:1 off the right and bottom", 0, 0, kPicW, kPicH, kCanvasW - 5, kCanvasH - 2, kPicW, kPicH, true},
      {"1:1 source past the picture", 8, 6, 10, 10, 1, 1, 10, 10, false},
      {"1:1 source before the picture", -3, -2, 8, 6, 2, 2, 8, 6, false},
      {"doubled", 0, 0, kPicW, kPicH, 1, 2, 2 * kPicW, 2 * kPicH, false},
      {"doubled, bottom-up, clipped", 0, 0, kPicW, kPicH, -5, -3, 2 * kPicW + 3, 2 * kPicH, true},
      {"uneven up", 2, 1, 7, 5, 3, 3, 17, 11, false},
      {"down", 0, 0, kPicW, kPicH, 0, 0, 5, 4, false},
      {"wide, not high", 0, 0, kPicW, kPicH, 0, 0, 3 * kPicW, kPicH, true},
      {"scaled source past the picture", 10, 7, 8, 8, 0, 0, 24, 20, false},
      {"nothing on the canvas", 0, 0, kPicW, kPicH, kCanvasW, 0, kPicW, kPicH, false},
  });
}

// The 1:1 rectangles exceed the 65536-pixel streaming threshold (333 x 211 = 70263). An odd canvas
// width shifts each row's 16-byte alignment by one pixel.
TEST(WindowDraw, LargeRectanglesMatchTheModel) {
  const int kPicW = 333, kPicH = 211, kCanvasW = 341, kCanvasH = 220;
  DrawCases({kPicW, kPicH, 336, kCanvasW, kCanvasH}, {
      {"whole picture at an odd column", 0, 0, kPicW, kPicH, 3, 5, kPicW, kPicH, false},
      {"bottom-up, clipped at the right", 1, 0, kPicW - 1, kPicH, 9, 0, kPicW - 1, kPicH, true},
      {"source past the picture", 2, 0, kPicW, kPicH, 1, 1, kPicW, kPicH, false},
      {"scaled up", 0, 0, 150, 100, 0, 0, 341, 220, true},
  });
}

}  // namespace
