// Full-screen buffers and the emulated full-screen driver.
#include "fullscreen.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "bytes/bytes.h"
#include "clock/clock.h"
#include "notify/notify.h"

namespace {

// 320 x 200 bytes. The BackCopy that FlivoBufferOpen allocates must have this size too, since
// Activate copies the full amount both ways.
constexpr uint32_t kScreenBytes = 64000;

// The driver's side: its window, the format and palette it was given.
struct Driver {
  // 0 means that no driver is running; drawing, timed refresh and message delivery all test it.
  PlatformWindowId window = 0;
  uint32_t width = 0, height = 0;   // format: biWidth, biHeight
  uint32_t modeHeight = 240;        // 240 or 200
  bool framesSeen = false;          // a draw-frame message came since the format
  uint8_t palette[1024] = {};       // blue, green, red, 0
  uint32_t lastRefresh = 0;
};

// One full-screen buffer, one driver and one shared header exist per process. The screen memory is
// static, so type 3's Pixels stay valid whether or not a driver window exists.
struct Module {
  FlivoBuffer* fullScreen = nullptr;  // FullScreenBuffer
  uint8_t sharedBitmapInfo[kSharedBitmapInfoSize] = {};
  uint8_t screen[kScreenBytes] = {};
  Driver driver;
  std::vector<DibMessage>* sink = nullptr;
};

Module& M() {
  static Module m;
  return m;
}


// Copies the payload, because the shared header behind a format or palette message is overwritten
// later.
void Record(uint32_t message, uint32_t window, uint32_t param, const void* data, uint32_t count) {
  Module& m = M();
  if (!m.sink) return;
  DibMessage msg;
  msg.message = message;
  msg.window = window;
  msg.param = param;
  if (data && count) msg.data.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + count);
  m.sink->push_back(std::move(msg));
}

// The shared header: biSize 40, biWidth pitch, biHeight rows, 1 plane, 8 bits.
void FillHeader(const FlivoBuffer* b) {
  uint8_t* h = M().sharedBitmapInfo;
  std::memset(h, 0, 40);
  PutLE32(h, 40);
  PutLE32(h + 4, b->Pitch);
  PutLE32(h + 8, b->BufferHeight);
  h[12] = 1;
  h[14] = 8;
}

// Each entry is a 16-bit index, low byte first, so the table fills the first 512 of the 1024 bytes
// that a palette message uses for colours.
void WriteIndexTable() {
  uint8_t* table = M().sharedBitmapInfo + 40;
  for (int i = 0; i < 256; ++i) {
    table[2 * i] = uint8_t(i);
    table[2 * i + 1] = 0;
  }
}

// Centres the picture without scaling it: 204 rows in the 240-line mode start at (240 - 204) / 2 =
// 18.
void DriverShow(const uint8_t* rows, uint32_t pitch, uint32_t width, uint32_t height, bool bottomUp) {
  Driver& d = M().driver;
  if (!d.window) return;
  PlatformPicture pic;
  pic.pixels = rows;
  pic.pitch = int32_t(pitch);
  pic.width = int(width);
  pic.height = int(height);
  pic.bottomUp = bottomUp;
  pic.bgr0 = d.palette;
  // A picture smaller than the mode sits in the middle of the screen.
  int w = int(std::min<uint32_t>(width, 320)), h = int(std::min<uint32_t>(height, d.modeHeight));
  int x = (320 - w) / 2, y = (int(d.modeHeight) - h) / 2;
  PlatformWindowDraw(d.window, pic, 0, 0, w, h, x, y, w, h);
}

void DriverRefresh() {
  Module& m = M();
  Driver& d = m.driver;
  if (!d.window) return;
  if (d.framesSeen) return;  // frames are drawn as they come
  DriverShow(m.screen, 320, 320, 200, false);
}

// What the driver's window does with a copy-data message.
uint32_t DriverReceive(uint32_t dwData, uint32_t count, const uint8_t* data) {
  Driver& d = M().driver;
  // The length test covers all later reads: the sizes at 4 and 8 and the palette at 40 to 1063.
  if ((dwData & 0xFFFF) == 0x400 && count >= 40 + 1024) {
    // This bit separates format (0x8AD...) from palette (0x8AC...) messages; the 0x00040000 bit
    // below separates 240 from 200 lines.
    if (dwData & 0x00100000u) {  // set format
      d.width = GetLE32(data + 4);
      d.height = GetLE32(data + 8);
      d.modeHeight = (dwData & 0x00040000u) ? 240 : 200;
      d.framesSeen = false;
      PlatformWindowMove(d.window, 0, 0, 320, int(d.modeHeight));
    } else {  // set palette
      std::memcpy(d.palette, data + 40, 1024);
      // Recolours the screen memory at once. When frames are being sent, the new colours appear
      // with the next frame.
      if (!d.framesSeen) DriverRefresh();
    }
    return 1;
  }
  if (dwData == kDibDrawFrame) {
    // The product is taken in 64 bits so that it cannot wrap below count. For 320 x 204 the
    // message must carry 65280 bytes.
    uint64_t need = uint64_t(d.width) * d.height;
    if (d.width == 0 || count < need) return 0;  // not a whole picture of the format
    // Stops the timed refresh, which would otherwise draw the unused screen memory over the frame.
    // A new format clears it.
    d.framesSeen = true;
    DriverShow(data, d.width, d.width, d.height, true);
    return 1;
  }
  return 0;
}

// Records before delivery, so a message the driver refuses is recorded too. The result stays 0
// when the window is not the driver's.
uint32_t SendCopy(uint32_t window, uint32_t dwData, uint32_t count, const void* data) {
  Record(kNotifyCopyData, window, dwData, data, count);
  uint32_t result = 0;
  DibReceiveCopyData(window, dwData, count, data, &result);
  return result;
}

void SendFrame(FlivoBuffer* b) {
  FillHeader(b);
  SendCopy(b->DibWindow, kDibDrawFrame, b->Pitch * b->BufferHeight, b->Pixels);
}

// What the replaced procedure of the driver's window does on activation.
void Activate(FlivoBuffer* b, bool active) {
  Record(kDibActivateNotify, b->Window, active ? 1 : 0, nullptr, 0);
  if (active) {
    b->Active = 1;
    if (b->BufferType == 3) {
      // The back copy replaces whatever is on the screen, so it must hold the picture from the
      // last deactivation, or zeros at open.
      std::memcpy(b->Pixels, b->BackCopy, kScreenBytes);
      DriverRefresh();
    } else {
      SendFrame(b);
    }
  } else {
    b->Active = 0;
    if (b->BufferType == 3) std::memcpy(b->BackCopy, b->Pixels, kScreenBytes);
  }
}

}  // namespace

bool DisplayDibAvailable() { return true; }

uint8_t* DibScreenMemory() { return M().screen; }

FlivoBuffer* FullScreenBufferNow() { return M().fullScreen; }

// The format must go out before Activate, because DriverReceive refuses frames while its width is
// 0. On failure the module has not yet stored the buffer, so the caller may free it.
bool DibSetUp(FlivoBuffer* b) {
  Module& m = M();
  if (m.fullScreen) return false;  // the screen has one full-screen picture at a time
  Driver& d = m.driver;
  d = Driver{};
  d.window = PlatformWindowCreate("", 0, 0, 320, 240, kPlatformWindowFullScreen);
  if (!d.window) return false;
  b->DibWindow = d.window;
  m.fullScreen = b;
  FillHeader(b);
  WriteIndexTable();
  // Clears what an earlier buffer's palette left behind the index table.
  std::memset(m.sharedBitmapInfo + 40 + 512, 0, 512);
  SendCopy(b->DibWindow, b->BufferType == 1 ? kDibSetFormat240 : kDibSetFormat200, kSharedBitmapInfoSize,
           m.sharedBitmapInfo);
  PlatformWindowMinimise(b->Window);
  PlatformWindowShow(d.window);
  PlatformWindowRaise(d.window);
  Activate(b, true);
  return true;
}

// Borrows the shared header's colour area for the palette, then puts the index table back over its
// first half.
void SendDibPalette(FlivoBuffer* b) {
  Module& m = M();
  if (!b || m.fullScreen != b) return;
  FillHeader(b);
  std::memcpy(m.sharedBitmapInfo + 40, b->PaletteEntries, 1024);
  SendCopy(b->DibWindow, b->BufferType == 1 ? kDibSetPalette240 : kDibSetPalette200, kSharedBitmapInfoSize,
           m.sharedBitmapInfo);
  WriteIndexTable();
}

void DibSendFrame(FlivoBuffer* b) {
  if (!b || b->BufferType == 3 || M().fullScreen != b) return;
  SendFrame(b);
}

// The window id is cleared after use, so a second call sends nothing. Forgetting the buffer lets
// another full-screen one open.
void DibClose(FlivoBuffer* b) {
  Module& m = M();
  if (!b) return;
  if (b->DibWindow) {
    PlatformWindowHide(b->DibWindow);
    Record(kDibClose, b->DibWindow, 0, nullptr, 0);
    // The driver leaves its mode and goes away with its window.
    if (m.driver.window == b->DibWindow) {
      PlatformWindowDestroy(m.driver.window);
      m.driver = Driver{};
    }
    b->DibWindow = 0;
  }
  if (m.fullScreen == b) m.fullScreen = nullptr;
}

// Returns false for events it leaves to the window layer, including everything while no
// full-screen buffer is open.
bool DibHandleEvent(const PlatformVideoEvent& e) {
  FlivoBuffer* b = M().fullScreen;
  if (!b) return false;
  if (e.window == b->DibWindow) {
    if (e.kind == PlatformEventKind::FocusGained) Activate(b, true);
    else if (e.kind == PlatformEventKind::FocusLost) Activate(b, false);
    else if (e.kind == PlatformEventKind::Expose) DriverRefresh();
    else return false;  // keys, clicks and the close box count as the owner's
    return true;
  }
  if (e.window == b->Window && e.kind == PlatformEventKind::Restored) {
    // Restoring the minimised owner brings the full-screen picture back.
    PlatformWindowMinimise(b->Window);
    PlatformWindowRaise(b->DibWindow);
    Activate(b, true);
    return true;
  }
  return false;
}

void DibService() {
  Module& m = M();
  if (!m.driver.window || m.driver.framesSeen) return;
  uint32_t now = PlatformTimeMs();
  // Limits refreshes to one per 20 ms; the unsigned difference stays right when the millisecond
  // counter wraps.
  if (now - m.driver.lastRefresh < 20) return;
  m.driver.lastRefresh = now;
  DriverRefresh();
}

uint32_t DibServiceDelay() {
  Module& m = M();
  if (!m.driver.window || m.driver.framesSeen) return UINT32_MAX;
  const uint32_t since = PlatformTimeMs() - m.driver.lastRefresh;
  // 5 ms after a refresh the answer is 15; once overdue it is 0.
  return since < 20 ? 20 - since : 0;
}

// For another window *result is left untouched, so callers set a default first, as SendCopy does.
bool DibReceiveCopyData(uint32_t window, uint32_t dwData, uint32_t count, const void* data, uint32_t* result) {
  Driver& d = M().driver;
  if (!d.window || window != d.window) return false;
  uint32_t r = DriverReceive(dwData, count, static_cast<const uint8_t*>(data));
  if (result) *result = r;
  return true;
}

// Keeps the pointer, so the vector must live until recording is stopped.
void DibRecordMessages(std::vector<DibMessage>* sink) { M().sink = sink; }
