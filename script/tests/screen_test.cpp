// The script screen, bitmaps and text, headless: what the commands leave
// in the screen buffer, the bitmaps and the palette.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bitmaps.h"
#include "clock/clock.h"
#include "font/font.h"
#include "screen.h"
#include "screen_hooks.h"
#include "script_run.h"
#include "text.h"
#include "videowin.h"

using namespace script;
using scripttest::RunText;

namespace {

// The screen's pixels (top row first) as the script left them; the window
// is closed afterwards so every case starts without one.
struct Shot {
  int64_t width = 0, height = 0;
  std::vector<uint8_t> pixels;
  uint8_t At(int64_t x, int64_t y) const { return pixels[size_t(y * width + x)]; }
  // Number of pixels of the colour in the rectangle.
  int Count(uint8_t colour, int64_t x0 = 0, int64_t y0 = 0, int64_t x1 = -1, int64_t y1 = -1) const {
    if (x1 < 0) x1 = width - 1;
    if (y1 < 0) y1 = height - 1;
    int n = 0;
    for (int64_t y = y0; y <= y1; ++y)
      for (int64_t x = x0; x <= x1; ++x) n += At(x, y) == colour;
    return n;
  }
};

struct ScreenRun {
  std::unique_ptr<scripttest::Outcome> outcome;
  Shot shot;
  Palette shown{};  // the buffer's palette, red, green, blue
};

ScreenRun RunScreen(const std::string& text) {
  ScreenRun r;
  r.outcome = RunText(text);
  const Surface s = ScreenSurface();
  r.shot.width = s.width;
  r.shot.height = s.height;
  for (int64_t y = 0; y < s.height; ++y) r.shot.pixels.insert(r.shot.pixels.end(), s.Row(y), s.Row(y) + s.width);
  if (FlivoBuffer* b = ScreenBuffer())
    for (int i = 0; i < 256; ++i)
      for (int c = 0; c < 3; ++c) r.shown[3 * i + c] = b->PaletteEntries[4 * i + 2 - c];
  CloseScreen(r.outcome->state);
  return r;
}

const char* kOpen = "SCREENGRAPHICS OK 320 200\n";

struct ValueCase {
  const char* script;
  const char* var;
  const char* value;
};

void CheckValues(const std::vector<ValueCase>& cases) {
  for (const auto& c : cases) {
    ScreenRun r = RunScreen(c.script);
    EXPECT_FALSE(r.outcome->failed) << c.script << "\n" << r.outcome->box;
    EXPECT_EQ(r.outcome->Var(c.var), c.value) << c.script;
  }
}

}  // namespace

TEST(Screen, WindowStateAndPalette) {
  CheckValues({
      {"SCREENWIDTH W", "W", "80"},
      {"SCREENHEIGHT H", "H", "25"},
      {"SCREENGRAPHICS OK 320 200\nSCREENWIDTH W", "W", "320"},
      {"SCREENGRAPHICS OK 320 200\nSCREENINFO I", "I", "CreateDIBSection"},
      {"SCREENSETTINGS 0\nSCREENGRAPHICS OK 64 48\nSCREENINFO I", "I", "Standard Windows DIBs"},
      {"SCREENINFO I\nVARSET X \"%I%\"", "X", ""},
      // Negative and huge sizes are a window that cannot open.
      {"SCREENGRAPHICS OK -5 200", "OK", "0"},
      {"SCREENGRAPHICS OK 320 99999", "OK", "0"},
      {"SCREENGRAPHICS OK 70000 70000", "OK", "0"},
      {"SCREENGRAPHICS OK 320 200\nSCREENGETDARKESTPALETTEINDEX D", "D", "0"},
      {"SCREENGRAPHICS OK 320 200\nSCREENGETBRIGHTESTPALETTEINDEX B", "B", "63"},
      {"SCREENGRAPHICS OK 320 200\nSCREENWINDOWHPAL P\nBITMAPALLOC B 1 1\nBITMAPSETPALETTEVALUE B 0 1\n"
       "BITMAPSETPALETTE B\nSCREENWINDOWHPAL Q\nIF P <> Q VARSET X 1",
       "X", "1"},
      // The origin of a smaller picture; TEXTX and TEXTY count from it.
      {"SCREENADJUSTXY 10 20\nTEXTSETXY 5 6\nTEXTX X", "X", "5"},
      {"SCREENADJUSTXY 10 20\nTEXTSETXY 5 6\nTEXTY Y", "Y", "6"},
      {"SCREENADJUSTXY 10 20\nTEXTSETXY 5 6\nSCREENADJUSTXY 0 0\nTEXTY Y", "Y", "0"},
      {"SCREENGRAPHICS OK 320 200\nSCREENGETPIXEL P -1 0", "P", "0"},
      {"SCREENGRAPHICS OK 320 200\nSCREENGETPIXEL P 320 0", "P", "0"},
      // At most 2^26 pixels, whatever the sides.
      {"SCREENGRAPHICS OK 16384 4097", "OK", "0"},
  });
  auto zero = RunText("SCREENGRAPHICS OK 320 0");
  EXPECT_NE(zero->box.find("Zero dimension in command:\r\n    SCREENGRAPHICS OK 320 0\r\n"), std::string::npos);
  auto none = RunText("SCREENSETPIXEL 1 1 1");
  EXPECT_NE(none->box.find("A window hasn't been created yet"), std::string::npos);
}

TEST(Screen, PlaceOnScreen) {
  auto r = RunText("SCREENGRAPHICS OK 320 200\nSCREENADJUSTXY 10 6");
  struct Case {
    int64_t x, y, width, height, wantX, wantY;
  };
  // -1 centres in the client area (script coordinates); other x go down to a multiple of 4.
  const Case cases[] = {{-1, -1, 100, 50, 100, 69}, {7, 7, 1, 1, 4, 7}, {-6, -2, 1, 1, -8, -2}, {3, 0, 9, 9, 0, 0}};
  for (const auto& c : cases) {
    int64_t x = c.x, y = c.y;
    PlaceOnScreen(r->state, &x, &y, c.width, c.height);
    EXPECT_EQ(x, c.wantX) << c.x;
    EXPECT_EQ(y, c.wantY) << c.y;
  }
  CloseScreen(r->state);
}

TEST(Screen, TitleKeptWholeAndStyleFlags) {
  const std::string title(400, 't');
  auto r = RunText("SCREENWINDOWTITLE \"" + title + "\"\nSCREENWINDOWTITLE \"\"");
  EXPECT_TRUE(r->state.screen.style & kStyleNoCaption);
  r = RunText("SCREENWINDOWTITLE \"" + title + "\"\nSCREENSETTINGS 2\nSCREENSETTINGS 7\nSCREENWINDOWBORDER 1");
  EXPECT_EQ(VideoState().toolTitle, title);
  EXPECT_EQ(VideoBufferType(r->state.screen.style), 2u);
  EXPECT_EQ(r->state.screen.style & (kStyleNoModalFrame | kStyleThinBorder | kStyleNoCaption),
            kStyleNoModalFrame | kStyleThinBorder);
  VideoState().toolTitle = "FlivoScript";
}

TEST(Screen, PaletteLocksAndFades) {
  PlatformTestClockEnable(true, 1000);
  // Entry 1 gets red 200 through a bitmap's palette; the fade takes 64 off
  // every component that has it.
  const std::string setRed =
      "SCREENGRAPHICS OK 320 200\nBITMAPALLOC B 1 1\nBITMAPGETPALETTE B\nBITMAPSETPALETTEVALUE B 1 200\n"
      "BITMAPSETPALETTE B\n";
  ScreenRun r = RunScreen(setRed + "SCREENFADEOUTCLEAR 1");
  EXPECT_EQ(r.shown[3], 136);
  EXPECT_EQ(r.shown[3 * 63], 0);
  EXPECT_EQ(r.shot.Count(1), 320 * 200);

  // Locked entries keep their colour through fades and loads.
  r = RunScreen(setRed + "SCREENPALETTELOCK 250 10 1\nSCREENPALETTELOCK 5 1 1\nSCREENFADEOUTCLEAR 0");
  const Palette def = DefaultPalette();
  for (int i : {5, 250, 255})
    for (int c = 0; c < 3; ++c) EXPECT_EQ(r.shown[3 * i + c], def[3 * i + c]) << i;
  EXPECT_EQ(r.shown[3 * 249 + 2], 0);

  // Out-of-range locks change nothing.
  for (const char* lock : {"SCREENPALETTELOCK 300 1 1", "SCREENPALETTELOCK -1 5 1", "SCREENPALETTELOCK 3 -4 1",
                           "SCREENPALETTELOCK 254 2147483647 0"}) {
    auto o = RunText(lock);
    int locked = 0;
    for (bool b : o->state.screen.locked) locked += b;
    EXPECT_EQ(locked, 0) << lock;
  }

  // A fade in ends on the target and counts one palette change.
  // A fade in takes 16 steps of the fade speed and ends on the target.
  PlatformTestClockSet(1000);
  auto fade = RunText(setRed + "SCREENFADESPEED 20\nBITMAPFADEINPALETTE B");
  EXPECT_EQ(PlatformTimeMs(), 1000u + 16 * 20);
  EXPECT_EQ(fade->state.screen.palette[3], 200);
  CloseScreen(fade->state);

  // Palette zero forced black, and locked.
  r = RunScreen("SCREENGRAPHICS OK 8 8\nBITMAPALLOC B 1 1\nBITMAPSETPALETTEVALUE B 0 16777215\nBITMAPSETPALETTE B\n"
                "SCREENFORCEPALETTEZEROBLACK 1\nBITMAPSETPALETTE B");
  EXPECT_EQ(r.shown[0] + r.shown[1] + r.shown[2], 0);
  PlatformTestClockEnable(false);
}

TEST(Screen, DarkestAndBrightestTies) {
  Palette p{};
  p.fill(10);
  EXPECT_EQ(DarkestIndex(p), 0);     // the first of equal keys stays
  EXPECT_EQ(BrightestIndex(p), 255); // the last of equal keys takes the place
  p[3 * 7] = p[3 * 7 + 1] = p[3 * 7 + 2] = 0;
  p[3 * 9] = p[3 * 9 + 1] = p[3 * 9 + 2] = 0;
  EXPECT_EQ(DarkestIndex(p), 7);  // black ends the search
  p = Palette{};
  p[3 * 4] = 255;                 // red only: its smallest component is 0
  p[3 * 6] = p[3 * 6 + 1] = p[3 * 6 + 2] = 1;
  EXPECT_EQ(BrightestIndex(p), 6);
}

// The line routine as the original walks it, with a bounds check per pixel.
static void PlainLine(std::vector<uint8_t>& px, int64_t w, int64_t h, int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
  if (y1 > y2) std::swap(x1, x2), std::swap(y1, y2);
  const int64_t sx = x2 >= x1 ? 1 : -1, dx = std::abs(x2 - x1), dy = y2 - y1;
  int64_t x = x1, y = y1;
  auto set = [&] {
    if (x >= 0 && y >= 0 && x < w && y < h) px[size_t(y * w + x)] = 1;
  };
  if (dx > dy) {
    int64_t e = 2 * dy - dx;
    for (int64_t i = 0; i <= dx; ++i, x += sx) {
      set();
      if (e >= 0) ++y, e += 2 * dy - 2 * dx;
      else e += 2 * dy;
    }
  } else {
    int64_t e = 2 * dx - dy;
    for (int64_t i = 0; i <= dy; ++i, ++y) {
      set();
      if (e >= 0) x += sx, e += 2 * dx - 2 * dy;
      else e += 2 * dx;
    }
  }
}

TEST(Screen, LinesSkipWhatLiesOffTheSurface) {
  // Lines that start and end far outside a small surface draw what the
  // plain walk draws.
  const int64_t w = 23, h = 17;
  uint32_t seed = 12345;
  auto next = [&](int64_t range) {
    seed = seed * 1103515245 + 12345;
    return int64_t((seed >> 8) % uint32_t(2 * range + 1)) - range;
  };
  for (int i = 0; i < 3000; ++i) {
    const int64_t range = i % 3 == 0 ? 30 : 300;
    const int64_t x1 = next(range), y1 = next(range), x2 = next(range), y2 = next(range);
    std::vector<uint8_t> a(size_t(w * h)), b(size_t(w * h));
    PlainLine(a, w, h, x1, y1, x2, y2);
    DrawLine(Surface{b.data(), w, w, h}, x1, y1, x2, y2, 1);
    ASSERT_EQ(a, b) << x1 << "," << y1 << " " << x2 << "," << y2;
  }
  // A line across the whole 32-bit range costs only its visible part.
  std::vector<uint8_t> big(size_t(w * h));
  DrawLine(Surface{big.data(), w, w, h}, -2147483648LL, -2147483648LL, 2147483647LL, 2147483647LL, 1);
  for (int64_t k = 0; k < h; ++k) EXPECT_EQ(big[size_t(k * w + k)], 1) << k;
}

TEST(Screen, DrawingAndClipping) {
  // The same pixels whichever end a line starts from; ends beyond an edge
  // move to the last column or row.
  ScreenRun a = RunScreen(std::string(kOpen) + "SCREENLINE 0 0 10 20 5");
  ScreenRun b = RunScreen(std::string(kOpen) + "SCREENLINE 10 20 0 0 5");
  EXPECT_EQ(a.shot.pixels, b.shot.pixels);
  EXPECT_EQ(a.shot.Count(5), 21);
  ScreenRun c = RunScreen(std::string(kOpen) + "SCREENLINE 300 10 -5 10 5");
  EXPECT_EQ(c.shot.At(319, 10), 5);
  EXPECT_EQ(c.shot.Count(5), 20);

  struct Case {
    const char* draw;
    int count;  // pixels of colour 9 afterwards
  };
  const Case cases[] = {
      {"SCREENSETPIXEL 319 199 9", 1},
      {"SCREENSETPIXEL 320 0 9", 0},
      {"SCREENSETPIXEL -1 5 9", 0},
      {"SCREENADJUSTXY 300 0\nSCREENSETPIXEL 25 0 9", 0},
      {"SCREENBOX 0 0 10 10 9", 36},
      {"SCREENBOX -5 -5 10 10 9", 9},        // cut at the top left
      {"SCREENBOX 315 195 10 10 9", 9},     // cut at the bottom right
      {"SCREENBOX 10 10 1 1 9", 1},
      {"SCREENFILLEDBOX 310 190 20 20 9", 100},
      {"SCREENFILLEDBOX -1 0 20 20 9", 0},
      {"SCREENFILLEDBOX 0 0 -20 20 9", 0},
      {"SCREENFILLEDBOX 0 0 2147483647 2147483647 9", 64000},
      {"SCREENCLEAR 9", 64000},
      // Only a corner left of or above the picture draws nothing; script
      // coordinates count from the origin.
      {"SCREENFILLEDBOX 0 -1 20 20 9", 0},
      {"SCREENADJUSTXY 10 10\nSCREENFILLEDBOX -1 -1 20 20 9", 400},
  };
  for (const auto& c : cases) {
    ScreenRun r = RunScreen(std::string(kOpen) + c.draw);
    EXPECT_FALSE(r.outcome->failed) << c.draw;
    EXPECT_EQ(r.shot.Count(9), c.count) << c.draw;
  }
}

TEST(Bitmaps, TableAndPixels) {
  std::string alloc129;
  for (int i = 0; i < 129; ++i) alloc129 += "BITMAPALLOC B 1 1\n";
  CheckValues({
      {alloc129.c_str(), "B", "0"},
      {"BITMAPALLOC B 40000 1", "B", "0"},
      {"BITMAPALLOC B 32768 32768", "B", "0"},
      {"BITMAPALLOC B -1 5", "B", "0"},
      {"BITMAPALLOC B 65536 65536", "B", "0"},
      {"BITMAPALLOC B 16385 16384", "B", "0"},
      {"BITMAPALLOC B 32768 1\nBITMAPWIDTH W B", "W", "32768"},
      // Size 0 is kept without pixels: pixel commands do nothing and read 0.
      {"BITMAPALLOC B 0 5\nBITMAPSETPIXEL B 0 0 7\nBITMAPCLEAR B 3\nBITMAPGETPIXEL P B 0 0\nBITMAPWIDTH W B\n"
       "VARSET X \"%P%%W%\"",
       "X", "00"},
      {"BITMAPALLOC B 10 10\nBITMAPCLEAR B 0\nBITMAPSETPIXEL B -1 3 7\nBITMAPGETPIXEL P B 9 3", "P", "7"},
      {"BITMAPALLOC B 10 10\nBITMAPCLEAR B 0\nBITMAPSETPIXEL B 4 99 7\nBITMAPGETPIXEL P B 4 -1", "P", "7"},
      {"BITMAPALLOC B 4 4\nBITMAPCLEAR B 2\nBITMAPCHANGECOLOR B 2 5\nBITMAPGETPIXEL P B 3 3", "P", "5"},
      {"BITMAPALLOC B 4 4\nBITMAPFREE B\nVARSET X \"[%B%]\"", "X", "[]"},
      {"BITMAPALLOC A 1 1\nBITMAPALLOC B 1 1\nBITMAPFREE A\nBITMAPALLOC C 1 1", "C", "9000"},
      // Palettes.
      {"BITMAPALLOC B 1 1\nBITMAPSETPALETTEVALUE B 3 255\nBITMAPGETPALETTEVALUE V B 3", "V", "255"},
      {"BITMAPALLOC B 1 1\nBITMAPSETPALETTEVALUE B 3 16777215\nBITMAPGETPALETTEVALUE V B 300", "V", "0"},
      {"BITMAPALLOC B 1 1\nBITMAPSETPALETTEVALUE B 256 255\nBITMAPGETPALETTEVALUE V B 0\nVARSET X \"%V%\"", "X", "0"},
      {"BITMAPALLOC B 1 1\nBITMAPALLOC C 1 1\nBITMAPSETPALETTEVALUE B 1 5\nBITMAPPALETTETOPALETTE B C\n"
       "BITMAPGETPALETTEVALUE V B 1",
       "V", "0"},
      {"BITMAPALLOC B 1 1\nBITMAPSETPALETTEVALUE B 1 5\nBITMAPGETBRIGHTESTPALETTEINDEX I B", "I", "1"},
      {"BITMAPALLOC B 1 1\nBITMAPSETPALETTEVALUE B 1 5\nBITMAPGETDARKESTPALETTEINDEX I B", "I", "0"},
  });
  auto bad = RunText("BITMAPALLOC B 1 1\nBITMAPWIDTH W 9001");
  EXPECT_NE(bad->box.find("Bad frame parameter:\r\n    BITMAPWIDTH W 9001"), std::string::npos);
  bad = RunText("BITMAPALLOC B 1 1\nBITMAPFREE B\nBITMAPFREE B");
  EXPECT_TRUE(bad->failed);
}

namespace {
std::vector<const ScriptBitmap*>& Detached() {
  static std::vector<const ScriptBitmap*> list;
  return list;
}
const bool kDetachRegistered = (AddBitmapDetachHook([](ScriptState&, const ScriptBitmap* b) { Detached().push_back(b); }), true);
}  // namespace

TEST(Bitmaps, FreeTellsTheDetachHooks) {
  ASSERT_TRUE(kDetachRegistered);
  Detached().clear();
  auto r = RunText("BITMAPALLOC A 2 2\nBITMAPALLOC B 2 2\nBITMAPFREE B");
  ASSERT_EQ(Detached().size(), 1u);
  EXPECT_FALSE(r->state.bitmaps[1]);
  EXPECT_TRUE(r->state.bitmaps[0]);
  FreeAllBitmaps(r->state);
  EXPECT_EQ(Detached().size(), 2u);
}

TEST(Bitmaps, DrawingIsClipped) {
  struct Case {
    const char* draw;
    int count;  // pixels of colour 9 in the 10x10 bitmap
  };
  const Case cases[] = {
      {"BITMAPBOX B 0 0 9 9 9", 36},  // the border of the 10x10 bitmap
      {"BITMAPBOX B -3 -3 20 20 9", 0},
      {"BITMAPBOX B 5 5 20 20 9", 9},
      {"BITMAPLINE B -100 5 100 5 9", 10},
      {"BITMAPLINE B 0 0 2000000000 2000000000 9", 10},
      {"BITMAPFILLEDBOX B -5 -5 8 8 9", 9},
      {"BITMAPFILLEDBOX B 8 8 2147483647 2147483647 9", 4},
      {"BITMAPFILLEDBOX B 2 2 -3 4 9", 0},
      {"BITMAPTEXT B -4 -6 \"A\"", -1},
  };
  for (const auto& c : cases) {
    auto r = RunText(std::string("BITMAPALLOC B 10 10\nBITMAPCLEAR B 0\nTEXTCOLOR 9\n") + c.draw);
    ASSERT_FALSE(r->failed) << c.draw << r->box;
    const auto& px = r->state.bitmaps[0]->pixels;
    const int n = int(std::count(px.begin(), px.end(), 9));
    if (c.count >= 0)
      EXPECT_EQ(n, c.count) << c.draw;
    else
      EXPECT_GT(n, 0) << c.draw;
  }
}

TEST(Bitmaps, CopiesToAndFromTheScreen) {
  // A 64-wide bitmap at x 300 draws 20 columns, at 320 nothing, at -1 nothing.
  const std::string b64 = std::string(kOpen) + "BITMAPALLOC B 64 8\nBITMAPCLEAR B 9\n";
  EXPECT_EQ(RunScreen(b64 + "BITMAPTOSCREEN B 300 0").shot.Count(9), 20 * 8);
  EXPECT_EQ(RunScreen(b64 + "BITMAPTOSCREEN B 320 0").shot.Count(9), 0);
  EXPECT_EQ(RunScreen(b64 + "BITMAPTOSCREEN B -1 0").shot.Count(9), 0);
  EXPECT_EQ(RunScreen(b64 + "BITMAPTOSCREEN B 0 196").shot.Count(9), 64 * 4);

  // Transparent and masked copies.
  const std::string pair = std::string(kOpen) +
                           "SCREENCLEAR 1\nBITMAPALLOC S 4 4\nBITMAPCLEAR S 9\nBITMAPSETPIXEL S 0 0 0\n"
                           "BITMAPALLOC M 4 4\nBITMAPCLEAR M 0\nBITMAPFILLEDBOX M 0 0 2 4 5\nBITMAPALLOC N 3 3\n";
  ScreenRun t = RunScreen(pair + "BITMAPTOSCREENTRANS S 10 10 0");
  EXPECT_EQ(t.shot.Count(9), 15);
  EXPECT_EQ(t.shot.At(10, 10), 1);
  ScreenRun m = RunScreen(pair + "BITMAPTOSCREENMASK S M 10 10 0");
  EXPECT_EQ(m.shot.Count(9, 10, 10, 13, 13), 7);
  EXPECT_EQ(m.shot.At(12, 12), 1);
  EXPECT_EQ(RunScreen(pair + "BITMAPTOSCREENMASK S N 10 10 0").shot.Count(9), 0);

  // From the screen, with the part beyond the buffer left alone.
  auto from = RunScreen(std::string(kOpen) +
                        "SCREENFILLEDBOX 316 196 4 4 9\nBITMAPALLOC B 8 8\nBITMAPCLEAR B 3\nBITMAPFROMSCREEN B 316 196");
  const auto& px = from.outcome->state.bitmaps[0]->pixels;
  EXPECT_EQ(std::count(px.begin(), px.end(), 9), 16);
  EXPECT_EQ(std::count(px.begin(), px.end(), 3), 48);
  EXPECT_TRUE(RunText("BITMAPALLOC B 8 8\nBITMAPTOSCREEN B 0 0")->failed);
}

TEST(Bitmaps, BitmapToBitmapBothWays) {
  // Source pixel (x, y) holds x + 100 y low byte, so copies show where they came from.
  auto source = [](int w, int h) {
    auto b = MakeBitmap(w, h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) b->pixels[size_t(y * w + x)] = uint8_t(x + 7 * y);
    return b;
  };
  // A piece of a larger source to the destination's top left.
  auto big = source(100, 100);
  auto small = MakeBitmap(20, 20);
  BitmapToBitmap(*small, *big, 40, 40, CopyMode{});
  EXPECT_EQ(small->pixels[0], uint8_t(40 + 7 * 40));
  EXPECT_EQ(small->pixels[19 * 20 + 19], uint8_t(59 + 7 * 59));
  // The whole of a smaller source into the destination, cut at its edge.
  auto into = MakeBitmap(100, 100);
  auto piece = source(20, 20);
  BitmapToBitmap(*into, *piece, 90, 0, CopyMode{});
  EXPECT_EQ(into->pixels[90], 0);
  EXPECT_EQ(into->pixels[99], 9);
  EXPECT_EQ(std::count(into->pixels.begin(), into->pixels.end(), 0), 100 * 100 - 10 * 20 + 1);
  // Negative places copy nothing, in both branches.
  for (auto [x, y] : {std::pair{-1, 0}, std::pair{0, -1}}) {
    auto d = MakeBitmap(20, 20);
    BitmapToBitmap(*d, *big, x, y, CopyMode{});
    BitmapToBitmap(*into, *piece, x - 100, y, CopyMode{});
    EXPECT_EQ(std::count(d->pixels.begin(), d->pixels.end(), 0), 400);
  }
  // Transparent and masked, through the commands.
  CheckValues({
      {"BITMAPALLOC D 4 4\nBITMAPCLEAR D 1\nBITMAPALLOC S 4 4\nBITMAPCLEAR S 2\nBITMAPSETPIXEL S 1 1 0\n"
       "BITMAPTOBITMAPTRANS D S 0 0 0\nBITMAPGETPIXEL P D 1 1",
       "P", "1"},
      {"BITMAPALLOC D 4 4\nBITMAPCLEAR D 1\nBITMAPALLOC S 4 4\nBITMAPCLEAR S 2\nBITMAPALLOC M 4 4\nBITMAPCLEAR M 0\n"
       "BITMAPSETPIXEL M 2 2 1\nBITMAPTOBITMAPMASK D S M 0 0 0\nBITMAPGETPIXEL P D 2 2\nBITMAPGETPIXEL Q D 1 1\n"
       "VARSET X \"%P%%Q%\"",
       "X", "21"},
      {"BITMAPALLOC D 4 4\nBITMAPCLEAR D 1\nBITMAPALLOC S 4 4\nBITMAPCLEAR S 2\nBITMAPALLOC M 3 4\nBITMAPCLEAR M 1\n"
       "BITMAPTOBITMAPMASK D S M 0 0 0\nBITMAPGETPIXEL P D 2 2",
       "P", "1"},
  });
}

TEST(Text, CursorEdgesAndColours) {
  struct Case {
    const char* script;
    const char* x;
    const char* y;
  };
  const Case cases[] = {
      // Cut at the last whole character: the cursor stands at its end.
      {"TEXTSETXY 300 0\nTEXTNOCR \"abcdef\"", "316", "0"},
      {"TEXTSETXY 316 0\nTEXTNOCR \"abcdef\"", "316", "0"},
      {"TEXTSETXY 320 0\nTEXTNOCR \"abcdef\"", "320", "0"},
      // Backspace at 8 goes to 0, at 20 to 12.
      {"TEXTSETXY 8 0\nTEXTNOCR \"\b\"", "0", "0"},
      {"TEXTSETXY 20 0\nTEXTNOCR \"\b\"", "12", "0"},
      // A line feed moves only when a whole further line fits.
      {"TEXTSETXY 50 168\nTEXT \"a\"", "0", "184"},
      {"TEXTSETXY 50 184\nTEXT \"a\"", "58", "184"},
      {"TEXTSETXY -20 -8\nTEXTNOCR \"abcdef\"", "28", "-8"},
  };
  for (const auto& c : cases) {
    ScreenRun r = RunScreen(std::string(kOpen) + c.script + "\nTEXTX X\nTEXTY Y");
    EXPECT_FALSE(r.outcome->failed) << c.script << r.outcome->box;
    EXPECT_EQ(r.outcome->Var("X"), c.x) << c.script;
    EXPECT_EQ(r.outcome->Var("Y"), c.y) << c.script;
  }

  // The glyph of 'A' at the cursor, fore and back colours.
  const uint8_t* glyph = FontGlyph('A');
  int set = 0;
  for (int row = 0; row < 16; ++row)
    for (int col = 0; col < 8; ++col) set += (glyph[row] >> (7 - col)) & 1;
  ScreenRun plain = RunScreen(std::string(kOpen) + "SCREENCLEAR 3\nTEXTCOLOR 9\nTEXTBACKCOLOR 4\nTEXTSETXY 8 16\nTEXTNOCR \"A\"");
  EXPECT_EQ(plain.shot.Count(9, 8, 16, 15, 31), set);
  EXPECT_EQ(plain.shot.Count(4, 8, 16, 15, 31), 128 - set);
  EXPECT_EQ(plain.shot.Count(3), 64000 - 128);
  // Fore colour transparent: only the background is drawn.
  ScreenRun back = RunScreen(std::string(kOpen) + "SCREENCLEAR 3\nTEXTTRANSCOLOR 7\nTEXTBACKCOLOR 4\nTEXTNOCR \"A\"");
  EXPECT_EQ(back.shot.Count(4), 128 - set);
  EXPECT_EQ(back.shot.Count(7), 0);
  // Back colour transparent: the text over the picture.
  ScreenRun over = RunScreen(std::string(kOpen) + "SCREENCLEAR 3\nTEXTTRANSCOLOR 0\nTEXTNOCR \"A\"");
  EXPECT_EQ(over.shot.Count(7), set);
  EXPECT_EQ(over.shot.Count(3), 64000 - set);
  // A backspace clears one cell to the back colour.
  ScreenRun bs = RunScreen(std::string(kOpen) + "SCREENCLEAR 3\nTEXTSETXY 20 0\nTEXTNOCR \"\b\"");
  EXPECT_EQ(bs.shot.Count(0, 12, 0, 19, 15), 128);
  // Text beyond the left and top edges is cut there.
  ScreenRun cut = RunScreen(std::string(kOpen) + "TEXTBACKCOLOR 4\nTEXTSETXY -4 -8\nTEXTNOCR \"AB\"");
  EXPECT_EQ(cut.shot.Count(4) + cut.shot.Count(7), 12 * 8);
}

TEST(Text, BlocksListsAndFonts) {
  // TEXTBEGIN prints its lines with variables expanded and goes on after TEXTEND.
  ScreenRun block = RunScreen(std::string(kOpen) + "VARSET N 5\nTEXTBEGIN\nfirst %N%\n  second\ntextend now\nTEXTY Y");
  EXPECT_EQ(block.outcome->Var("Y"), "32");
  EXPECT_GT(block.shot.Count(7, 0, 0, 63, 31), 0);
  // A block without TEXTEND runs to the script's end.
  ScreenRun open = RunScreen(std::string(kOpen) + "TEXTBEGIN\nVARSET X 1");
  EXPECT_FALSE(open.outcome->failed);
  EXPECT_EQ(open.outcome->Var("X"), "");

  // VARLIST and BITMAPLIST write on the screen without a debug file.
  ScreenRun list = RunScreen(std::string(kOpen) + "VARSET A 1\nBITMAPALLOC B 1 1\nVARLIST\nBITMAPLIST\nTEXTY Y");
  EXPECT_EQ(list.outcome->Var("Y"), "64");  // OK, A, B and the bitmap's line

  // A font from a bitmap: 4x3 cells for 'A'..'C', 'B' a filled cell.
  const std::string font = std::string(kOpen) +
                           "BITMAPALLOC F 8 6\nBITMAPCLEAR F 0\nBITMAPFILLEDBOX F 4 0 4 3 1\n"
                           "TEXTFONTFROMBITMAP F 4 3 65 67\nBITMAPFREE F\nTEXTCOLOR 9\nTEXTBACKCOLOR 4\n";
  ScreenRun f = RunScreen(font + "TEXTNOCR \"BAz\"\nTEXTX X");
  EXPECT_EQ(f.outcome->Var("X"), "12");
  EXPECT_EQ(f.shot.Count(9, 0, 0, 3, 2), 12);  // B
  EXPECT_EQ(f.shot.Count(4, 4, 0, 11, 2), 24); // A, and z drawn as A
  // Cells beyond the bitmap read clear; back to the built-in font.
  ScreenRun beyond = RunScreen(font + "TEXTFONTFROMBITMAP 0 a b c d\nBITMAPALLOC G 2 2\nBITMAPCLEAR G 1\n"
                                "TEXTFONTFROMBITMAP G 4 4 32 40\nTEXTNOCR \"  \"");
  EXPECT_EQ(beyond.shot.Count(9, 0, 0, 7, 3), 8);
  for (const char* bad : {"0 16 32 175", "8 0 32 175", "8 16 50 40", "8 16 32 256", "256 16 32 40"}) {
    auto r = RunText(std::string("BITMAPALLOC F 8 8\nTEXTFONTFROMBITMAP F ") + bad);
    EXPECT_NE(r->box.find("Bad frame parameter:"), std::string::npos) << bad;
  }
  EXPECT_TRUE(RunText("TEXTFONTFROMBITMAP 9000 8 16 32 40")->failed);
}
