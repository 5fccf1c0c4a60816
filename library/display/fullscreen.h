// Full-screen buffers (types 1, 2 and 3) and the full-screen driver they
// talk to.
//
// The driver stands in for DisplayDib: an in-process object with a window
// of its own that covers the screen and shows a 320x240 or 320x200 picture
// scaled (the desktop's mode is never changed). The buffers talk to it with
// the original's messages: set format and set palette (1064-byte bitmap
// info), draw frame (the pixel rows, bottom row first) through
// SendCopyData, and close. Type 3 writes straight into the driver's 64000-
// byte screen memory, which the driver shows by itself.
//
// Activation of the driver's window (focus gained or lost) and restoring
// the minimised owner window reach the handlers below through the video
// window layer's pump.
#pragma once
#include <cstdint>
#include <vector>

#include "flivobuf.h"
#include "video/video.h"

// Messages of the protocol.
constexpr uint32_t kDibSetFormat240 = 0x8AD50400u, kDibSetFormat200 = 0x8AD10400u;
constexpr uint32_t kDibSetPalette240 = 0x8AC50400u, kDibSetPalette200 = 0x8AC10400u;
constexpr uint32_t kDibDrawFrame = 0x0A500401u;
constexpr uint32_t kDibClose = 0x402u;
constexpr uint32_t kDibActivateNotify = 0x5A78u;
constexpr uint32_t kSharedBitmapInfoSize = 1064;

// True when the full-screen driver can be used (always here).
bool DisplayDibAvailable();
// The driver's screen memory (320x200, top row first) that type 3 decodes into.
uint8_t* DibScreenMemory();
// Set-up at open: creates the driver's window, sends the format, minimises
// the owner and shows the full-screen window. False (nothing freed) when
// the window cannot be made or another full-screen buffer is open.
bool DibSetUp(FlivoBuffer* b);
void SendDibPalette(FlivoBuffer* b);
// Frame send of FlivoBufferBlit (types 1 and 2; type 3 sends nothing).
void DibSendFrame(FlivoBuffer* b);
// Close: hides the driver's window, sends the close message, forgets the buffer.
void DibClose(FlivoBuffer* b);
// The one open full-screen buffer, or null.
FlivoBuffer* FullScreenBufferNow();

// Events of the driver's window or of the owner: true when handled here.
bool DibHandleEvent(const PlatformVideoEvent& e);
// Lets the driver refresh its screen (type 3); called by the pump.
void DibService();
// Milliseconds until DibService next has work (UINT32_MAX: none pending).
uint32_t DibServiceDelay();

// SendCopyData's in-process receiver: true when window is the driver's
// window (the message is then handled and *result set).
bool DibReceiveCopyData(uint32_t window, uint32_t dwData, uint32_t count, const void* data, uint32_t* result);

// Test hook: every message of the protocol, as sent.
struct DibMessage {
  uint32_t message = 0;  // 0x4A (copy data), kDibClose or kDibActivateNotify
  uint32_t window = 0;   // receiver
  uint32_t param = 0;    // dwData, or wParam of the plain messages
  std::vector<uint8_t> data;
};
void DibRecordMessages(std::vector<DibMessage>* sink);  // null stops recording

// Test hook: the display probe runs again at the next FlivoBufferOpen (the
// program itself probes once).
void DisplayProbeReset();
