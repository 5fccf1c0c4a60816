// Video window layer: the one window of the player and the script player,
// with its display buffer, key queue, click counters, message boxes and the
// copy-data message.
//
// The window is made by the first VideoWindowOpen and reused for every
// later picture; its client area matches the buffer's picture (stretched
// size). Events reach it only inside VideoWindowPump (and the paint of the
// pump): keys become one-byte codes in a 64-entry queue (F1-F10 208-217,
// with Shift 218-227, with Control 228-237, with Alt 238-247; Page Up to
// Down 161-168; Insert 173; Delete 174; Shift+Tab 137; the close box 241;
// characters as they come), mouse button releases are counted.
#pragma once
#include <cstdint>
#include <string>

#include "flivo.h"
#include "flivobuf.h"
#include "video/video.h"

// Key codes the layer produces beyond plain characters.
enum : uint8_t {
  kKeyShiftTab = 137,
  kKeyPageUp = 161,  // Page Up, Page Down, End, Home, Left, Up, Right, Down: 161..168
  kKeyInsert = 173,
  kKeyDelete = 174,
  kKeyF1 = 208,       // F1..F10: 208..217
  kKeyShiftF1 = 218,  // 218..227
  kKeyCtrlF1 = 228,   // 228..237
  kKeyAltF1 = 238,    // 238..247
  kKeyCloseBox = 241,
};

// Style flags of VideoWindowOpen.
enum : uint32_t {
  kStyleTypeMask = 0x1F,       // 22 type 1, 23 type 3 (2 with kStyleFrames), 24 type 4, 25 type 5
  kStyleFrames = 0x100,        // with 23: the 320x200 mode through frames (type 2)
  kStyleNoCaption = 0x200,
  kStyleNoClear = 0x1000,      // a reused full-screen buffer is not cleared
  kStyleNoModalFrame = 0x4000,
  kStyleThinBorder = 0x8000,
};

constexpr size_t kKeyQueueSize = 64;

struct VideoWindowState {
  uint32_t window = 0;             // VideoWindow
  FlivoBuffer* buffer = nullptr;   // VideoBuffer
  uint32_t notifyWindow = 0;       // the front end's "/#" number, or 0
  std::string toolTitle;           // window title and default message-box caption
  uint32_t windowStyle = 0;
  uint32_t stretchWidth = 0, stretchHeight = 0;
  int32_t frameWidthExtra = 0, frameHeightExtra = 0;
  int32_t clientLeft = 0, clientTop = 0;
  uint32_t clientWidth = 0, clientHeight = 0;
  uint8_t keyQueue[kKeyQueueSize] = {};
  uint32_t keyCount = 0;
  uint32_t leftClicks = 0, rightClicks = 0;
  uint32_t lastBufferType = 0, lastDisplayColours = 0;
};

// The layer's state (one per program). Callers set notifyWindow, toolTitle
// and the stretch size; the rest is read-only outside the layer.
VideoWindowState& VideoState();

// Buffer type of the style flags' code (bits 0-4, bit 8).
uint32_t VideoBufferType(uint32_t style);
// Opens (or reuses) the window and a buffer for a width x height picture.
// x, y place the client area; -1 centres it. True when both are ready. A
// window that had the focus keeps it when its buffer is replaced (also when
// the new one cannot be opened and the window stays without a buffer).
bool VideoWindowOpen(uint32_t style, int32_t y, int32_t x, uint32_t height, uint32_t width);
// True when the window is open and has the focus: its buffer's answer
// (FlivoBufferFocused), or the window's own without a buffer.
bool VideoWindowFocused();
// Destroys the window and the buffer (keeping the buffer's type and the
// display colours for the statistics). Bounded: nothing is waited for.
void VideoWindowClose();
// Client area width x height at (x, y); -1 centres; the client's left edge
// is kept on a multiple of 4. False (the window as it was) when the window
// cannot take the size (no memory for it).
bool VideoWindowMove(int32_t x, int32_t y, uint32_t width, uint32_t height);
// Clears the buffer to the colour and shows all of it.
void VideoWindowClear(uint32_t colour);
// Message box of message (less one leading blank) + text1 + text2, at most
// 2047 characters; caption null gives the tool's title. Null pieces are skipped.
void VideoMessageBox(bool error, const char* text2, const char* text1, const char* message,
                     const char* caption);
// The same text and caption written on stdout, never as a box: a help text
// asked for from a shell.
void VideoMessagePrint(const char* message, const char* caption);
// Handles every waiting event.
void VideoWindowPump();
// Sleeps at most ms milliseconds, less when an event arrives or the
// full-screen driver's window needs a refresh sooner.
void VideoWindowWait(uint32_t ms);
// Paints the whole buffer into the window.
void VideoWindowPaint(uint32_t window);
// Shows the changed rectangles of the frame just decoded.
void VideoWindowBlitFrame(FlivoMovie* movie);
// The window procedure: what one event does.
void VideoWindowProc(const PlatformVideoEvent& e);
// Sets the window's title (nothing without a window).
void VideoWindowSetTitle(const char* title);

// Queues a key code (dropped when 64 are waiting).
void VideoKeyPut(uint8_t code);
// Takes the oldest key code; -1 when none waits.
int VideoKeyTake();

// The front-end greeting of the player and the script player: when the
// window named by "/#" is the workbench (its caption starts with
// "Flivoer for Windows"), says hello; a reply asking to be forgotten gives 0.
// Returns the window to report to (the one given, or 0).
uint32_t VideoFrontEndHello(uint32_t window);

// Sends a copy-data message: to the full-screen driver's window when it is
// that window, else to the notify listener of that number. Returns the
// receiver's result, 0 when nobody took it.
uint32_t SendCopyData(uint32_t window, uint32_t wParam, uint32_t dwData, uint32_t count, const void* data);
