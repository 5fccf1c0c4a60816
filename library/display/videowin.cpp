// Video window layer.
#include "videowin.h"

#include <algorithm>
#include <cstring>

#include "fullscreen.h"
#include "notify/notify.h"

namespace {

constexpr size_t kMessageChars = 2047;

// Translates a key-down event into the one-byte code that VideoKeyPut queues. When it returns
// false, *code has not been written, so the caller must test the result before using it.
bool KeyCodeFromKeyDown(const PlatformVideoEvent& e, uint8_t* code) {
  uint32_t vk = e.code;
  if (!e.system) {
    // The offsets 96, 106 and 116 are ten apart and this range holds ten keys, so plain, shifted
    // and control codes do not overlap. Shift wins when control is held too. The 126 used for
    // system keys below carries the same spacing on.
    if (vk >= kVkF1 && vk <= kVkF10) {
      *code = uint8_t(vk + (e.shift ? 106 : e.control ? 116 : 96));
      return true;
    }
    if ((vk >= kVkPrior && vk <= kVkDown) || vk == kVkInsert || vk == kVkDelete) {
      *code = uint8_t(vk + 128);
      return true;
    }
    return false;
  }
  if (vk >= kVkF1 && vk < kVkF10) {
    *code = uint8_t(vk + 126);
    return true;
  }
  // F10 can arrive as a system key without Alt; it then gets 96, the same code as a plain F10
  // above.
  if (vk == kVkF10) {
    *code = uint8_t(vk + (e.alt ? 126 : 96));
    return true;
  }
  return false;
}

// False when the window cannot take the buffer's size (no memory for it).
bool ShowWindowForBuffer(VideoWindowState& s, int32_t x, int32_t y) {
  if (!VideoWindowMove(x, y, s.buffer->WindowWidth, s.buffer->WindowHeight)) return false;
  if (!s.buffer->FullScreen) PlatformWindowShow(s.window);
  return true;
}

// Closes the buffer that the window could not take.
void DropBuffer(VideoWindowState& s) {
  FlivoBufferClose(s.buffer);
  s.buffer = nullptr;
}

}  // namespace

// One instance, made on the first call, is shared by all the functions here, so a change made by
// one is seen by the next.
VideoWindowState& VideoState() {
  static VideoWindowState s;
  return s;
}

uint32_t VideoBufferType(uint32_t style) {
  switch (style & kStyleTypeMask) {
    case 22: return 1;
    // Style type 23 alone depends on a second flag: with kStyleFrames it gives buffer type 2,
    // without it type 3.
    case 23: return (style & kStyleFrames) ? 2 : 3;
    case 24: return 4;
    case 25: return 5;
    default: return 0;
  }
}

bool VideoWindowFocused() {
  const VideoWindowState& s = VideoState();
  if (!s.window) return false;
  // While a buffer exists it answers for the focus, because a full-screen picture can have a
  // window other than s.window.
  return s.buffer ? FlivoBufferFocused(s.buffer) != 0 : PlatformWindowFocused(s.window);
}

// The arguments run y before x and height before width. A first call creates the window; later
// calls keep it and replace only the buffer, unless the current full-screen buffer is already
// large enough.
bool VideoWindowOpen(uint32_t style, int32_t y, int32_t x, uint32_t height, uint32_t width) {
  VideoWindowState& s = VideoState();
  s.windowStyle = style;
  uint32_t type = VideoBufferType(style);
  if (s.window) {
    FlivoBuffer* b = s.buffer;
    // For example, a 640x480 full-screen buffer serves a 320x200 request as it stands. The move
    // then uses the buffer's own window size, not the requested one.
    if (b && b->FullScreen && width <= b->BufferWidth && height <= b->BufferHeight) {
      if (!(style & kStyleNoClear)) VideoWindowClear(0);
      VideoWindowMove(x, y, b->WindowWidth, b->WindowHeight);
      return true;
    }
    // The window (or the full-screen picture that stood for it) keeps the
    // focus it had across the new buffer; a full-screen picture going away
    // would take the focus with it and leave the window minimised.
    const bool hadFocus = VideoWindowFocused();
    // Read before the close, since b must not be used after it.
    const bool wasFullScreen = b && b->FullScreen;
    FlivoBufferClose(s.buffer);
    s.buffer = FlivoBufferOpen(s.window, type, width, height, s.stretchWidth, s.stretchHeight);
    const bool ready = s.buffer && ShowWindowForBuffer(s, x, y);
    if (s.buffer && !ready) DropBuffer(s);
    if (!ready && wasFullScreen) PlatformWindowShow(s.window);  // it stays, without a buffer
    if (hadFocus && !(s.buffer && s.buffer->FullScreen) && !PlatformWindowFocused(s.window))
      PlatformWindowRaise(s.window);
    // A failure here leaves the window in place with no buffer, whereas a failure on first
    // creation, below, destroys the window as well.
    return ready;
  }
  uint32_t flags = 0;
  if (!(style & kStyleNoCaption)) flags |= kPlatformWindowCaption;
  if (style & kStyleThinBorder) flags |= kPlatformWindowBorder;
  // The 320x240 size is provisional: ShowWindowForBuffer sets the real size and position once the
  // buffer is open.
  s.window = PlatformWindowCreate(s.toolTitle.c_str(), 0, 0, 320, 240, flags);
  if (!s.window) return false;
  // The client area is placed directly: no frame to allow for.
  s.clientLeft = s.clientTop = 0;
  s.frameWidthExtra = s.frameHeightExtra = 0;
  s.buffer = FlivoBufferOpen(s.window, type, width, height, s.stretchWidth, s.stretchHeight);
  if (!s.buffer) {
    PlatformWindowDestroy(s.window);
    s.window = 0;
    return false;
  }
  // A full-screen buffer needs no placing, showing or raising of this window.
  if (s.buffer->FullScreen) return true;
  if (!ShowWindowForBuffer(s, x, y)) {
    DropBuffer(s);
    PlatformWindowDestroy(s.window);
    s.window = 0;
    return false;
  }
  PlatformWindowRaise(s.window);  // a new window asks for the focus
  return true;
}

// A coordinate of -1 centres the window on that axis only. On a 1920-wide display, a 640-wide
// window gets left = 640 when clientLeft is 0.
bool VideoWindowMove(int32_t x, int32_t y, uint32_t width, uint32_t height) {
  VideoWindowState& s = VideoState();
  PlatformDisplay d = PlatformVideoDisplay();
  // Positions are worked out in 64 bits: any 32-bit position and size is
  // taken, and the result is kept within the window system's range.
  int64_t left = x, top = y;
  if (x == -1) left = (int64_t(d.width) - width) / 2 - s.clientLeft;
  if (y == -1) top = (int64_t(d.height) - height) / 2 - s.clientTop;
  // The client area's screen x stays on a multiple of 4.
  left = ((left + s.clientLeft + 1) & ~int64_t(3)) - s.clientLeft;
  const auto clamp = [](int64_t v) { return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
  if (!PlatformWindowMove(s.window, clamp(left), clamp(top), clamp(int64_t(width) + s.frameWidthExtra),
                          clamp(int64_t(height) + s.frameHeightExtra)))
    return false;
  // The recorded client size changes only after the move has succeeded, so a failed move leaves
  // the old values.
  s.clientWidth = width;
  s.clientHeight = height;
  return true;
}

void VideoWindowClear(uint32_t colour) {
  FlivoBuffer* b = VideoState().buffer;
  if (!b) return;
  FlivoBufferClear(b, colour);
  FlivoBufferBlit(b, 0, 0, 0, 0, 0, b->BufferWidth, b->BufferHeight);
}

void VideoWindowBlitFrame(FlivoMovie* movie) {
  FlivoBuffer* b = VideoState().buffer;
  if (!b || !movie) return;
  // The frame's changed rectangles reach the screen together.
  PlatformVideoHoldDraws();
  // Each successful call leaves one changed rectangle in the movie's LastRect fields, of which the
  // low 16 bits are used. A nonzero blit result ends the loop with break, not return, so the held
  // draws are still released below.
  while (FlivoToBufferRect(movie, b->BlitMode)) {
    if (FlivoBufferBlit(b, 0, 0, 0, movie->LastRectX & 0xFFFF, movie->LastRectY & 0xFFFF, movie->LastRectW & 0xFFFF,
                        movie->LastRectH & 0xFFFF))
      break;
  }
  PlatformVideoShowDraws();
}

void VideoWindowPaint(uint32_t window) {
  FlivoBuffer* b = VideoState().buffer;
  if (b && window == VideoState().window) FlivoBufferBlit(b, 0, 0, 0, 0, 0, b->BufferWidth, b->BufferHeight);
}

// When the queue is full the new key is dropped and those already waiting are kept.
void VideoKeyPut(uint8_t code) {
  VideoWindowState& s = VideoState();
  if (s.keyCount < kKeyQueueSize) s.keyQueue[s.keyCount++] = code;
}

// Returns the oldest key, or -1 when none is waiting; the int result keeps -1 distinct from every
// byte code.
int VideoKeyTake() {
  VideoWindowState& s = VideoState();
  if (s.keyCount == 0) return -1;
  int code = s.keyQueue[0];
  std::memmove(s.keyQueue, s.keyQueue + 1, s.keyCount - 1);
  --s.keyCount;
  return code;
}

void VideoWindowProc(const PlatformVideoEvent& e) {
  VideoWindowState& s = VideoState();
  // The full-screen side sees each event first, and one it handles goes no further.
  if (DibHandleEvent(e)) return;
  FlivoBuffer* fs = FullScreenBufferNow();
  // Events for the main window, for the full-screen picture's window, or with no window at all are
  // accepted, but nothing is processed until s.window exists.
  bool ours = e.window == s.window || (fs && e.window == fs->DibWindow) || e.window == 0;
  if (!ours || !s.window) return;
  switch (e.kind) {
    case PlatformEventKind::Close: VideoKeyPut(kKeyCloseBox); break;
    case PlatformEventKind::KeyDown: {
      uint8_t code;
      if (KeyCodeFromKeyDown(e, &code)) VideoKeyPut(code);
      break;
    }
    case PlatformEventKind::Char:
      // Tab is character 9 with or without Shift, so the shifted form is given its own code here.
      VideoKeyPut(e.code == 9 && e.shift ? uint8_t(kKeyShiftTab) : uint8_t(e.code));
      break;
    case PlatformEventKind::ButtonUp:
      if (e.code == 1) ++s.leftClicks;
      else if (e.code == 2) ++s.rightClicks;
      break;
    case PlatformEventKind::Expose: VideoWindowPaint(s.window); break;
    case PlatformEventKind::FocusGained:
      // The palette comes back when the window becomes the foreground one.
      FlivoBufferSetPalette(s.buffer);
      break;
    default: break;
  }
}

void VideoWindowPump() {
  PlatformVideoEvent e;
  while (PlatformVideoPoll(&e)) VideoWindowProc(e);
  // Runs once per pump, after the event queue is empty, even if no event came.
  DibService();
}

// Waits no longer than the next DibService call allows: with ms = 50 and a delay of 20 it waits
// 20, and with a delay of 0 it returns at once.
void VideoWindowWait(uint32_t ms) {
  const uint32_t dib = DibServiceDelay();
  if (dib < ms) ms = dib;
  if (ms) PlatformVideoWait(ms);
}

void VideoWindowSetTitle(const char* title) {
  VideoWindowState& s = VideoState();
  if (s.window) PlatformWindowSetTitle(s.window, title);
}

void VideoWindowClose() {
  VideoWindowState& s = VideoState();
  if (s.buffer && s.window) {
    // The picture borrows the buffer's pixels and palette, so it must be handed over before the
    // buffer is closed.
    PlatformPicture pic;
    pic.pixels = s.buffer->Pixels;
    pic.pitch = int32_t(s.buffer->Pitch);
    pic.width = int(s.buffer->BufferWidth);
    pic.height = int(s.buffer->BufferHeight);
    pic.bottomUp = s.buffer->BottomUp & 0xFFFF;
    pic.bgr0 = s.buffer->PaletteEntries;
    PlatformVideoDumpPicture(pic);
  }
  if (s.buffer) {
    // Copied out first, so these two values outlive the buffer.
    s.lastBufferType = s.buffer->BufferType;
    s.lastDisplayColours = s.buffer->DisplayColours;
    FlivoBufferClose(s.buffer);
    s.buffer = nullptr;
  }
  if (s.window) {
    PlatformWindowDestroy(s.window);
    s.window = 0;
  }
}

namespace {

// A box's text: message less one leading blank, text1, text2, cut.
std::string MessageText(const char* text2, const char* text1, const char* message) {
  std::string text;
  if (message) text += message[0] == ' ' ? message + 1 : message;
  if (text1) text += text1;
  if (text2) text += text2;
  if (text.size() > kMessageChars) text.resize(kMessageChars);
  return text;
}

}  // namespace

void VideoMessageBox(bool error, const char* text2, const char* text1, const char* message, const char* caption) {
  VideoWindowState& s = VideoState();
  PlatformVideoMessageBox(s.window, caption ? caption : s.toolTitle.c_str(),
                          MessageText(text2, text1, message).c_str(), error);
}

void VideoMessagePrint(const char* message, const char* caption) {
  PlatformVideoHelpPrint(caption ? caption : VideoState().toolTitle.c_str(),
                         MessageText(nullptr, nullptr, message).c_str());
}

// Returns 0 if there is no window or it answers the hello with kNotifyForget; otherwise returns
// the window unchanged, even when a request fails.
uint32_t VideoFrontEndHello(uint32_t window) {
  static constexpr char kFrontEndCaption[] = "Flivoer for Windows";
  if (window == 0) return 0;
  NotifyReply caption;
  // Only the start of the caption is compared, without the terminating zero, so a longer title
  // still matches. A window with another caption is never sent the hello.
  if (!NotifyRequest(window, kNotifyCaption, 0, nullptr, 0, &caption) ||
      caption.payload.compare(0, sizeof kFrontEndCaption - 1, kFrontEndCaption) != 0)
    return window;
  NotifyReply hello;
  if (NotifyRequest(window, kNotifyHello, 0, nullptr, 0, &hello) && hello.param == kNotifyForget) return 0;
  return window;
}

// Offers the data to this program's own receiver before sending a request to the window. A result
// of 0 can mean no window, a failed request or a genuine reply of 0.
uint32_t SendCopyData(uint32_t window, uint32_t wParam, uint32_t dwData, uint32_t count, const void* data) {
  (void)wParam;
  uint32_t result = 0;
  if (DibReceiveCopyData(window, dwData, count, data, &result)) return result;
  if (window == 0) return 0;
  NotifyReply reply;
  if (!NotifyRequest(window, kNotifyCopyData, dwData, data, count, &reply)) return 0;
  return reply.param;
}
