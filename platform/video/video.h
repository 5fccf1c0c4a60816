// Video windows for the display buffers and the video window layer.
//
// Stands in for the Win32 windows, GDI blits and palettes the player and the
// script player draw through. A window shows an 8-bit picture converted
// through a 256-entry palette (blue, green, red, 0) into true colour; only
// the rectangle asked for is converted. Each window keeps its client area as
// a canvas of 0xAARRGGBB pixels in memory, so tests can read back what a
// window shows with or without a display.
//
// Back ends, chosen at the first call:
// - SDL2 windows when a display is present; SDL is loaded then, not at
//   start. A window copies the changed parts of its canvas into its own
//   surface; a full-screen one goes through SDL's software renderer, which
//   scales a small picture through SDL's logical size. Either way frames go
//   to the window's surface with no GPU or OpenGL path.
// - Headless: no display (neither DISPLAY nor WAYLAND_DISPLAY, and no
//   SDL_VIDEODRIVER), FLIVO_HEADLESS set, or SDL failing to load or start. Windows
//   exist only in memory, have the focus, and message boxes go to stderr.
// Under SDL's dummy or offscreen driver windows are SDL's but count as
// focused, since nothing there can give them the keyboard.
//
// The display: true colour unless a test (or FLIVO_DISPLAY_BITS) simulates
// another depth; a simulated 8-bit display has the 20 static colours of the
// original system palette at its two ends. The screen size is the real one,
// or 1024x768 headless (FLIVO_SCREEN_SIZE=WxH or a test may change it).
//
// Events come out as the original's messages would carry them: key downs
// with their Windows virtual-key code and modifier state (system keys are
// those with Alt held, and F10), characters (Enter 13, Esc 27, Tab 9,
// Backspace 8, Ctrl+letter 1..26, text as Latin-1 bytes), mouse button
// releases, close box, expose and focus changes. Tests inject events ahead
// of the real ones.
//
// Scripted input: FLIVO_TEST_EVENTS="when:event,..." delivers the entries in
// order to the most recently made window. "when" is a number of milliseconds
// the program has run (platform clock), or "w": the entry is released when
// the program waits for input with nothing queued (PlatformVideoInputWanted),
// one entry per wait. An entry may join events with "+" ("w:m40.30+lclick"),
// released together. Events:
// - characters: space, enter, esc, tab, bksp, a single printable character,
//   or #n for character code n; backtab is Shift+Tab;
// - keys: f1-f12, pgup, pgdn, end, home, left, up, right, down, ins, del,
//   each with optional modifiers "shift+", "ctrl+", "alt+" ("alt+f4");
// - close (the close box), lclick, rclick (button releases);
// - the pointer: "m120.45" moves it to (120, 45) of the window's canvas,
//   "out" takes it out of the window. Once the script has moved the pointer,
//   PlatformPointerPosition reports the scripted pointer, also with a display.
//
// Screen dumps: FLIVO_SCREEN_DUMP=<folder> makes the video window layer write
// its 8-bit picture there each time the window is about to close; the folder
// is made when missing.
//
// Everything runs on the program's one thread.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

using PlatformWindowId = uint32_t;  // 0 = no window

struct PlatformDisplay {
  int width = 0, height = 0;  // screen size in pixels
  int bitsPerPixel = 24;      // bits per pixel x planes
  int numColors = -1;         // NUMCOLORS: the static colours on an 8-bit display, else -1
};

// True when windows are kept in memory only.
bool PlatformVideoHeadless();
PlatformDisplay PlatformVideoDisplay();
// Test hook: a display of this size and depth (0 for any value keeps the
// real one). bitsPerPixel 8 gives a palette display with 20 static colours.
void PlatformVideoSimulateDisplay(int width, int height, int bitsPerPixel);
// The system palette (blue, green, red, 0) entries first..first+count-1; on a
// display of more than 256 colours all entries are black.
void PlatformVideoSystemPalette(uint8_t* bgr0, int first, int count);

// Window flags.
enum : uint32_t {
  kPlatformWindowCaption = 1,     // title bar
  kPlatformWindowBorder = 2,      // thin border
  kPlatformWindowFullScreen = 4,  // covers the screen; the canvas is scaled to it
};

// Creates a hidden window whose client area is w x h at (x, y). A full-screen
// window's canvas is w x h and is shown scaled to the whole screen. 0 on
// failure.
PlatformWindowId PlatformWindowCreate(const char* title, int x, int y, int w, int h, uint32_t flags);
void PlatformWindowDestroy(PlatformWindowId id);
bool PlatformWindowExists(PlatformWindowId id);
void PlatformWindowShow(PlatformWindowId id);
void PlatformWindowHide(PlatformWindowId id);
void PlatformWindowMinimise(PlatformWindowId id);
// Brings the window up and gives it the focus.
void PlatformWindowRaise(PlatformWindowId id);
void PlatformWindowSetTitle(PlatformWindowId id, const char* title);
std::string PlatformWindowTitle(PlatformWindowId id);
// Places the client area at (x, y) with size w x h (a new canvas size keeps
// the old pixels where they overlap). False, the window left as it was, for
// an unknown window or when the memory of the new size cannot be had.
bool PlatformWindowMove(PlatformWindowId id, int x, int y, int w, int h);
// Client position and size; false for an unknown window.
bool PlatformWindowGeometry(PlatformWindowId id, int* x, int* y, int* w, int* h);
bool PlatformWindowVisible(PlatformWindowId id);
bool PlatformWindowMinimised(PlatformWindowId id);
bool PlatformWindowFocused(PlatformWindowId id);
// Queues an expose event for the window (the next poll delivers it).
void PlatformWindowInvalidate(PlatformWindowId id);

// An 8-bit picture in memory and the palette to show it with.
struct PlatformPicture {
  const uint8_t* pixels = nullptr;
  int32_t pitch = 0;          // bytes from one stored row to the next
  int width = 0, height = 0;  // picture size
  bool bottomUp = false;      // stored row 0 is the picture's bottom line
  const uint8_t* bgr0 = nullptr;  // 256 entries of blue, green, red, 0
};
// Converts the picture's rectangle (sx, sy, sw, sh) into the client area at
// (dx, dy) with size dw x dh (scaled by nearest pixel when the sizes differ),
// clipped to the picture and the canvas, and shows it (while draws are held,
// the canvas has it at once and the screen when they are shown).
void PlatformWindowDraw(PlatformWindowId id, const PlatformPicture& pic, int sx, int sy, int sw, int sh,
                        int dx, int dy, int dw, int dh);
// Holds the draws that follow back from the screen until
// PlatformVideoShowDraws, which shows them all at once, so that a frame drawn
// as many rectangles reaches the screen in one go. Polling or waiting for
// events and boxes show held draws too.
void PlatformVideoHoldDraws();
void PlatformVideoShowDraws();
// Screen dumps for tests: when FLIVO_SCREEN_DUMP names a folder, writes the
// picture with its palette there as the next 8-bit BMP of the program
// (screen-001.bmp, screen-002.bmp, ...); a write that fails is reported on
// stderr. Nothing without the variable.
void PlatformVideoDumpPicture(const PlatformPicture& pic);
// The client area as 0xAARRGGBB pixels, row by row; false for an unknown window.
bool PlatformWindowReadPixels(PlatformWindowId id, std::vector<uint32_t>* out, int* w, int* h);

// ---- events ----

enum class PlatformEventKind { None, Close, KeyDown, Char, ButtonUp, Expose, FocusGained, FocusLost, Minimised, Restored, Quit,
                               PointerMoved };

struct PlatformVideoEvent {
  PlatformEventKind kind = PlatformEventKind::None;
  PlatformWindowId window = 0;
  uint32_t code = 0;        // KeyDown: Windows virtual-key code; Char: character byte; ButtonUp: 1 left, 2 right
  bool shift = false, control = false, alt = false;
  bool system = false;      // KeyDown arriving as a system key (Alt held, or F10)
  int x = -1, y = -1;       // PointerMoved (scripted): canvas position, -1 -1 = out of the window
};

// Windows virtual-key codes the layer above looks at.
enum : uint32_t {
  kVkPrior = 0x21, kVkNext = 0x22, kVkEnd = 0x23, kVkHome = 0x24,
  kVkLeft = 0x25, kVkUp = 0x26, kVkRight = 0x27, kVkDown = 0x28,
  kVkInsert = 0x2D, kVkDelete = 0x2E, kVkF1 = 0x70, kVkF10 = 0x79,
};

// Takes the next event without waiting (injected events first); false when none.
bool PlatformVideoPoll(PlatformVideoEvent* e);
// Waits at most ms milliseconds for an event to take, returning at once when
// one waits already; a scripted event due sooner ends the wait at its time.
// Headless it sleeps (advancing the test clock when that runs).
void PlatformVideoWait(uint32_t ms);
// Test hook: queues an event ahead of the real ones. Focus and minimise
// events also change the window's state as a real one would.
void PlatformVideoInject(const PlatformVideoEvent& e);
// The program waits for input and has nothing queued: releases the next
// scripted "w" entry when it is the next one due. False when there was none.
bool PlatformVideoInputWanted();

// ---- pointer ----

// A pointing device is there: always (headless programs have the scripted
// pointer).
bool PlatformPointerPresent();
// Where the pointer is over the window, in its canvas coordinates (a
// full-screen window's scaling undone). False when the pointer is outside
// the canvas, over another window, or the window is unknown.
bool PlatformPointerPosition(PlatformWindowId id, int* x, int* y);
// Moves the pointer to (x, y) of the window's canvas (may lie outside it).
void PlatformPointerWarp(PlatformWindowId id, int x, int y);
// Hides the system pointer while it is over the program's windows (the
// program draws its own), or shows it again.
void PlatformPointerHideOverWindows(bool hide);

// ---- message boxes ----

// Shows a message box (owner may be 0): an SDL box with a display, else the
// caption and text on stderr (CR LF as line ends), as also while
// FLIVO_TEST_ANSWERS is set (an unattended run). Returns when dismissed.
void PlatformVideoMessageBox(PlatformWindowId owner, const char* caption, const char* text, bool isError);
// The caption and text as PlatformVideoMessageBox writes them without a
// display, on stderr whatever the display.
void PlatformVideoMessagePrint(const char* caption, const char* text);
// The same on stdout: a help text asked for from a shell (so that it can be
// piped into a pager).
void PlatformVideoHelpPrint(const char* caption, const char* text);
// A question box: the text with the buttons given (at most 3), the icon, and
// the caption. Returns the index of the button pressed; closing the box
// gives the last button (the cancel or no button). Headless, or while
// FLIVO_TEST_ANSWERS is set, the caption and text go to stderr and the
// answer is the next word of FLIVO_TEST_ANSWERS naming one of the buttons
// (without regard to case: ok, cancel, yes, no), else the first button.
enum class PlatformBoxIcon { Information, Exclamation, Question };
int PlatformVideoQuestionBox(PlatformWindowId owner, const char* caption, const char* text, PlatformBoxIcon icon,
                             const char* const* buttons, int count);
// Test hook: boxes go to this function instead (null restores the default).
using PlatformMessageHook = void (*)(const char* caption, const char* text, bool isError);
void PlatformVideoSetMessageHook(PlatformMessageHook hook);
