// Display buffers, full-screen buffers and the video window layer, headless.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bytes/bytes.h"
#include "clock/clock.h"
#include "flivobuf.h"
#include "fullscreen.h"
#include "notify/notify.h"
#include "support/movie_util.h"
#include "video/video.h"
#include "videowin.h"

namespace {

using fvotest::MakeSample;

struct Display {
  Display(int w, int h, int bits) { PlatformVideoSimulateDisplay(w, h, bits); }
  ~Display() { PlatformVideoSimulateDisplay(0, 0, 0); }
};

// The probe runs once per program, so each display depth gets its own run of
// this test binary only through the type/palette fields that do not depend
// on it; depth-dependent cases use a fresh process below.
struct BufferCloser {
  // Closes the buffer even when an ASSERT leaves the test early. A full-screen buffer left open
  // would make each later full-screen open fail.
  void operator()(FlivoBuffer* b) const { FlivoBufferClose(b); }
};
using BufferPtr = std::unique_ptr<FlivoBuffer, BufferCloser>;

// Turns a stored palette entry into the opaque pixel value read back from a window: bytes 164,
// 160, 161 give 0xFFA1A0A4.
uint32_t Argb(const uint8_t* bgr0) {
  return 0xFF000000u | (uint32_t(bgr0[2]) << 16) | (uint32_t(bgr0[1]) << 8) | bgr0[0];
}

// Opens the cases one after another. The buffer of each round closes at the end of its loop body,
// which the full-screen rows need because two such buffers cannot be open together.
TEST(DisplayBuffer, TypesAndSizes) {
  struct Case {
    // The size to ask for; 0 for sw or sh means unstretched on that side.
    uint32_t type, w, h, sw, sh;
    bool ok;
    uint32_t gotType, bufW, bufH, pitch, blitMode, bottomUp, fullScreen, winW, winH;
  };
  // The refused rows each break one rule: a stretched full-screen type, 240 lines in the 200-line
  // type, 330 columns in a 320-column type, a type above 5 and a zero width.
  const Case cases[] = {
      {0, 160, 120, 0, 0, true, 5, 160, 120, 160, 0, 1, 0, 160, 120},
      {0, 160, 120, 200, 150, true, 5, 160, 120, 160, 0, 1, 0, 200, 150},  // 5/4: a multiple of 1/4
      {0, 160, 120, 170, 120, true, 5, 160, 120, 160, 1, 1, 0, 170, 120},
      {4, 161, 10, 0, 0, true, 4, 161, 10, 164, 1, 1, 0, 161, 10},
      {4, 100, 50, 0, 100, true, 4, 100, 50, 100, 1, 1, 0, 100, 100},     // only the height stretched
      {1, 320, 200, 0, 0, true, 1, 320, 204, 320, 1, 1, 1, 320, 200},
      {1, 320, 240, 0, 0, true, 1, 320, 240, 320, 1, 1, 1, 320, 240},
      {2, 320, 200, 0, 0, true, 2, 320, 200, 320, 1, 1, 1, 320, 200},
      {3, 160, 100, 0, 0, true, 3, 320, 200, 320, 2, 0, 1, 160, 100},
      {2, 320, 200, 640, 400, false, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {2, 320, 240, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {1, 330, 200, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {6, 100, 100, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 0, 0},
      {4, 0, 100, 0, 0, false, 0, 0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << " " << c.w << "x" << c.h << " stretch " << c.sw << "x"
                                    << c.sh);
    BufferPtr b(FlivoBufferOpen(0, c.type, c.w, c.h, c.sw, c.sh));
    ASSERT_EQ(b != nullptr, c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(b->BufferType, c.gotType);
    EXPECT_EQ(b->BufferWidth, c.bufW);
    EXPECT_EQ(b->BufferHeight, c.bufH);
    EXPECT_EQ(b->Pitch, c.pitch);
    EXPECT_EQ(b->BlitMode, c.blitMode);
    EXPECT_EQ(b->BottomUp, c.bottomUp);
    EXPECT_EQ(b->FullScreen, c.fullScreen);
    EXPECT_EQ(b->WindowWidth, c.winW);
    EXPECT_EQ(b->WindowHeight, c.winH);
    // Compared with the size asked for, not the buffer's: type 3 at 160x100 has a 320x200 buffer
    // and still counts as unstretched.
    EXPECT_EQ(b->Stretched, c.winW != c.w || c.winH != c.h);
    EXPECT_EQ(b->RemapFlags, 6u);
    if (c.gotType == 3) {
      EXPECT_EQ(b->Pixels, DibScreenMemory());
    }
  }
}

// Numbers 6 and 7 have no type of their own and must give the last name. The returned pointer must
// stand on the terminating NUL, so that callers can append there.
TEST(DisplayBuffer, TypeNames) {
  const char* expected[] = {"Automatic", "Full screen 320x240", "Full screen 320x200", "Full screen 320x200 direct",
                            "Standard Windows DIBs", "CreateDIBSection", "CreateDIBSection", "CreateDIBSection"};
  for (uint32_t t = 0; t < 8; ++t) {
    char buf[40];
    char* end = FlivoBufferString(buf, t);
    EXPECT_STREQ(buf, expected[t]);
    EXPECT_EQ(end, buf + std::strlen(expected[t]));
  }
}

TEST(DisplayBuffer, NullBufferAndSystemRes) {
  EXPECT_EQ(FlivoBufferBlit(nullptr, 0, 0, 0, 0, 0, 10, 10), 0u);
  EXPECT_EQ(FlivoBufferSetPalette(nullptr), 0u);
  EXPECT_EQ(FlivoBufferFocused(nullptr), 0u);
  FlivoBufferClear(nullptr, 3);
  FlivoBufferNewPalette(nullptr, nullptr, 0);
  FlivoBufferClose(nullptr);
  // The desktop's mode is never changed.
  for (uint32_t mode = 0; mode <= 5; ++mode) EXPECT_EQ(FlivoSetSystemRes(mode), 0u);
}

// A width of 6 gives a pitch of 8, so each row ends in two padding bytes. They hold 0xEE
// beforehand and must still hold it after the clear.
TEST(DisplayBuffer, ClearTouchesOnlyThePicture) {
  BufferPtr b(FlivoBufferOpen(0, 4, 6, 3, 0, 0));
  ASSERT_TRUE(b);
  std::memset(b->Pixels, 0xEE, size_t(b->Pitch) * b->BufferHeight);
  FlivoBufferClear(b.get(), 7);
  for (uint32_t row = 0; row < 3; ++row) {
    for (uint32_t x = 0; x < 6; ++x) EXPECT_EQ(b->Pixels[row * 8 + x], 7);
    EXPECT_EQ(b->Pixels[row * 8 + 6], 0xEE);  // the row's padding
  }
}

// A window with a buffer whose picture is a known pattern.
struct Drawn {
  PlatformWindowId window;
  BufferPtr buffer;
  explicit Drawn(uint32_t type, uint32_t w, uint32_t h, uint32_t sw = 0, uint32_t sh = 0) {
    // The client area takes the stretched size, so a blit of the whole picture fills the window
    // exactly.
    window = PlatformWindowCreate("t", 0, 0, int(sw ? sw : w), int(sh ? sh : h), kPlatformWindowCaption);
    buffer.reset(FlivoBufferOpen(window, type, w, h, sw, sh));
  }
  // The buffer must close while its window still exists, so it is reset by hand before the window
  // goes; members would be destroyed only after this body.
  ~Drawn() {
    buffer.reset();
    PlatformWindowDestroy(window);
  }
  // Picture pixel (x, y), honouring the buffer's row order.
  uint8_t& At(uint32_t x, uint32_t y) {
    // Row 0 of a bottom-up buffer is the lowest line: with 6 rows, y = 0 lies in row 5.
    FlivoBuffer* b = buffer.get();
    uint32_t row = b->BottomUp ? b->BufferHeight - 1 - y : y;
    return b->Pixels[size_t(row) * b->Pitch + x];
  }
  // The rows read back are as long as the window is wide, which is the stretched width where there
  // is one.
  std::vector<uint32_t> Shown() {
    std::vector<uint32_t> px;
    PlatformWindowReadPixels(window, &px, nullptr, nullptr);
    return px;
  }
};

// Red rises, green falls and blue steps by 7 modulo 256, so entry 100 is 100, 155, 188. Distinct
// channels make a swapped red and blue visible.
std::vector<uint8_t> RampPalette() {
  std::vector<uint8_t> pal(768);
  for (int i = 0; i < 256; ++i) {
    pal[3 * i] = uint8_t(i);
    pal[3 * i + 1] = uint8_t(255 - i);
    pal[3 * i + 2] = uint8_t(i * 7);
  }
  return pal;
}

// Follows one palette change: the first blit redraws everything and reports 256, later blits touch
// only their rectangle and report 0.
TEST(DisplayBuffer, TrueColourRepaintAfterNewPalette) {
  Drawn d(4, 8, 6);
  FlivoBuffer* b = d.buffer.get();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->DisplayColours, 1u << 24);
  EXPECT_EQ(b->FirstUsable, 0u);
  EXPECT_EQ(b->UsableColours, 256u);
  // The system palette is not read on a display with more than 256 colours, so the entries are
  // still the zeros from open.
  for (int i = 0; i < 1024; ++i) ASSERT_EQ(b->PaletteEntries[i], 0) << i;
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 8; ++x) d.At(x, y) = uint8_t(y * 8 + x);
  auto pal = RampPalette();
  FlivoBufferNewPalette(b, pal.data(), 0);
  EXPECT_EQ(b->RepaintPending, 1u);
  // A one-pixel rectangle: the pending repaint draws everything instead.
  EXPECT_EQ(FlivoBufferBlit(b, 0, 0, 0, 2, 2, 1, 1), 256u);
  auto shown = d.Shown();
  for (uint32_t y = 0; y < 6; ++y)
    for (uint32_t x = 0; x < 8; ++x) {
      uint8_t v = uint8_t(y * 8 + x);
      // The expected colour comes from the movie palette itself, in red, green, blue order, and so
      // checks the conversion to blue, green, red as well.
      uint32_t expect = 0xFF000000u | (uint32_t(pal[3 * v]) << 16) | (uint32_t(pal[3 * v + 1]) << 8) | pal[3 * v + 2];
      ASSERT_EQ(shown[y * 8 + x], expect) << x << "," << y;
    }
  // Next blits draw only their rectangle; an empty one draws nothing.
  d.At(0, 0) = 200;
  // Both pixels change before either blit. Pixel (0, 0) must keep its old colour on screen, which
  // shows that the second blit drew (5, 4) alone.
  d.At(5, 4) = 201;
  EXPECT_EQ(FlivoBufferBlit(b, 0, 0, 0, 0, 0, 0, 0), 0u);
  EXPECT_EQ(d.Shown()[0], shown[0]);
  EXPECT_EQ(FlivoBufferBlit(b, 0, 0, 0, 5, 4, 1, 1), 0u);
  auto after = d.Shown();
  EXPECT_EQ(after[0], shown[0]);
  EXPECT_EQ(after[4 * 8 + 5], Argb(b->PaletteEntries + 4 * 201));
}

// Doubling both sides turns each picture pixel into a 2x2 block. Window pixel (5, 3) comes from
// picture pixel (2, 1), whose index is 10 + 4 + 2 = 16.
TEST(DisplayBuffer, StretchedBlitScales) {
  Drawn d(5, 4, 2, 8, 4);
  FlivoBuffer* b = d.buffer.get();
  ASSERT_TRUE(b);
  auto pal = RampPalette();
  FlivoBufferNewPalette(b, pal.data(), 0);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 4; ++x) d.At(x, y) = uint8_t(10 + y * 4 + x);
  FlivoBufferBlit(b, 0, 0, 0, 0, 0, 4, 2);
  auto shown = d.Shown();
  for (uint32_t y = 0; y < 4; ++y)
    for (uint32_t x = 0; x < 8; ++x)
      ASSERT_EQ(shown[y * 8 + x], Argb(b->PaletteEntries + 4 * (10 + (y / 2) * 4 + x / 2))) << x << "," << y;
}

// One buffer serves all layouts, as each call rewrites the 256 entries. The true-colour display
// has no static colours here, so red is stored unshifted.
TEST(DisplayBuffer, PaletteLayoutsByFlags) {
  BufferPtr b(FlivoBufferOpen(0, 4, 4, 4, 0, 0));
  ASSERT_TRUE(b);
  // Entry 1 is red 10, green 20, blue 30 in every layout.
  struct Case {
    // Layout flags, bytes per entry and the offset of each channel in an entry. Flag 5 doubles the
    // 4-byte layout: 8 bytes per entry, channels at 0, 2 and 4.
    uint32_t flags;
    size_t size;
    size_t r, g, bl;
  };
  const Case cases[] = {{0, 3, 0, 1, 2}, {4, 4, 0, 1, 2}, {12, 4, 1, 2, 3}, {2, 3, 2, 1, 0}, {6, 4, 2, 1, 0},
                        {1, 6, 0, 2, 4}, {5, 8, 0, 2, 4}};
  for (const Case& c : cases) {
    // Everything but entry 1 is zero, so reading with a wrong entry size or offset picks up a zero
    // instead of 10, 20 or 30.
    std::vector<uint8_t> pal(256 * c.size, 0);
    pal[c.size + c.r] = 10;
    pal[c.size + c.g] = 20;
    pal[c.size + c.bl] = 30;
    FlivoBufferNewPalette(b.get(), pal.data(), c.flags);
    const uint8_t* e = b->PaletteEntries + 4;
    EXPECT_EQ(e[0], 30) << c.flags;
    EXPECT_EQ(e[1], 20) << c.flags;
    EXPECT_EQ(e[2], 10) << c.flags;
  }
}

// Follows the whole message exchange of a type 1 buffer: format at open, palette, frame and close.
// The window is 0, as the driver makes its own.
TEST(DisplayBuffer, FullScreenMessages) {
  std::vector<DibMessage> sent;
  DibRecordMessages(&sent);
  FlivoBuffer* b = FlivoBufferOpen(0, 1, 320, 200, 0, 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->Active, 1u);
  EXPECT_EQ(FlivoBufferFocused(b), 1u);
  // The format must come first; the activation notice and the first frame follow it in the same
  // list, so the count is only a minimum.
  ASSERT_GE(sent.size(), 1u);
  const DibMessage& format = sent[0];
  EXPECT_EQ(format.param, kDibSetFormat240);
  ASSERT_EQ(format.data.size(), 1064u);
  EXPECT_EQ(GetLE32(format.data.data()), 40u);
  EXPECT_EQ(GetLE32(format.data.data() + 4), 320u);
  // The 200-line picture was given 204 rows, and the format must announce the rows that the frames
  // will carry.
  EXPECT_EQ(GetLE32(format.data.data() + 8), 204u);
  EXPECT_EQ(format.data[12], 1);
  EXPECT_EQ(format.data[14], 8);
  // Reads the low byte of each two-byte index; the second half of the colour area must be empty at
  // open.
  for (int i = 0; i < 256; ++i) ASSERT_EQ(format.data[40 + 2 * i], i);
  for (int i = 512; i < 1024; ++i) ASSERT_EQ(format.data[40 + i], 0);

  sent.clear();
  auto pal = RampPalette();
  FlivoBufferNewPalette(b, pal.data(), 0);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].param, kDibSetPalette240);
  // The payload was copied when sent, so it still holds the palette although the shared header has
  // its index table back.
  EXPECT_EQ(0, std::memcmp(sent[0].data.data() + 40, b->PaletteEntries, 1024));

  sent.clear();
  // Each stored row is filled with its own number, 0 to 203, so a line on screen tells which row
  // it came from.
  for (uint32_t i = 0; i < 320 * 204; ++i) b->Pixels[i] = uint8_t(i / 320);
  // The one-pixel rectangle is ignored: the driver takes whole frames. The result is 0 even though
  // a palette has just been set.
  EXPECT_EQ(FlivoBufferBlit(b, 0, 0, 0, 5, 5, 1, 1), 0u);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].param, kDibDrawFrame);
  ASSERT_EQ(sent[0].data.size(), 320u * 204);
  EXPECT_EQ(0, std::memcmp(sent[0].data.data(), b->Pixels, 320 * 204));  // bottom row first, as stored

  // The driver shows the picture: its bottom stored row is the top line.
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  // Reads the driver's window, not the owner's. Stored row 203 must appear as the topmost picture
  // line.
  ASSERT_TRUE(PlatformWindowReadPixels(b->DibWindow, &px, &w, &h));
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  // 204 rows centred in 240: 18 rows above.
  EXPECT_EQ(px[18 * 320], Argb(b->PaletteEntries + 4 * uint8_t(203)));

  // One full-screen picture at a time.
  EXPECT_EQ(FlivoBufferOpen(0, 2, 320, 200, 0, 0), nullptr);

  sent.clear();
  // Kept aside because closing zeroes the field and frees the record.
  PlatformWindowId dib = b->DibWindow;
  FlivoBufferClose(b);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].message, kDibClose);
  EXPECT_EQ(sent[0].window, dib);
  EXPECT_FALSE(PlatformWindowExists(dib));
  DibRecordMessages(nullptr);
}

// Type 3 shares its pixels with the driver's screen, so the picture must be saved when the focus
// is lost and put back when it returns. The test also checks the screen's timed display.
TEST(DisplayBuffer, DirectScreenSurvivesDeactivation) {
  std::vector<DibMessage> sent;
  DibRecordMessages(&sent);
  FlivoBuffer* b = FlivoBufferOpen(0, 3, 320, 200, 0, 0);
  ASSERT_TRUE(b);
  EXPECT_EQ(sent[0].param, kDibSetFormat200);
  sent.clear();
  EXPECT_EQ(FlivoBufferBlit(b, 0, 0, 0, 0, 0, 320, 200), 0u);
  EXPECT_TRUE(sent.empty());  // the decoder wrote into the screen already

  for (uint32_t i = 0; i < 64000; ++i) b->Pixels[i] = uint8_t(i * 13);
  // A copy of its own: the buffer's memory is overwritten below while the window is inactive.
  std::vector<uint8_t> before(b->Pixels, b->Pixels + 64000);
  PlatformVideoEvent e;
  e.window = b->DibWindow;
  e.kind = PlatformEventKind::FocusLost;
  // Injecting only queues the event. The pump delivers it, which leads to the save into BackCopy.
  PlatformVideoInject(e);
  VideoWindowPump();
  EXPECT_EQ(b->Active, 0u);
  EXPECT_EQ(FlivoBufferFocused(b), 0u);
  std::memset(b->Pixels, 0, 64000);  // someone else used the screen meanwhile
  e.kind = PlatformEventKind::FocusGained;
  PlatformVideoInject(e);
  VideoWindowPump();
  EXPECT_EQ(b->Active, 1u);
  EXPECT_EQ(0, std::memcmp(b->Pixels, before.data(), 64000));
  // The driver shows its screen memory by itself, top row first.
  auto pal = RampPalette();
  FlivoBufferNewPalette(b, pal.data(), 0);
  // Longer than the 20 ms refresh interval, so the next pump finds the screen due for drawing.
  PlatformSleepMs(25);
  VideoWindowPump();
  std::vector<uint32_t> px;
  int w = 0, h = 0;
  ASSERT_TRUE(PlatformWindowReadPixels(b->DibWindow, &px, &w, &h));
  ASSERT_EQ(w, 320);
  ASSERT_EQ(h, 200);
  // Samples the first pixel, the second pixel of the second line (320 + 1) and the last one. The
  // screen is stored top row first, so window and memory indices agree.
  for (uint32_t i : {0u, 321u, 63999u}) EXPECT_EQ(px[i], Argb(b->PaletteEntries + 4 * b->Pixels[i])) << i;
  FlivoBufferClose(b);
  DibRecordMessages(nullptr);
}

// ---- the window layer ----

struct LayerReset {
  LayerReset() { Reset(); }
  ~LayerReset() {
    Reset();
    PlatformVideoSimulateDisplay(0, 0, 0);
  }
  static void Reset() {
    VideoWindowClose();
    PlatformVideoEvent e;
    // Empties the event queue, since leftovers would reach the next test's window.
    while (PlatformVideoPoll(&e)) {
    }
    VideoState().keyCount = 0;
    VideoState().stretchWidth = VideoState().stretchHeight = 0;
  }
};

// Reads the current window id, so it must be called after VideoWindowOpen; an event built earlier
// would carry the wrong window.
PlatformVideoEvent Key(uint32_t vk, bool shift = false, bool control = false, bool alt = false, bool system = false) {
  PlatformVideoEvent e;
  e.kind = PlatformEventKind::KeyDown;
  e.window = VideoState().window;
  e.code = vk;
  e.shift = shift;
  e.control = control;
  e.alt = alt;
  e.system = system;
  return e;
}

// A character event, as opposed to the key-down events above. The shift state matters for Tab,
// which gives 137 instead of 9.
PlatformVideoEvent Char(uint32_t c, bool shift = false) {
  PlatformVideoEvent e;
  e.kind = PlatformEventKind::Char;
  e.window = VideoState().window;
  e.code = c;
  e.shift = shift;
  return e;
}

// Checks the translation from window events to the script's single-number key codes, including
// keys that must queue nothing.
TEST(VideoWindow, KeyCodes) {
  LayerReset reset;
  // The last four arguments are top, left, height and width, in that order; -1 for a position
  // centres the window.
  ASSERT_TRUE(VideoWindowOpen(0, -1, -1, 40, 64));
  struct Case {
    const char* what;
    PlatformVideoEvent e;
    int code;  // -1: nothing queued
  };
  // F1 to F10 start at 208 plain, 218 with Shift and 238 with Alt, and Ctrl+F10 is 237. Shift wins
  // over Ctrl: Shift+Ctrl+F2 gives 218 + 1. F11 and Alt+Left have no code.
  const Case cases[] = {
      {"F1", Key(kVkF1), 208},
      {"F10", Key(kVkF10), 217},
      {"Shift+F1", Key(kVkF1, true), 218},
      {"Shift+Ctrl+F2", Key(kVkF1 + 1, true, true), 219},
      {"Ctrl+F10", Key(kVkF10, false, true), 237},
      {"Alt+F1", Key(kVkF1, false, false, true, true), 238},
      {"Alt+F9", Key(kVkF1 + 8, false, false, true, true), 246},
      {"Alt+F10", Key(kVkF10, false, false, true, true), 247},
      {"F10 as system key", Key(kVkF10, false, false, false, true), 217},
      {"Page Up", Key(kVkPrior), 161},
      {"Down", Key(kVkDown), 168},
      {"Insert", Key(kVkInsert), 173},
      {"Delete", Key(kVkDelete), 174},
      {"Alt+Left", Key(kVkLeft, false, false, true, true), -1},
      {"F11", Key(kVkF10 + 1), -1},
      {"Enter", Char(13), 13},
      {"Esc", Char(27), 27},
      {"Tab", Char(9), 9},
      {"Shift+Tab", Char(9, true), 137},
      {"Backspace", Char(8), 8},
      {"Space", Char(' '), 32},
      {"e acute", Char(0xE9), 0xE9},
  };
  for (const Case& c : cases) {
    PlatformVideoInject(c.e);
    VideoWindowPump();
    EXPECT_EQ(VideoKeyTake(), c.code) << c.what;
    // The second take must find the queue empty, which shows that one event gave at most one key
    // and that nothing leaks into the next case.
    EXPECT_EQ(VideoKeyTake(), -1) << c.what;
  }
}

TEST(VideoWindow, QueueHoldsSixtyFourKeys) {
  LayerReset reset;
  ASSERT_TRUE(VideoWindowOpen(0, -1, -1, 40, 64));
  // One key more than the queue holds, with codes 1 to 65. The newest is the one dropped: 1 to 64
  // come out in order.
  for (int i = 0; i < 65; ++i) PlatformVideoInject(Char(uint32_t(i + 1)));
  VideoWindowPump();
  EXPECT_EQ(VideoState().keyCount, 64u);
  for (int i = 0; i < 64; ++i) ASSERT_EQ(VideoKeyTake(), i + 1);
  EXPECT_EQ(VideoKeyTake(), -1);
}

TEST(VideoWindow, WaitSleepsTheTimeUnlessAnEventWaits) {
  LayerReset reset;
  ASSERT_TRUE(VideoWindowOpen(0, -1, -1, 40, 64));
  // Fixes the time at 5000, so that a sleep shows up as an exact step of the clock and costs no
  // real time.
  PlatformTestClockEnable(true, 5000);
  VideoWindowWait(30);  // headless: the (test) clock moves on by the time
  EXPECT_EQ(PlatformTimeMs(), 5030u);
  PlatformVideoInject(Char('a'));
  VideoWindowWait(30);  // an event waits: no sleep
  EXPECT_EQ(PlatformTimeMs(), 5030u);
  VideoWindowPump();
  EXPECT_EQ(VideoKeyTake(), 'a');
  // The clock is shared by the process, so real time has to be switched on again for the tests
  // that follow.
  PlatformTestClockEnable(false);
}

// The close box is reported as key 241 and leaves the window open and visible. Clicks arrive in
// the same pump but go into counters, not into the key queue.
TEST(VideoWindow, CloseBoxQueuesKeyAndKeepsWindow) {
  LayerReset reset;
  ASSERT_TRUE(VideoWindowOpen(0, -1, -1, 40, 64));
  PlatformVideoEvent e;
  e.kind = PlatformEventKind::Close;
  e.window = VideoState().window;
  PlatformVideoInject(e);
  PlatformVideoEvent click;
  click.kind = PlatformEventKind::ButtonUp;
  click.window = VideoState().window;
  click.code = 1;
  PlatformVideoInject(click);
  PlatformVideoInject(click);
  click.code = 2;
  PlatformVideoInject(click);
  // The counters are not cleared between tests, so the checks use differences. Reading them before
  // the pump is early enough, since injected clicks are not counted until then.
  uint32_t left = VideoState().leftClicks, right = VideoState().rightClicks;
  VideoWindowPump();
  EXPECT_EQ(VideoKeyTake(), 241);
  EXPECT_TRUE(PlatformWindowExists(VideoState().window));
  EXPECT_TRUE(PlatformWindowVisible(VideoState().window));
  // Button code 1 counts as left and 2 as right: two clicks and one click were injected.
  EXPECT_EQ(VideoState().leftClicks, left + 2);
  EXPECT_EQ(VideoState().rightClicks, right + 1);
}

TEST(VideoWindow, CentringReuseAndMove) {
  LayerReset reset;
  // A known screen size makes centring exact: (800 - 320) / 2 = 240 and (600 - 240) / 2 = 180.
  PlatformVideoSimulateDisplay(800, 600, 0);
  ASSERT_TRUE(VideoWindowOpen(0, -1, -1, 240, 320));
  uint32_t window = VideoState().window;
  int x, y, w, h;
  ASSERT_TRUE(PlatformWindowGeometry(window, &x, &y, &w, &h));
  EXPECT_EQ(x, 240);
  EXPECT_EQ(y, 180);
  EXPECT_EQ(w, 320);
  EXPECT_EQ(h, 240);
  FlivoBuffer* first = VideoState().buffer;
  EXPECT_EQ(first->BufferType, 5u);

  // A second picture keeps the window, replaces the buffer and resizes.
  ASSERT_TRUE(VideoWindowOpen(24, 10, 21, 100, 150));
  // The same window id shows reuse, while mode 24 brings a buffer of type 4 in place of the
  // automatic type 5.
  EXPECT_EQ(VideoState().window, window);
  EXPECT_EQ(VideoState().buffer->BufferType, 4u);
  ASSERT_TRUE(PlatformWindowGeometry(window, &x, &y, &w, &h));
  EXPECT_EQ(x, 20);  // the client's left edge on a multiple of 4
  EXPECT_EQ(y, 10);
  EXPECT_EQ(w, 150);
  EXPECT_EQ(h, 100);

  // Wider than the screen: centring gives a negative position.
  VideoWindowMove(-1, -1, 1000, 700);
  // Positions may go below zero: (800 - 1000) / 2 = -100 and (600 - 700) / 2 = -50.
  ASSERT_TRUE(PlatformWindowGeometry(window, &x, &y, &w, &h));
  EXPECT_EQ(x, -100);
  EXPECT_EQ(y, -50);

  VideoWindowClose();
  EXPECT_EQ(VideoState().window, 0u);
  // The type and colour count of the closed buffer stay readable after its record is freed.
  EXPECT_EQ(VideoState().lastBufferType, 4u);
  EXPECT_EQ(VideoState().lastDisplayColours, 1u << 24);
  EXPECT_FALSE(PlatformWindowExists(window));
}

// A full-screen buffer is kept when the next picture fits into it. The two rounds differ in the
// 0x1000 flag, which keeps the old pixels instead of clearing them.
TEST(VideoWindow, FullScreenBufferServesSmallerPictures) {
  for (bool noClear : {false, true}) {
    LayerReset reset;
    ASSERT_TRUE(VideoWindowOpen(22, -1, -1, 240, 320));
    FlivoBuffer* b = VideoState().buffer;
    ASSERT_EQ(b->BufferType, 1u);
    EXPECT_FALSE(PlatformWindowVisible(VideoState().window));  // the full-screen window shows instead
    EXPECT_TRUE(PlatformWindowVisible(b->DibWindow));
    // A non-zero fill makes the difference visible: after the second open a pixel is 0 if cleared
    // and 5 if kept.
    std::memset(b->Pixels, 5, size_t(b->Pitch) * b->BufferHeight);
    ASSERT_TRUE(VideoWindowOpen(22 | (noClear ? 0x1000 : 0), -1, -1, 200, 320));
    EXPECT_EQ(VideoState().buffer, b);
    EXPECT_EQ(b->Pixels[100], noClear ? 5 : 0);
    // A bigger picture needs a new buffer (type 1 cannot hold it: none).
    EXPECT_FALSE(VideoWindowOpen(22, -1, -1, 300, 320));
    // 300 lines exceed the 240 of type 1. The old buffer is given up before the new one fails, so
    // none is left.
    EXPECT_EQ(VideoState().buffer, nullptr);
  }
}

// Covers the owner window's two roles: while a full-screen buffer is open its restore event goes
// to the driver, and after the buffer is replaced the same event sends nothing.
TEST(VideoWindow, RestoringTheOwnerBringsBackTheFullScreenPicture) {
  LayerReset reset;
  std::vector<DibMessage> sent;
  DibRecordMessages(&sent);
  ASSERT_TRUE(VideoWindowOpen(23 | 0x100, -1, -1, 200, 320));
  FlivoBuffer* b = VideoState().buffer;
  ASSERT_EQ(b->BufferType, 2u);
  // Both ids are noted now, because the driver's window is gone by the end of the test.
  uint32_t owner = VideoState().window, dib = b->DibWindow;
  EXPECT_TRUE(PlatformWindowMinimised(owner));
  // The full-screen window loses the focus, then the user restores the owner.
  PlatformVideoEvent e;
  e.window = dib;
  e.kind = PlatformEventKind::FocusLost;
  PlatformVideoInject(e);
  VideoWindowPump();
  EXPECT_EQ(FlivoBufferFocused(b), 0u);
  // Drops the messages of opening and deactivation, so that what follows comes from the restore
  // alone.
  sent.clear();
  e.window = owner;
  e.kind = PlatformEventKind::Restored;
  PlatformVideoInject(e);
  VideoWindowPump();
  EXPECT_EQ(FlivoBufferFocused(b), 1u);
  // The restored owner is minimised again at once and the focus goes to the full-screen window.
  EXPECT_TRUE(PlatformWindowMinimised(owner));
  EXPECT_TRUE(PlatformWindowFocused(dib));
  ASSERT_FALSE(sent.empty());
  // Activation records its notice first and sends the frame after it, so the frame is the last
  // message.
  EXPECT_EQ(sent.back().param, kDibDrawFrame);  // the picture is drawn again
  // A picture that does not fit replaces the full-screen buffer; after its
  // close the owner's events are its own again: nothing is redirected.
  ASSERT_TRUE(VideoWindowOpen(24, -1, -1, 200, 330));
  // 330 columns do not fit the 320-column buffer. The driver's window must go while the owner
  // stays, and the owner comes back visible and no longer minimised.
  EXPECT_EQ(VideoState().window, owner);
  EXPECT_FALSE(PlatformWindowExists(dib));
  EXPECT_TRUE(PlatformWindowVisible(owner));
  EXPECT_FALSE(PlatformWindowMinimised(owner));
  sent.clear();
  PlatformVideoInject(e);
  VideoWindowPump();
  EXPECT_TRUE(sent.empty());
  DibRecordMessages(nullptr);
}

// Plays a generated movie through decoder, buffer and window and compares every shown pixel with a
// reference decoder working on the same data.
TEST(VideoWindow, BlitFrameShowsTheDecodedPicture) {
  LayerReset reset;
  auto sample = MakeSample(64, 48, 5, false, 7);
  fvotest::TempFile file(sample.written.bytes);
  FlivoMovie* m = FlivoOpen(file.path(), 0, -1);
  ASSERT_TRUE(m);
  // Height comes before width here, the reverse of FlivoBufferOpen's order.
  ASSERT_TRUE(VideoWindowOpen(0, 0, 0, m->FrameHeight, m->FrameWidth));
  FlivoBuffer* b = VideoState().buffer;
  // The decoder writes straight into the buffer, so it needs the buffer's own pitch and row order;
  // a wrong order would turn the picture upside down.
  ASSERT_TRUE(FlivoToBuffer(m, 0, 0, int32_t(b->Pitch), b->BufferHeight, b->Pixels, b->BottomUp));
  fvotest::ReferencePlayer ref(sample.plan, sample.written);
  for (uint32_t f = 0; f < 5; ++f) {
    // The palette has to be in place before the blit, which then repaints the whole window in the
    // new colours. Flags 0 means 256 entries of red, green, blue.
    if (m->NewPalette) FlivoBufferNewPalette(b, m->Palette, 0);
    FlivoDoFrame(m);
    VideoWindowBlitFrame(m);
    // The reference steps once per frame in the same order, so both pictures stand at frame f when
    // compared.
    ref.Apply(f);
    std::vector<uint32_t> px;
    ASSERT_TRUE(PlatformWindowReadPixels(VideoState().window, &px, nullptr, nullptr));
    auto pal = ref.palette();
    for (uint32_t y = 0; y < 48; ++y)
      for (uint32_t x = 0; x < 64; ++x) {
        uint8_t v = ref.picture().at(x, y);
        uint32_t expect = 0xFF000000u | (uint32_t(pal[3 * v]) << 16) | (uint32_t(pal[3 * v + 1]) << 8) | pal[3 * v + 2];
        ASSERT_EQ(px[y * 64 + x], expect) << "frame " << f << " at " << x << "," << y;
      }
    // Moves on only after the comparison; NewPalette is then read for the following frame at the
    // top of the loop.
    FlivoNextFrame(m);
  }
  FlivoClose(m);
}

// The message hook is a plain function and cannot carry state, so the last box it saw is kept in
// globals.
std::string g_boxCaption, g_boxText;
bool g_boxError = false;
void Hook(const char* caption, const char* text, bool isError) {
  g_boxCaption = caption;
  g_boxText = text;
  g_boxError = isError;
}

// The text is put together as message, file name, then suffix, and the two leading spaces shrink
// to one. Without a caption the tool's title is used.
TEST(VideoWindow, MessageBoxText) {
  LayerReset reset;
  PlatformVideoSetMessageHook(Hook);
  VideoState().toolTitle = "FlivoTest";
  VideoMessageBox(true, ".", "a.fvo", "  Error opening file: ", nullptr);
  EXPECT_EQ(g_boxText, " Error opening file: a.fvo.");
  EXPECT_EQ(g_boxCaption, "FlivoTest");
  EXPECT_TRUE(g_boxError);
  VideoMessageBox(false, nullptr, nullptr, "x", "Cap");
  EXPECT_EQ(g_boxText, "x");
  EXPECT_EQ(g_boxCaption, "Cap");
  EXPECT_FALSE(g_boxError);
  // The 5000 characters and the leading message together are cut to 2047.
  std::string longText(5000, 'q');
  VideoMessageBox(false, longText.c_str(), nullptr, "m", nullptr);
  EXPECT_EQ(g_boxText.size(), 2047u);
  // The hook holds for the whole process and would catch the boxes of later tests.
  PlatformVideoSetMessageHook(nullptr);
}

// Sends one message through the real notification channel to a listener in a second thread, then
// once more with the listener closed, which must give 0 instead of a reply.
TEST(VideoWindow, SendCopyDataReachesListener) {
  char dir[] = "/tmp/flivo_notify_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  setenv("FLIVO_NOTIFY_DIR", dir, 1);
  NotifyListener listener;
  // Derived from the process id, in the range 4000 to 4999, so that test runs side by side rarely
  // use the same id.
  uint32_t id = 4000 + uint32_t(getpid() % 1000);
  // Opened before the thread starts, so the message cannot be sent before there is a listener to
  // receive it.
  ASSERT_TRUE(listener.Open(id)) << listener.error();
  std::vector<uint8_t> got;
  uint32_t gotParam = 0;
  std::thread server([&] {
    listener.Serve(5000, [&](const NotifyMessage& m) {
      got = m.payload;
      gotParam = m.param;
      NotifyReply r;
      r.param = 77;
      return r;
    });
  });
  const char text[] = "hello";
  // The reply's param comes back as the result. The size of text includes the NUL, so 6 bytes
  // travel.
  EXPECT_EQ(SendCopyData(id, 0, 0x1234, sizeof text, text), 77u);
  // The join must come before got and gotParam are read, as the other thread writes them.
  server.join();
  EXPECT_EQ(gotParam, 0x1234u);
  EXPECT_EQ(std::string(got.begin(), got.end()), std::string(text, sizeof text));
  listener.Close();
  EXPECT_EQ(SendCopyData(id, 0, 0x1234, sizeof text, text), 0u);  // nobody listens
  unsetenv("FLIVO_NOTIFY_DIR");
  rmdir(dir);
}

}  // namespace

namespace {

// The probe keeps its first answer, so simulating a depth has no effect until it is reset. The
// destructor resets it again, so later tests do not open buffers with this depth.
struct PaletteDisplay {
  explicit PaletteDisplay(int bits) {
    PlatformVideoSimulateDisplay(0, 0, bits);
    DisplayProbeReset();
  }
  ~PaletteDisplay() {
    PlatformVideoSimulateDisplay(0, 0, 0);
    DisplayProbeReset();
  }
};

// With 8 bits, 10 static colours stay at each end and 236 entries are left for the movie. Movie
// colours equal to an upper static colour must be stored slightly changed.
TEST(PaletteDisplay, EightBitKeepsStaticColours) {
  PaletteDisplay display(8);
  // Declared after display, so the buffer and window go before the simulated display ends.
  Drawn d(5, 8, 4);
  FlivoBuffer* b = d.buffer.get();
  ASSERT_TRUE(b);
  EXPECT_EQ(b->DisplayColours, 256u);
  EXPECT_EQ(b->PaletteSize, 256u);
  EXPECT_EQ(b->FirstUsable, 10u);
  EXPECT_EQ(b->EndUsable, 246u);
  EXPECT_EQ(b->UsableColours, 236u);
  uint8_t system[1024];
  PlatformVideoSystemPalette(system, 0, 256);
  // Before any movie palette arrives, the entries are an exact copy of the system's.
  EXPECT_EQ(0, std::memcmp(b->PaletteEntries, system, 1024));
  EXPECT_EQ(b->PaletteEntries[4 * 255 + 2], 255);  // white at the top

  std::vector<uint8_t> pal(768, 0);
  auto set = [&](int i, uint8_t r, uint8_t g, uint8_t bl) {
    pal[3 * i] = r;
    pal[3 * i + 1] = g;
    pal[3 * i + 2] = bl;
  };
  struct Case {
    int index;
    uint8_t r, g, b;
    uint8_t storedRed;
  };
  // Each row gives a movie entry and the red expected after storing. Grey 160, 160, 164 equals a
  // static colour, and its red has low bits 00, so it goes up to 161.
  const Case cases[] = {
      {20, 255, 255, 255, 254},  // white: low bits 11, so minus one
      {21, 0, 255, 255, 1},      // cyan
      {22, 160, 160, 164, 161},  // grey
      {23, 12, 34, 56, 12},      // no static colour: unchanged
      {5, 1, 2, 3, 128},         // below FirstUsable: the static colour stays
  };
  for (const Case& c : cases) set(c.index, c.r, c.g, c.b);
  FlivoBufferNewPalette(b, pal.data(), 0);
  EXPECT_EQ(b->RepaintPending, 0u);
  for (const Case& c : cases) {
    const uint8_t* e = b->PaletteEntries + 4 * c.index;
    EXPECT_EQ(e[2], c.storedRed) << c.index;
    // Entry 5 holds a static colour, so the movie's green and blue must not be expected there.
    if (c.index >= 10) {
      EXPECT_EQ(e[1], c.g) << c.index;
      EXPECT_EQ(e[0], c.b) << c.index;
    }
  }
  // The upper 10 static entries, 40 bytes, must come through the palette change untouched.
  EXPECT_EQ(0, std::memcmp(b->PaletteEntries + 4 * 246, system + 4 * 246, 40));
  EXPECT_EQ(FlivoBufferSetPalette(b), 256u);
  // Blits go through the identity palette; no repaint of everything.
  d.At(1, 1) = 22;
  // A palette display needs no full repaint after a palette change, so the one-pixel blit returns
  // 0.
  EXPECT_EQ(FlivoBufferBlit(b, 0, 0, 0, 1, 1, 1, 1), 0u);
  std::vector<uint32_t> px = d.Shown();
  // Index 22 was stored as 161, 160, 164, which reads back as A1, A0, A4.
  EXPECT_EQ(px[1 * 8 + 1], 0xFFA1A0A4u);
}

// With fewer than 256 entries there is no room for a movie palette: the call leaves the 16 system
// colours alone and only marks the buffer as blitted.
TEST(PaletteDisplay, SixteenColoursChangeNothing) {
  PaletteDisplay display(4);
  BufferPtr b(FlivoBufferOpen(0, 4, 8, 4, 0, 0));
  ASSERT_TRUE(b);
  EXPECT_EQ(b->DisplayColours, 16u);
  EXPECT_EQ(b->PaletteSize, 16u);
  EXPECT_EQ(b->FirstUsable, 0u);
  EXPECT_EQ(b->UsableColours, 16u);
  // Copies all 1024 bytes, so a write beyond the 16 entries in use would be noticed too.
  std::vector<uint8_t> before(b->PaletteEntries, b->PaletteEntries + 1024);
  auto pal = RampPalette();
  FlivoBufferNewPalette(b.get(), pal.data(), 0);
  EXPECT_EQ(0, std::memcmp(before.data(), b->PaletteEntries, 1024));
  EXPECT_EQ(b->Blitted, 1u);
}

}  // namespace
