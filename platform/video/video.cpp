#include "video/video.h"

#include "sdlload/sdl_load.h"
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "clock/clock.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

struct Win {
  PlatformWindowId id = 0;
  SDL_Window* sdl = nullptr;
  SDL_Renderer* renderer = nullptr;
  SDL_Texture* texture = nullptr;
  // Windows that are not full screen: their own surface (SDL's), whether SDL
  // may have replaced it, and its rectangles copied but not shown yet.
  SDL_Surface* surface = nullptr;
  bool surfaceStale = false;
  std::vector<SDL_Rect> dirty;
  int x = 0, y = 0, w = 0, h = 0;
  uint32_t flags = 0;
  bool visible = false, minimised = false, focused = false;
  std::string title;
  std::vector<uint32_t> canvas;
  bool drawn = false;  // the texture holds draws not shown yet
};

// One FLIVO_TEST_EVENTS entry: its events, due at a time or when the
// program waits for input.
struct ScriptEntry {
  uint32_t due = 0;
  bool onWait = false;
  std::vector<PlatformVideoEvent> events;
};

struct State {
  bool decided = false;
  bool headless = true;
  bool fakeFocus = false;  // dummy/offscreen driver: nothing gives focus
  int simWidth = 0, simHeight = 0, simBits = 0;
  PlatformWindowId nextId = 1;
  std::vector<std::unique_ptr<Win>> windows;
  std::deque<PlatformVideoEvent> injected;
  std::deque<PlatformVideoEvent> pending;  // translated from SDL, not yet taken
  PlatformMessageHook hook = nullptr;
  bool scriptLoaded = false;
  std::deque<ScriptEntry> script;
  // The scripted pointer: used once a scripted event moved it.
  bool pointerScripted = false;
  PlatformWindowId pointerWindow = 0;
  int pointerX = -1, pointerY = -1;
  // Scripted answers of question boxes.
  bool answersLoaded = false;
  std::deque<std::string> answers;
  std::vector<int> columns;  // PlatformWindowDraw's column map, kept between draws
  bool holdDraws = false;    // draws fill the textures only
};

State& S() {
  static State s;
  return s;
}

bool EnvSet(const char* name) {
  const char* v = std::getenv(name);
  return v && *v && std::strcmp(v, "0") != 0;
}

void Decide() {
  State& s = S();
  if (s.decided) return;
  s.decided = true;
  s.headless = true;
  if (EnvSet("FLIVO_HEADLESS")) return;
  if (!EnvSet("DISPLAY") && !EnvSet("WAYLAND_DISPLAY") && !EnvSet("SDL_VIDEODRIVER")) return;
  if (!SdlLoad()) return;
  Sdl().SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // The window surface is X11's (or Wayland's) own memory, not an OpenGL
  // texture: without a GPU that would run a software rasteriser per frame.
  Sdl().SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (Sdl().SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
  s.headless = false;
  const char* driver = Sdl().SDL_GetCurrentVideoDriver();
  s.fakeFocus = driver && (std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0);
}

Win* Find(PlatformWindowId id) {
  for (auto& w : S().windows)
    if (w->id == id) return w.get();
  return nullptr;
}

Win* FindSdl(uint32_t sdlId) {
  for (auto& w : S().windows)
    if (w->sdl && Sdl().SDL_GetWindowID(w->sdl) == sdlId) return w.get();
  return nullptr;
}

void MakeTexture(Win& w) {
  if (!w.renderer) {
    // A window that is not full screen shows its canvas through its own
    // surface; after a resize SDL hands out a new one, empty.
    w.surfaceStale = true;
    return;
  }
  if (w.texture) Sdl().SDL_DestroyTexture(w.texture);
  // The canvas's 0xAARRGGBB pixels read as 0xXXRRGGBB are the same colours:
  // on the usual 32-bit window surface the texture is then copied row by row,
  // not converted pixel by pixel.
  const uint32_t format = Sdl().SDL_GetWindowPixelFormat(w.sdl) == SDL_PIXELFORMAT_RGB888 ? SDL_PIXELFORMAT_RGB888
                                                                                            : SDL_PIXELFORMAT_ARGB8888;
  w.texture =
      Sdl().SDL_CreateTexture(w.renderer, format, SDL_TEXTUREACCESS_STREAMING, std::max(w.w, 1), std::max(w.h, 1));
  // The canvas is opaque: copied, not blended pixel by pixel.
  if (w.texture) Sdl().SDL_SetTextureBlendMode(w.texture, SDL_BLENDMODE_NONE);
  if (w.flags & kPlatformWindowFullScreen) Sdl().SDL_RenderSetLogicalSize(w.renderer, w.w, w.h);
}

// Copies the rectangle r of the canvas into the window's surface s: row by
// row when the surface is 32-bit RGB like the canvas, else through SDL.
void CopyToSurface(Win& w, SDL_Surface& s, const SDL_Rect& r) {
  const uint32_t* from = &w.canvas[size_t(r.y) * w.w + r.x];
  const uint32_t format = s.format->format;
  if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888) {
    auto* to = static_cast<uint8_t*>(s.pixels) + size_t(r.y) * s.pitch + size_t(r.x) * 4;
    for (int y = 0; y < r.h; ++y) std::memcpy(to + size_t(y) * s.pitch, from + size_t(y) * w.w, size_t(r.w) * 4);
    return;
  }
  // The canvas's pixels read as 0xXXRRGGBB: no alpha, so copied, not blended.
  SDL_Surface* part = Sdl().SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(from), r.w, r.h, 32, w.w * 4,
                                                               SDL_PIXELFORMAT_RGB888);
  if (!part) return;
  SDL_Rect to = r;
  Sdl().SDL_UpperBlit(part, nullptr, &s, &to);
  Sdl().SDL_FreeSurface(part);
}

// Beyond this many rectangles waiting to be shown, a window shows the one
// rectangle around them all.
constexpr size_t kMaxDirtyRects = 64;

// Copies the rectangle r of the canvas (null = all) into the texture, or the
// window surface; the window shows it at its next Show.
void Upload(Win& w, const SDL_Rect* r) {
  if (w.w <= 0 || w.h <= 0) return;
  if (w.renderer) {
    if (!w.texture) return;
    if (r) {
      Sdl().SDL_UpdateTexture(w.texture, r, &w.canvas[size_t(r->y) * w.w + r->x], w.w * 4);
    } else {
      Sdl().SDL_UpdateTexture(w.texture, nullptr, w.canvas.data(), w.w * 4);
    }
    w.drawn = true;
    return;
  }
  if (!w.sdl) return;
  // SDL replaces the surface when the window's size changed; a new one holds
  // nothing of the canvas yet.
  SDL_Surface* s = Sdl().SDL_GetWindowSurface(w.sdl);
  if (!s) return;
  if (s != w.surface || w.surfaceStale) {
    w.surface = s;
    w.surfaceStale = false;
    r = nullptr;
  }
  SDL_Rect all{0, 0, w.w, w.h};
  SDL_Rect area = r ? *r : all;
  area.w = std::min(area.x + area.w, s->w) - area.x;
  area.h = std::min(area.y + area.h, s->h) - area.y;
  if (area.w <= 0 || area.h <= 0) return;
  CopyToSurface(w, *s, area);
  if (!r) w.dirty.clear();
  w.dirty.push_back(area);
  if (w.dirty.size() > kMaxDirtyRects) {
    SDL_Rect box = w.dirty[0];
    for (const SDL_Rect& d : w.dirty) {
      int x1 = std::max(box.x + box.w, d.x + d.w), y1 = std::max(box.y + box.h, d.y + d.h);
      box.x = std::min(box.x, d.x);
      box.y = std::min(box.y, d.y);
      box.w = x1 - box.x;
      box.h = y1 - box.y;
    }
    w.dirty.assign(1, box);
  }
  w.drawn = true;
}

// Puts what was uploaded on the screen: the texture, or the window surface's
// changed rectangles. Only a full-screen window, whose canvas is scaled into
// the middle of the screen, has borders to clear.
void Show(Win& w) {
  w.drawn = false;
  if (w.w <= 0 || w.h <= 0) return;
  if (!w.renderer) {
    if (w.sdl && w.surface && !w.surfaceStale && !w.dirty.empty())
      Sdl().SDL_UpdateWindowSurfaceRects(w.sdl, w.dirty.data(), int(w.dirty.size()));
    w.dirty.clear();
    return;
  }
  if (!w.texture) return;
  if (w.flags & kPlatformWindowFullScreen) {
    Sdl().SDL_SetRenderDrawColor(w.renderer, 0, 0, 0, 255);
    Sdl().SDL_RenderClear(w.renderer);
  }
  Sdl().SDL_RenderCopy(w.renderer, w.texture, nullptr, nullptr);
  Sdl().SDL_RenderPresent(w.renderer);
}

// Shows the canvas (after the rectangle r of it was updated; null = all).
void Present(Win& w, const SDL_Rect* r) {
  Upload(w, r);
  Show(w);
}

// Shows the windows whose textures hold draws not shown yet.
void ShowDrawn() {
  for (auto& w : S().windows)
    if (w->drawn) Show(*w);
}

// Rectangles of at least this many pixels are written with streaming stores.
constexpr int64_t kStreamPixels = 65536;

// n pixels of a picture row through the palette table into out.
void ConvertRow(uint32_t* out, const uint8_t* in, int n, const uint32_t* lut, bool stream) {
  int i = 0;
#if defined(__SSE2__)
  if (stream) {
    for (; i < n && (reinterpret_cast<uintptr_t>(out + i) & 15); ++i) out[i] = lut[in[i]];
    for (; i + 4 <= n; i += 4) {
      __m128i v = _mm_setr_epi32(int(lut[in[i]]), int(lut[in[i + 1]]), int(lut[in[i + 2]]), int(lut[in[i + 3]]));
      _mm_stream_si128(reinterpret_cast<__m128i*>(out + i), v);
    }
  }
#else
  (void)stream;
#endif
  for (; i < n; ++i) out[i] = lut[in[i]];
}

// Orders streaming stores before what follows.
void StreamFence() {
#if defined(__SSE2__)
  _mm_sfence();
#endif
}

// The canvas at its new size, the old pixels kept where both overlap. When
// the new canvas cannot be had beside the old one, the old one is given up
// first and the new one starts black. False when even that memory cannot be
// had (the canvas is then empty, 0 x 0).
bool ResizeCanvas(Win& w, int nw, int nh) {
  nw = std::max(nw, 0);
  nh = std::max(nh, 0);
  std::vector<uint32_t> c;
  try {
    c.assign(size_t(nw) * nh, 0xFF000000u);
  } catch (const std::bad_alloc&) {
    std::vector<uint32_t>().swap(w.canvas);
    w.w = w.h = 0;
    try {
      c.assign(size_t(nw) * nh, 0xFF000000u);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  for (int row = 0; row < std::min(nh, w.h); ++row)
    for (int col = 0; col < std::min(nw, w.w); ++col) c[size_t(row) * nw + col] = w.canvas[size_t(row) * w.w + col];
  w.canvas.swap(c);
  w.w = nw;
  w.h = nh;
  return true;
}

// Windows virtual-key code of an SDL key, or 0.
uint32_t VirtualKey(SDL_Keycode k) {
  if (k >= SDLK_F1 && k <= SDLK_F12) return kVkF1 + uint32_t(k - SDLK_F1);
  switch (k) {
    case SDLK_PAGEUP: return kVkPrior;
    case SDLK_PAGEDOWN: return kVkNext;
    case SDLK_END: return kVkEnd;
    case SDLK_HOME: return kVkHome;
    case SDLK_LEFT: return kVkLeft;
    case SDLK_UP: return kVkUp;
    case SDLK_RIGHT: return kVkRight;
    case SDLK_DOWN: return kVkDown;
    case SDLK_INSERT: return kVkInsert;
    case SDLK_DELETE: return kVkDelete;
    default: return 0;
  }
}

// Character a key produces by itself (the ones SDL gives no text for), or -1.
int KeyCharacter(SDL_Keycode k, uint16_t mod) {
  switch (k) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER: return 13;
    case SDLK_ESCAPE: return 27;
    case SDLK_TAB: return 9;
    case SDLK_BACKSPACE: return 8;
    default: break;
  }
  if ((mod & KMOD_CTRL) && k >= SDLK_a && k <= SDLK_z) return int(k - SDLK_a) + 1;
  return -1;
}

void Translate(const SDL_Event& e) {
  State& s = S();
  PlatformVideoEvent out;
  switch (e.type) {
    case SDL_WINDOWEVENT: {
      Win* w = FindSdl(e.window.windowID);
      if (!w) return;
      out.window = w->id;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: out.kind = PlatformEventKind::Close; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // A size the window manager gave: SDL makes a new surface.
          w->surfaceStale = true;
          return;
        case SDL_WINDOWEVENT_EXPOSED:
          Present(*w, nullptr);
          out.kind = PlatformEventKind::Expose;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          w->focused = true;
          out.kind = PlatformEventKind::FocusGained;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          w->focused = false;
          out.kind = PlatformEventKind::FocusLost;
          break;
        case SDL_WINDOWEVENT_MINIMIZED:
          w->minimised = true;
          out.kind = PlatformEventKind::Minimised;
          break;
        case SDL_WINDOWEVENT_RESTORED:
          if (!w->minimised) return;
          w->minimised = false;
          out.kind = PlatformEventKind::Restored;
          break;
        default: return;
      }
      s.pending.push_back(out);
      return;
    }
    case SDL_KEYDOWN: {
      Win* w = FindSdl(e.key.windowID);
      out.window = w ? w->id : 0;
      uint16_t mod = e.key.keysym.mod;
      out.shift = mod & KMOD_SHIFT;
      out.control = mod & KMOD_CTRL;
      out.alt = mod & KMOD_ALT;
      uint32_t vk = VirtualKey(e.key.keysym.sym);
      if (vk) {
        out.kind = PlatformEventKind::KeyDown;
        out.code = vk;
        out.system = out.alt || vk == kVkF10;
        s.pending.push_back(out);
        return;
      }
      int c = out.alt ? -1 : KeyCharacter(e.key.keysym.sym, mod);
      if (c >= 0) {
        out.kind = PlatformEventKind::Char;
        out.code = uint32_t(c);
        s.pending.push_back(out);
      }
      return;
    }
    case SDL_TEXTINPUT: {
      Win* w = FindSdl(e.text.windowID);
      if (Sdl().SDL_GetModState() & (KMOD_ALT | KMOD_CTRL)) return;
      const unsigned char* p = reinterpret_cast<const unsigned char*>(e.text.text);
      // UTF-8 to Latin-1 bytes; characters beyond 255 are dropped.
      while (*p) {
        uint32_t cp = *p;
        int extra = cp >= 0xF0 ? 3 : cp >= 0xE0 ? 2 : cp >= 0xC0 ? 1 : 0;
        if (extra) cp &= 0x3F >> extra;
        ++p;
        for (int i = 0; i < extra && (*p & 0xC0) == 0x80; ++i, ++p) cp = (cp << 6) | (*p & 0x3F);
        if (cp < 256) {
          PlatformVideoEvent c;
          c.kind = PlatformEventKind::Char;
          c.window = w ? w->id : 0;
          c.code = cp;
          c.shift = Sdl().SDL_GetModState() & KMOD_SHIFT;
          s.pending.push_back(c);
        }
      }
      return;
    }
    case SDL_MOUSEBUTTONUP: {
      if (e.button.button != SDL_BUTTON_LEFT && e.button.button != SDL_BUTTON_RIGHT) return;
      Win* w = FindSdl(e.button.windowID);
      out.kind = PlatformEventKind::ButtonUp;
      out.window = w ? w->id : 0;
      out.code = e.button.button == SDL_BUTTON_LEFT ? 1 : 2;
      s.pending.push_back(out);
      return;
    }
    default: return;
  }
}

const uint8_t kStaticLow[10][3] = {{0, 0, 0},       {128, 0, 0},   {0, 128, 0},     {128, 128, 0},
                                   {0, 0, 128},     {128, 0, 128}, {0, 128, 128},   {192, 192, 192},
                                   {192, 220, 192}, {166, 202, 240}};
const uint8_t kStaticHigh[10][3] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                                    {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                                    {0, 255, 255},   {255, 255, 255}};

struct NamedKey {
  const char* name;
  PlatformEventKind kind;
  uint32_t code;
};

const NamedKey kNamedKeys[] = {
    {"close", PlatformEventKind::Close, 0},   {"space", PlatformEventKind::Char, ' '},
    {"enter", PlatformEventKind::Char, 13},   {"esc", PlatformEventKind::Char, 27},
    {"tab", PlatformEventKind::Char, 9},      {"bksp", PlatformEventKind::Char, 8},
    {"lclick", PlatformEventKind::ButtonUp, 1}, {"rclick", PlatformEventKind::ButtonUp, 2},
    {"pgup", PlatformEventKind::KeyDown, kVkPrior}, {"pgdn", PlatformEventKind::KeyDown, kVkNext},
    {"end", PlatformEventKind::KeyDown, kVkEnd},    {"home", PlatformEventKind::KeyDown, kVkHome},
    {"left", PlatformEventKind::KeyDown, kVkLeft},  {"up", PlatformEventKind::KeyDown, kVkUp},
    {"right", PlatformEventKind::KeyDown, kVkRight}, {"down", PlatformEventKind::KeyDown, kVkDown},
    {"ins", PlatformEventKind::KeyDown, kVkInsert}, {"del", PlatformEventKind::KeyDown, kVkDelete},
};

// Takes a leading "shift+", "ctrl+" or "alt+" off name into e; false when
// there is none.
bool TakeModifier(std::string& name, PlatformVideoEvent* e) {
  struct Mod { const char* prefix; bool PlatformVideoEvent::*flag; };
  static const Mod kMods[] = {{"shift+", &PlatformVideoEvent::shift},
                              {"ctrl+", &PlatformVideoEvent::control},
                              {"alt+", &PlatformVideoEvent::alt}};
  for (const Mod& m : kMods) {
    const size_t n = std::strlen(m.prefix);
    if (name.size() > n && name.compare(0, n, m.prefix) == 0) {
      e->*m.flag = true;
      name.erase(0, n);
      return true;
    }
  }
  return false;
}

// "m120.45": a pointer position; false when name is not one.
bool PointerMove(const std::string& name, PlatformVideoEvent* e) {
  int x = 0, y = 0, used = 0;
  if (name.size() < 4 || name[0] != 'm' ||
      std::sscanf(name.c_str(), "m%d.%d%n", &x, &y, &used) != 2 || size_t(used) != name.size())
    return false;
  e->kind = PlatformEventKind::PointerMoved;
  e->x = x;
  e->y = y;
  return true;
}

// One scripted event ("space", "alt+f4", "m12.5", "#46", ...); false when unknown.
bool ScriptEvent(std::string name, PlatformVideoEvent* e) {
  *e = PlatformVideoEvent{};
  if (PointerMove(name, e)) return true;
  if (name == "out") {
    e->kind = PlatformEventKind::PointerMoved;
    return true;
  }
  if (name == "backtab") name = "shift+tab";
  while (TakeModifier(name, e)) {}
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' && std::isdigit(uint8_t(name[1]))) {
    const int n = std::atoi(name.c_str() + 1);
    if (n < 1 || n > 12 || (name.size() == 3 && !std::isdigit(uint8_t(name[2])))) return false;
    e->kind = PlatformEventKind::KeyDown;
    e->code = kVkF1 + uint32_t(n - 1);
  } else if (name.size() == 1 && name[0] > ' ') {
    e->kind = PlatformEventKind::Char;
    e->code = uint8_t(name[0]);
  } else if (name.size() > 1 && name[0] == '#') {
    char* end = nullptr;
    long v = std::strtol(name.c_str() + 1, &end, 10);
    if (*end || v < 0 || v > 255) return false;
    e->kind = PlatformEventKind::Char;
    e->code = uint32_t(v);
  } else {
    const NamedKey* key = nullptr;
    for (const NamedKey& k : kNamedKeys)
      if (name == k.name) key = &k;
    if (!key) return false;
    e->kind = key->kind;
    e->code = key->code;
  }
  // As the window system delivers them: keys with Alt (and F10) are system keys.
  if (e->kind == PlatformEventKind::KeyDown) e->system = e->alt || e->code == kVkF10;
  return true;
}

// One entry "when:event+event..."; false when it is malformed.
bool ScriptItem(const std::string& item, ScriptEntry* entry) {
  const size_t colon = item.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  const std::string when = item.substr(0, colon);
  if (when == "w") {
    entry->onWait = true;
  } else {
    char* end = nullptr;
    const unsigned long ms = std::strtoul(when.c_str(), &end, 10);
    if (*end || !std::isdigit(uint8_t(when[0])) || ms > 0xFFFFFFFFul) return false;
    entry->due = uint32_t(ms);
  }
  // "+" joins events, except after a modifier name; a "+" right after the
  // colon or another "+" is the character itself.
  size_t at = colon + 1;
  for (;;) {
    size_t plus = item.find('+', at + 1);
    while (plus != std::string::npos) {
      const std::string word = item.substr(at, plus - at);
      const size_t dash = word.rfind('+');
      const std::string last = dash == std::string::npos ? word : word.substr(dash + 1);
      if (last != "shift" && last != "ctrl" && last != "alt") break;
      plus = item.find('+', plus + 1);
    }
    if (plus == std::string::npos) plus = item.size();
    PlatformVideoEvent e;
    if (!ScriptEvent(item.substr(at, plus - at), &e)) return false;
    entry->events.push_back(e);
    if (plus >= item.size()) return true;
    at = plus + 1;
  }
}

void LoadScript() {
  State& s = S();
  s.scriptLoaded = true;
  const char* text = std::getenv("FLIVO_TEST_EVENTS");
  if (!text) return;
  std::string all = text;
  size_t at = 0;
  while (at <= all.size()) {
    size_t comma = all.find(',', at);
    if (comma == std::string::npos) comma = all.size();
    std::string item = all.substr(at, comma - at);
    at = comma + 1;
    if (item.empty()) continue;
    ScriptEntry entry;
    if (!ScriptItem(item, &entry)) {
      std::fprintf(stderr, "FLIVO_TEST_EVENTS: ignoring \"%s\"\n", item.c_str());
      continue;
    }
    s.script.push_back(std::move(entry));
  }
}

void ReleaseEntry() {
  State& s = S();
  const PlatformWindowId window = s.windows.empty() ? 0 : s.windows.back()->id;
  for (PlatformVideoEvent e : s.script.front().events) {
    e.window = window;
    s.injected.push_back(e);
  }
  s.script.pop_front();
}

// Moves the scripted events that are due into the injected queue.
void DeliverScript() {
  State& s = S();
  if (!s.scriptLoaded) LoadScript();
  const uint32_t now = PlatformTimeMs();
  while (!s.script.empty() && !s.script.front().onWait && now >= s.script.front().due) ReleaseEntry();
}

// A scripted pointer event taking effect.
void ApplyPointer(const PlatformVideoEvent& e) {
  State& s = S();
  s.pointerScripted = true;
  s.pointerWindow = e.window;
  s.pointerX = e.x;
  s.pointerY = e.y;
}

// A box's text with its CR LF line ends as plain LF.
std::string WithoutCarriageReturns(const char* text) {
  std::string plain;
  for (const char* p = text; *p; ++p)
    if (*p != '\r') plain += *p;
  return plain;
}

}  // namespace

bool PlatformVideoHeadless() {
  Decide();
  return S().headless;
}

PlatformDisplay PlatformVideoDisplay() {
  Decide();
  State& s = S();
  PlatformDisplay d;
  d.width = 1024;
  d.height = 768;
  SDL_DisplayMode mode;
  if (!s.headless && Sdl().SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    d.width = mode.w;
    d.height = mode.h;
  } else if (const char* size = std::getenv("FLIVO_SCREEN_SIZE")) {
    int w = 0, h = 0;
    if (std::sscanf(size, "%dx%d", &w, &h) == 2 && w > 0 && h > 0 && w <= 65535 && h <= 65535) {
      d.width = w;
      d.height = h;
    }
  }
  if (const char* bits = std::getenv("FLIVO_DISPLAY_BITS")) {
    int b = std::atoi(bits);
    if (b >= 1 && b <= 32) d.bitsPerPixel = b;
  }
  if (s.simWidth > 0) d.width = s.simWidth;
  if (s.simHeight > 0) d.height = s.simHeight;
  if (s.simBits > 0) d.bitsPerPixel = s.simBits;
  d.numColors = d.bitsPerPixel == 8 ? 20 : d.bitsPerPixel < 8 ? (1 << d.bitsPerPixel) : -1;
  return d;
}

void PlatformVideoSimulateDisplay(int width, int height, int bitsPerPixel) {
  State& s = S();
  s.simWidth = width;
  s.simHeight = height;
  s.simBits = bitsPerPixel;
}

void PlatformVideoSystemPalette(uint8_t* bgr0, int first, int count) {
  int bits = PlatformVideoDisplay().bitsPerPixel;
  for (int i = 0; i < count; ++i) {
    int n = first + i;
    const uint8_t* c = nullptr;
    if (bits == 8) {
      if (n < 10) c = kStaticLow[n];
      else if (n >= 246 && n < 256) c = kStaticHigh[n - 246];
    } else if (bits < 8) {
      // The 16 colours of a 4-bit display: the static colours without the
      // four that only a 256-colour display adds.
      if (n < 8) c = kStaticLow[n];
      else if (n < 16) c = kStaticHigh[n - 6];
    }
    uint8_t* e = bgr0 + 4 * i;
    e[0] = c ? c[2] : 0;
    e[1] = c ? c[1] : 0;
    e[2] = c ? c[0] : 0;
    e[3] = 0;
  }
}

PlatformWindowId PlatformWindowCreate(const char* title, int x, int y, int w, int h, uint32_t flags) {
  Decide();
  State& s = S();
  auto win = std::make_unique<Win>();
  win->id = s.nextId++;
  win->flags = flags;
  win->title = title ? title : "";
  win->x = x;
  win->y = y;
  if (!ResizeCanvas(*win, w, h)) return 0;
  win->focused = s.headless || s.fakeFocus;
  if (!s.headless) {
    uint32_t f = SDL_WINDOW_HIDDEN;
    if (!(flags & kPlatformWindowCaption)) f |= SDL_WINDOW_BORDERLESS;
    int cw = std::max(w, 1), ch = std::max(h, 1);
    if (flags & kPlatformWindowFullScreen) {
      // Made at the desktop's size too, so that it covers the screen even
      // where no window manager carries out the full-screen request.
      f |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
      SDL_DisplayMode mode;
      if (Sdl().SDL_GetDesktopDisplayMode(0, &mode) == 0) cw = mode.w, ch = mode.h, x = 0, y = 0;
    }
    win->sdl = Sdl().SDL_CreateWindow(win->title.c_str(), x, y, cw, ch, f);
    if (!win->sdl) return 0;
    // Frames are small 8-bit pictures converted on the CPU anyway: a window
    // copies its canvas straight into its surface, and a full-screen one
    // goes through SDL's software renderer, which scales it by nearest pixel
    // into the window surface, without a GPU context.
    if (flags & kPlatformWindowFullScreen)
      win->renderer = Sdl().SDL_CreateRenderer(win->sdl, -1, SDL_RENDERER_SOFTWARE);
    MakeTexture(*win);
  }
  PlatformWindowId id = win->id;
  s.windows.push_back(std::move(win));
  return id;
}

void PlatformWindowDestroy(PlatformWindowId id) {
  State& s = S();
  for (auto it = s.windows.begin(); it != s.windows.end(); ++it) {
    Win& w = **it;
    if (w.id != id) continue;
    if (w.texture) Sdl().SDL_DestroyTexture(w.texture);
    if (w.renderer) Sdl().SDL_DestroyRenderer(w.renderer);
    if (w.sdl) Sdl().SDL_DestroyWindow(w.sdl);
    s.windows.erase(it);
    break;
  }
  auto gone = [id](const PlatformVideoEvent& e) { return e.window == id; };
  s.pending.erase(std::remove_if(s.pending.begin(), s.pending.end(), gone), s.pending.end());
}

bool PlatformWindowExists(PlatformWindowId id) { return Find(id) != nullptr; }

void PlatformWindowShow(PlatformWindowId id) {
  Win* w = Find(id);
  if (!w) return;
  w->visible = true;
  w->minimised = false;
  if (w->sdl) {
    Sdl().SDL_ShowWindow(w->sdl);
    Sdl().SDL_RestoreWindow(w->sdl);
    Present(*w, nullptr);
  }
}

void PlatformWindowHide(PlatformWindowId id) {
  Win* w = Find(id);
  if (!w) return;
  w->visible = false;
  if (w->sdl) Sdl().SDL_HideWindow(w->sdl);
}

void PlatformWindowMinimise(PlatformWindowId id) {
  Win* w = Find(id);
  if (!w) return;
  w->minimised = true;
  if (w->sdl) Sdl().SDL_MinimizeWindow(w->sdl);
}

void PlatformWindowRaise(PlatformWindowId id) {
  Win* w = Find(id);
  if (!w) return;
  w->minimised = false;
  w->visible = true;
  if (w->sdl) {
    Sdl().SDL_ShowWindow(w->sdl);
    Sdl().SDL_RaiseWindow(w->sdl);
    // Where no window manager hands the focus to a raised window (a bare X
    // server), it is given directly.
    Sdl().SDL_SetWindowInputFocus(w->sdl);
  } else {
    for (auto& other : S().windows) other->focused = false;
    w->focused = true;
  }
}

void PlatformWindowSetTitle(PlatformWindowId id, const char* title) {
  Win* w = Find(id);
  if (!w) return;
  w->title = title ? title : "";
  if (w->sdl) Sdl().SDL_SetWindowTitle(w->sdl, w->title.c_str());
}

std::string PlatformWindowTitle(PlatformWindowId id) {
  Win* w = Find(id);
  return w ? w->title : std::string();
}

bool PlatformWindowMove(PlatformWindowId id, int x, int y, int w, int h) {
  Win* win = Find(id);
  if (!win) return false;
  bool resized = w != win->w || h != win->h;
  if (resized && !ResizeCanvas(*win, w, h)) return false;
  win->x = x;
  win->y = y;
  if (win->sdl && !(win->flags & kPlatformWindowFullScreen)) {
    Sdl().SDL_SetWindowPosition(win->sdl, x, y);
    if (resized) Sdl().SDL_SetWindowSize(win->sdl, std::max(w, 1), std::max(h, 1));
  }
  if (resized) MakeTexture(*win);
  if (win->visible) Present(*win, nullptr);
  return true;
}

bool PlatformWindowGeometry(PlatformWindowId id, int* x, int* y, int* w, int* h) {
  Win* win = Find(id);
  if (!win) return false;
  if (x) *x = win->x;
  if (y) *y = win->y;
  if (w) *w = win->w;
  if (h) *h = win->h;
  return true;
}

bool PlatformWindowVisible(PlatformWindowId id) {
  Win* w = Find(id);
  return w && w->visible;
}

bool PlatformWindowMinimised(PlatformWindowId id) {
  Win* w = Find(id);
  return w && w->minimised;
}

bool PlatformWindowFocused(PlatformWindowId id) {
  Win* w = Find(id);
  return w && w->focused;
}

void PlatformWindowInvalidate(PlatformWindowId id) {
  if (!Find(id)) return;
  PlatformVideoEvent e;
  e.kind = PlatformEventKind::Expose;
  e.window = id;
  S().pending.push_back(e);
}

void PlatformWindowDraw(PlatformWindowId id, const PlatformPicture& pic, int sx, int sy, int sw, int sh,
                        int dx, int dy, int dw, int dh) {
  Win* w = Find(id);
  if (!w || !pic.pixels || !pic.bgr0 || sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0) return;
  int x0 = std::max(dx, 0), y0 = std::max(dy, 0);
  int x1 = std::min(dx + dw, w->w), y1 = std::min(dy + dh, w->h);
  if (x0 >= x1 || y0 >= y1) return;
  uint32_t lut[256];
  for (int i = 0; i < 256; ++i) {
    const uint8_t* e = pic.bgr0 + 4 * i;
    lut[i] = 0xFF000000u | (uint32_t(e[2]) << 16) | (uint32_t(e[1]) << 8) | e[0];
  }
  // The picture column of each canvas column (nearest pixel), -1 outside the
  // picture; at 1:1 the columns inside the picture are one straight run.
  const bool oneToOne = sw == dw;
  int run0 = std::max(x0, dx - sx), run1 = std::min(x1, dx - sx + pic.width);
  std::vector<int>& cols = S().columns;
  // A large rectangle goes straight to memory rather than through the
  // caches, which it would only fill with lines read for nothing.
  const bool stream = int64_t(run1 - run0) * (y1 - y0) >= kStreamPixels;
  if (!oneToOne) {
    cols.resize(size_t(x1 - x0));
    for (int x = x0; x < x1; ++x) {
      int px = sx + int(int64_t(x - dx) * sw / dw);
      cols[size_t(x - x0)] = px >= 0 && px < pic.width ? px : -1;
    }
  }
  for (int y = y0; y < y1; ++y) {
    int py = sy + (sh == dh ? y - dy : int(int64_t(y - dy) * sh / dh));
    if (py < 0 || py >= pic.height) continue;
    int stored = pic.bottomUp ? pic.height - 1 - py : py;
    const uint8_t* row = pic.pixels + int64_t(stored) * pic.pitch;
    uint32_t* out = &w->canvas[size_t(y) * w->w];
    if (oneToOne) {
      ConvertRow(out + run0, row + (run0 + sx - dx), run1 - run0, lut, stream);
    } else {
      for (int x = x0; x < x1; ++x)
        if (int px = cols[size_t(x - x0)]; px >= 0) out[x] = lut[row[px]];
    }
  }
  if (stream) StreamFence();
  SDL_Rect r{x0, y0, x1 - x0, y1 - y0};
  Upload(*w, &r);
  if (!S().holdDraws) Show(*w);
}

void PlatformVideoHoldDraws() { S().holdDraws = true; }

void PlatformVideoShowDraws() {
  S().holdDraws = false;
  ShowDrawn();
}

bool PlatformWindowReadPixels(PlatformWindowId id, std::vector<uint32_t>* out, int* w, int* h) {
  Win* win = Find(id);
  if (!win) return false;
  if (out) *out = win->canvas;
  if (w) *w = win->w;
  if (h) *h = win->h;
  return true;
}

bool PlatformVideoPoll(PlatformVideoEvent* e) {
  State& s = S();
  ShowDrawn();
  DeliverScript();
  if (!s.injected.empty()) {
    *e = s.injected.front();
    s.injected.pop_front();
    if (e->kind == PlatformEventKind::PointerMoved) ApplyPointer(*e);
    if (Win* w = Find(e->window)) {
      if (e->kind == PlatformEventKind::FocusGained) w->focused = true;
      if (e->kind == PlatformEventKind::FocusLost) w->focused = false;
      if (e->kind == PlatformEventKind::Minimised) w->minimised = true;
      if (e->kind == PlatformEventKind::Restored) w->minimised = false;
    }
    return true;
  }
  if (s.pending.empty() && !s.headless) {
    SDL_Event ev;
    while (s.pending.empty() && Sdl().SDL_PollEvent(&ev) == 1) Translate(ev);
  }
  if (s.pending.empty()) return false;
  *e = s.pending.front();
  s.pending.pop_front();
  return true;
}

void PlatformVideoWait(uint32_t ms) {
  State& s = S();
  Decide();
  ShowDrawn();
  DeliverScript();
  if (!s.injected.empty() || !s.pending.empty()) return;
  if (!s.script.empty() && !s.script.front().onWait) {
    const uint32_t now = PlatformTimeMs(), due = s.script.front().due;
    ms = std::min(ms, due > now ? due - now : 0);
  }
  if (ms == 0) return;
  if (s.headless) {
    PlatformSleepMs(ms);
    return;
  }
  Sdl().SDL_WaitEventTimeout(nullptr, int(std::min<uint32_t>(ms, 0x7FFFFFFF)));
}

void PlatformVideoInject(const PlatformVideoEvent& e) { S().injected.push_back(e); }

namespace {

// SDL shows a message box on X11 in a child process it forks and waits for.
// A program killed while the box is up would leave that child (and its
// box) behind: a child forked while a box is being shown ends with its
// parent.
volatile sig_atomic_t g_boxShowing = 0;
pid_t g_boxParent = 0;

void BoxChildEndsWithParent() {
  if (!g_boxShowing) return;
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != g_boxParent) _exit(1);  // the parent is gone already
}

// Marks the time a box is shown (fork handler installed once).
struct BoxShowing {
  BoxShowing() {
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(nullptr, nullptr, BoxChildEndsWithParent); });
    g_boxParent = getpid();
    g_boxShowing = 1;
  }
  ~BoxShowing() { g_boxShowing = 0; }
};

}  // namespace

void PlatformVideoMessageBox(PlatformWindowId owner, const char* caption, const char* text, bool isError) {
  State& s = S();
  if (!caption) caption = "";
  if (!text) text = "";
  if (s.hook) {
    s.hook(caption, text, isError);
    return;
  }
  Decide();
  ShowDrawn();
  // Unattended runs (scripted answers) keep their boxes on stderr even with a display.
  if (!s.headless && !std::getenv("FLIVO_TEST_ANSWERS")) {
    Win* w = Find(owner);
    Uint32 flags = isError ? SDL_MESSAGEBOX_ERROR : SDL_MESSAGEBOX_INFORMATION;
    BoxShowing showing;
    if (Sdl().SDL_ShowSimpleMessageBox(flags, caption, WithoutCarriageReturns(text).c_str(), w ? w->sdl : nullptr) ==
        0)
      return;
  }
  PlatformVideoMessagePrint(caption, text);
}

void PlatformVideoMessagePrint(const char* caption, const char* text) {
  std::fprintf(stderr, "%s\n%s\n", caption ? caption : "", WithoutCarriageReturns(text ? text : "").c_str());
  std::fflush(stderr);
}

void PlatformVideoHelpPrint(const char* caption, const char* text) {
  std::fprintf(stdout, "%s\n%s\n", caption ? caption : "", WithoutCarriageReturns(text ? text : "").c_str());
  std::fflush(stdout);
}

void PlatformVideoSetMessageHook(PlatformMessageHook hook) { S().hook = hook; }

bool PlatformVideoInputWanted() {
  State& s = S();
  ShowDrawn();
  DeliverScript();
  if (!s.injected.empty() || !s.pending.empty()) return false;
  if (s.script.empty() || !s.script.front().onWait) return false;
  ReleaseEntry();
  return true;
}

// ---- pointer ----

namespace {

// The scripted pointer stands in for the real one headless and once a
// scripted event has moved it.
bool PointerSimulated() { return S().headless || S().pointerScripted; }

}  // namespace

bool PlatformPointerPresent() { return true; }

bool PlatformPointerPosition(PlatformWindowId id, int* x, int* y) {
  Decide();
  State& s = S();
  Win* w = Find(id);
  if (!w) return false;
  int px = -1, py = -1;
  if (PointerSimulated()) {
    px = s.pointerX;
    py = s.pointerY;
  } else {
    if (!w->sdl || Sdl().SDL_GetMouseFocus() != w->sdl) return false;
    Sdl().SDL_GetMouseState(&px, &py);
    if (w->renderer && (w->flags & kPlatformWindowFullScreen)) {
      float lx = 0, ly = 0;
      Sdl().SDL_RenderWindowToLogical(w->renderer, px, py, &lx, &ly);
      px = int(std::floor(lx));
      py = int(std::floor(ly));
    }
  }
  if (px < 0 || py < 0 || px >= w->w || py >= w->h) return false;
  *x = px;
  *y = py;
  return true;
}

void PlatformPointerWarp(PlatformWindowId id, int x, int y) {
  Decide();
  State& s = S();
  Win* w = Find(id);
  if (!w) return;
  if (PointerSimulated()) {
    s.pointerWindow = id;
    s.pointerX = x;
    s.pointerY = y;
    return;
  }
  if (!w->sdl) return;
  int wx = x, wy = y;
  if (w->renderer && (w->flags & kPlatformWindowFullScreen))
    Sdl().SDL_RenderLogicalToWindow(w->renderer, float(x), float(y), &wx, &wy);
  Sdl().SDL_WarpMouseInWindow(w->sdl, wx, wy);
}

void PlatformPointerHideOverWindows(bool hide) {
  Decide();
  if (!S().headless) Sdl().SDL_ShowCursor(hide ? SDL_DISABLE : SDL_ENABLE);
}

// ---- question boxes ----

namespace {

// The next word of FLIVO_TEST_ANSWERS, lower case; empty when none is left.
std::string NextAnswer() {
  State& s = S();
  if (!s.answersLoaded) {
    s.answersLoaded = true;
    const char* list = std::getenv("FLIVO_TEST_ANSWERS");
    std::string word;
    for (const char* p = list ? list : ""; ; ++p) {
      if (*p == ',' || *p == 0) {
        if (!word.empty()) s.answers.push_back(word);
        word.clear();
        if (*p == 0) break;
      } else if (*p != ' ') {
        word += char(std::tolower(uint8_t(*p)));
      }
    }
  }
  if (s.answers.empty()) return std::string();
  std::string word = s.answers.front();
  s.answers.pop_front();
  return word;
}

}  // namespace

int PlatformVideoQuestionBox(PlatformWindowId owner, const char* caption, const char* text, PlatformBoxIcon icon,
                             const char* const* buttons, int count) {
  State& s = S();
  count = std::clamp(count, 1, 3);
  if (!caption) caption = "";
  if (!text) text = "";
  const std::string plain = WithoutCarriageReturns(text);
  Decide();
  ShowDrawn();
  if (!s.hook && !s.headless && !std::getenv("FLIVO_TEST_ANSWERS")) {
    SDL_MessageBoxButtonData data[3] = {};
    for (int i = 0; i < count; ++i) {
      data[i].buttonid = i;
      data[i].text = buttons[i];
      if (i == 0) data[i].flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
      if (i == count - 1) data[i].flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    }
    Win* w = Find(owner);
    SDL_MessageBoxData box{};
    box.flags = (icon == PlatformBoxIcon::Exclamation ? SDL_MESSAGEBOX_WARNING : SDL_MESSAGEBOX_INFORMATION) |
                SDL_MESSAGEBOX_BUTTONS_LEFT_TO_RIGHT;
    box.window = w ? w->sdl : nullptr;
    box.title = caption;
    box.message = plain.c_str();
    box.numbuttons = count;
    box.buttons = data;
    int pressed = -1;
    BoxShowing showing;
    if (Sdl().SDL_ShowMessageBox(&box, &pressed) == 0) return pressed >= 0 && pressed < count ? pressed : count - 1;
  }
  if (s.hook) {
    s.hook(caption, text, false);
  } else {
    std::fprintf(stderr, "%s\n%s\n", caption, plain.c_str());
    std::fflush(stderr);
  }
  const std::string answer = NextAnswer();
  for (int i = 0; i < count; ++i) {
    std::string name = buttons[i];
    for (char& c : name) c = char(std::tolower(uint8_t(c)));
    if (name == answer) return i;
  }
  return 0;
}
