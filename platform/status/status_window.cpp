/*
 * Runs the SDL2 window, its push button and its message boxes around one shared record of window,
 * flags and texts. StatusWindowCreate brings SDL video up and makes a hidden window; showing it,
 * changing its texts or pressing its button repaints the whole picture from that record.
 * StatusWindowPoll takes events from SDL's queue and has Translate turn them into StatusEvents,
 * repainting on the way where needed. Questions and messages bring video up by themselves, so they
 * work without a window, and fall back to stderr when SDL shows no box.
 */
#include "status/status_window.h"

#include <cstdio>
#include <string>
#include <vector>

#include "font/font.h"
#include "sdlload/sdl_load.h"

namespace {

// The window keeps the proportions of the original: 32 caption-button widths
// by 7 caption heights, with the button and the two text lines placed at the
// same fractions of that size.
constexpr int kOuterW = 32 * 18;
constexpr int kOuterH = 7 * 19;
constexpr int kClientW = kOuterW;
// The title bar belongs to the window manager, so one caption height is taken off: 7 * 19 - 19 =
// 114 rows of 576 pixels.
constexpr int kClientH = kOuterH - 19;
constexpr uint32_t kGrey = 0xFFC0C0C0, kBlack = 0xFF000000, kWhite = 0xFFFFFFFF, kDark = 0xFF808080;
constexpr int kBaseline = 12;  // glyph row the text sits on

struct Win {
  SDL_Window* window = nullptr;
  bool videoUp = false;
  bool visible = false;
  bool minimised = false;
  bool pressed = false;
  std::string text, banner, button = "&Cancel";
  std::vector<uint32_t> pixels;
};

Win& W() {
  static Win w;
  return w;
}

// Loads SDL and starts its video part on the first call; later calls return at once until
// StatusWindowDestroy clears videoUp. A failure is not remembered, so the next call tries again.
bool VideoUp() {
  Win& w = W();
  if (w.videoUp) return true;
  if (!SdlLoad()) return false;
  // Must come before the video start: SDL would otherwise catch SIGINT and SIGTERM itself and
  // report them as SDL_QUIT, which Translate takes for the close box.
  Sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (Sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  w.videoUp = true;
  return true;
}

// Works out to x 252, y 50, 72 wide and 26 high; its middle, 252 + 36 = 288, is the middle of the
// 576 pixel client area.
SDL_Rect ButtonRect() { return SDL_Rect{7 * kOuterW / 16, 8 * kOuterH / 21, kOuterW / 8, kOuterH / 5}; }

// Clips each pixel to the client area, so a rectangle reaching outside it cannot write past the
// buffer. The buffer must already have its full size, which Paint sees to first.
void Fill(int x, int y, int wd, int ht, uint32_t c) {
  Win& w = W();
  for (int j = y; j < y + ht; ++j)
    for (int i = x; i < x + wd; ++i)
      if (i >= 0 && j >= 0 && i < kClientW && j < kClientH) w.pixels[j * kClientW + i] = c;
}

void Centred(const std::string& text, int cx, int baseline) {
  int x = cx - FontTextWidth(text.c_str()) / 2;
  FontDrawText(W().pixels.data(), kClientW, kClientH, kClientW, x, baseline - kBaseline, text.c_str(), kBlack);
}

// Redraws everything into the pixel buffer and copies it to the window. Does nothing while hidden,
// so texts set earlier first appear when StatusWindowShow calls it.
void Paint() {
  Win& w = W();
  if (!w.window || !w.visible) return;
  w.pixels.assign(static_cast<size_t>(kClientW) * kClientH, kGrey);
  Centred(w.text, kClientW / 2, kClientH * 8 / 27);
  Centred(w.banner, kClientW / 2, kClientH * 11 / 12);

  SDL_Rect b = ButtonRect();
  Fill(b.x, b.y, b.w, b.h, kBlack);  // default-button frame
  // The overlapping fills leave one-pixel edges: white at the top and left, dark at the right and
  // bottom. Pressed, the first pair is dark too and the button looks sunk.
  Fill(b.x + 1, b.y + 1, b.w - 2, b.h - 2, w.pressed ? kDark : kWhite);
  Fill(b.x + 2, b.y + 2, b.w - 3, b.h - 3, kDark);
  Fill(b.x + 2, b.y + 2, b.w - 4, b.h - 4, kGrey);
  std::string label;
  int mnemonic = -1;
  for (size_t i = 0; i < w.button.size(); ++i) {
    // "&Cancel" gives the label "Cancel" with mnemonic 0, underlining the C. An '&' at the very
    // end has nothing to mark and is drawn as it is.
    if (w.button[i] == '&' && i + 1 < w.button.size()) {
      mnemonic = static_cast<int>(label.size());
      continue;
    }
    label += w.button[i];
  }
  int lx = b.x + b.w / 2 - FontTextWidth(label.c_str()) / 2;
  int ly = b.y + (b.h - kFontHeight) / 2;
  FontDrawText(w.pixels.data(), kClientW, kClientH, kClientW, lx, ly, label.c_str(), kBlack);
  if (mnemonic >= 0) Fill(lx + mnemonic * kFontWidth, ly + 14, kFontWidth - 1, 1, kBlack);

  // Fetched anew for each paint, because SDL invalidates the window surface when the window is
  // resized.
  SDL_Surface* target = Sdl().SDL_GetWindowSurface(w.window);
  // This surface only borrows w.pixels, so freeing it below leaves the buffer alone.
  SDL_Surface* src = Sdl().SDL_CreateRGBSurfaceWithFormatFrom(w.pixels.data(), kClientW, kClientH, 32,
                                                              kClientW * 4, SDL_PIXELFORMAT_ARGB8888);
  if (target && src) {
    Sdl().SDL_BlitSurface(src, nullptr, target, nullptr);
    Sdl().SDL_UpdateWindowSurface(w.window);
  }
  if (src) Sdl().SDL_FreeSurface(src);
}

bool InButton(int x, int y) {
  SDL_Rect b = ButtonRect();
  return x >= b.x && y >= b.y && x < b.x + b.w && y < b.y + b.h;
}

StatusEvent Translate(const SDL_Event& e) {
  Win& w = W();
  switch (e.type) {
    case SDL_QUIT:
      return StatusEvent::Close;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          return StatusEvent::Close;
        case SDL_WINDOWEVENT_MINIMIZED:
          w.minimised = true;
          return StatusEvent::Minimised;
        case SDL_WINDOWEVENT_RESTORED:
          // SDL also sends this when a window leaves the maximised state; only a return from
          // minimised is reported.
          if (!w.minimised) break;
          w.minimised = false;
          Paint();
          return StatusEvent::Restored;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          Paint();
          break;
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT && InButton(e.button.x, e.button.y)) {
        w.pressed = true;
        Paint();
      }
      break;
    case SDL_MOUSEBUTTONUP:
      // A click counts only when pressed and released on the button; letting go elsewhere pops it
      // up again without an event.
      if (e.button.button == SDL_BUTTON_LEFT && w.pressed) {
        w.pressed = false;
        Paint();
        if (InButton(e.button.x, e.button.y)) return StatusEvent::Button;
      }
      break;
    case SDL_KEYDOWN: {
      SDL_Keycode k = e.key.keysym.sym;
      if (k == SDLK_ESCAPE || k == SDLK_RETURN || k == SDLK_KP_ENTER || k == SDLK_SPACE)
        return StatusEvent::Button;
      break;
    }
  }
  return StatusEvent::None;
}

}  // namespace

bool StatusWindowCreate(const char* caption) {
  StatusWindowDestroy();
  if (!VideoUp()) return false;
  Win& w = W();
  w.window = Sdl().SDL_CreateWindow(caption, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, kClientW, kClientH,
                                    SDL_WINDOW_HIDDEN);
  if (!w.window) return false;
  w.visible = w.minimised = w.pressed = false;
  w.button = "&Cancel";
  return true;
}

void StatusWindowShow() {
  Win& w = W();
  if (!w.window) return;
  Sdl().SDL_ShowWindow(w.window);
  Sdl().SDL_RaiseWindow(w.window);
  w.visible = true;
  Paint();
}

bool StatusWindowVisible() { return W().window && W().visible; }
bool StatusWindowMinimised() { return W().window && W().minimised; }

void StatusWindowDraw(const char* text, const char* banner) {
  Win& w = W();
  w.text = text;
  w.banner = banner;
  Paint();
}

void StatusWindowSetButton(const char* label) {
  W().button = label;
  Paint();
}

// Only the first fetch may wait, up to ms; the rest of the queue is then drained without waiting.
// The first event with a meaning is returned and later ones stay queued for the next call. An
// event without one, such as a mouse move, also ends the wait, so None can come before ms is over.
StatusEvent StatusWindowPoll(uint32_t ms) {
  if (!W().videoUp) return StatusEvent::None;
  SDL_Event e;
  bool got = ms ? Sdl().SDL_WaitEventTimeout(&e, static_cast<int>(ms)) == 1 : Sdl().SDL_PollEvent(&e) == 1;
  while (got) {
    StatusEvent ev = Translate(e);
    if (ev != StatusEvent::None) return ev;
    got = Sdl().SDL_PollEvent(&e) == 1;
  }
  return StatusEvent::None;
}

// Can be called with nothing open, as StatusWindowCreate does to start afresh. The window goes
// before the video part it depends on.
void StatusWindowDestroy() {
  Win& w = W();
  if (w.window) Sdl().SDL_DestroyWindow(w.window);
  w.window = nullptr;
  w.visible = w.minimised = false;
  if (w.videoUp) {
    Sdl().SDL_QuitSubSystem(SDL_INIT_VIDEO);
    w.videoUp = false;
    // Nothing else of SDL in use: release the rest of its state too.
    if (Sdl().SDL_WasInit(SDL_INIT_EVERYTHING) == 0) Sdl().SDL_Quit();
  }
}

// Return picks the default button, while Escape is No whichever the default is. If the box fails
// or is closed without a choice, hit stays negative and the default answer is returned and written
// to stderr.
bool StatusWindowAsk(const char* caption, const char* question, bool noDefault) {
  Win& w = W();
  bool ok = VideoUp();
  SDL_MessageBoxButtonData buttons[2] = {
      {static_cast<Uint32>(noDefault ? 0 : SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT), 1, "Yes"},
      {static_cast<Uint32>(SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT |
                           (noDefault ? SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT : 0)),
       0, "No"},
  };
  // A hidden window is not made the parent, so the box then stands alone.
  SDL_MessageBoxData data{SDL_MESSAGEBOX_INFORMATION, w.visible ? w.window : nullptr, caption, question, 2,
                          buttons, nullptr};
  int hit = -1;
  if (ok && Sdl().SDL_ShowMessageBox(&data, &hit) == 0 && hit >= 0) return hit == 1;
  std::fprintf(stderr, "%s %s\n", question, noDefault ? "No." : "Yes.");
  return !noDefault;
}

void StatusWindowMessage(const char* caption, const char* text, bool isError) {
  Win& w = W();
  Uint32 flags = isError ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
  if (VideoUp() && Sdl().SDL_ShowSimpleMessageBox(flags, caption, text, w.visible ? w.window : nullptr) == 0) return;
  std::fprintf(stderr, "%s\n", text);
}
