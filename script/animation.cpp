// Animation commands: movies opened into numbered slots and driven frame by
// frame into the screen or a bitmap, played from start to end in one
// command, and turned into bitmaps.
//
// The library writes a frame wherever it is told and does not clip. A
// target that cannot hold the whole frame at its place (a frame reaching
// past the screen's edge, a bitmap smaller than the frame) gets the frame
// decoded into a private frame-sized picture, whose visible part is copied
// over after each frame. Before every decode the target is checked against
// what the library was aimed at, so that a screen buffer that was replaced
// or closed, or a bitmap that was freed, is never written.
#include "animation.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "clock/clock.h"
#include "commands.h"
#include "flivo.h"
#include "interp.h"
#include "params.h"
#include "videowin.h"

void script::MovieCloser::operator()(FlivoMovie* movie) const { FlivoClose(movie); }

namespace script {

namespace {

constexpr uint32_t kPollMs = 1;        // sleep between polls of FlivoWait
constexpr uint32_t kRingFrameFlag = 1;  // HeaderFlags bit 0

// Flag bits of ANIMATIONPLAY.
enum : uint32_t {
  kPlayNoTiming = 0x04,
  kPlayViaBitmap = 0x08,
  kPlayKeepBackground = 0x10,
  kPlayFadeIn = 0x20,
  kPlayFadeOut = 0x40,
  kPlayEscEnds = 0x80,
  kPlayTransparent = 0x100,
  kPlayNoPaletteChanges = 0x200,
  kPlayNoScreen = 0x400,
};

// ---- the screen's and the bitmaps' services

int32_t OriginX(ScriptState&) { return 0; }
int32_t OriginY(ScriptState&) { return 0; }

uint8_t* ScreenPalette(ScriptState&) {
  static uint8_t palette[768];
  return palette;
}

bool PaletteDiffers(ScriptState& s, const uint8_t* palette) {
  return std::memcmp(ScreenPalette(s), palette, 768) != 0;
}

// Loads the palette into the screen's palette and the buffer.
void TakePalette(ScriptState& s, const uint8_t* palette) {
  std::memcpy(ScreenPalette(s), palette, 768);
  FlivoBufferNewPalette(VideoState().buffer, ScreenPalette(s), 0);
}

void BlackScreen(ScriptState& s) {
  const uint8_t black[768] = {};
  TakePalette(s, black);
}

void FadeInTo(ScriptState& s, const uint8_t* palette) { TakePalette(s, palette); }
void FadeOutScreen(ScriptState&) {}
void HideCursorOver(ScriptState&, int64_t, int64_t, uint32_t, uint32_t) {}
uint8_t TransparentColour(ScriptState&) { return 0; }

// The next key from the key queue, -1 when none waits.
int TakeKey(ScriptState&) { return VideoKeyTake(); }

struct BitmapView {
  uint8_t* pixels = nullptr;
  uint32_t width = 0, height = 0;
};

// The bitmap of the slot; false when the slot holds none.
bool GetBitmap(ScriptState& s, int slot, BitmapView* view) {
  (void)s;
  (void)slot;
  (void)view;
  return false;
}

// ---- pictures on the screen, clipped

// Draws a w x h picture at buffer position (x, y): nothing when the position
// lies beyond the buffer (negative counts as beyond); cut at the right and
// bottom edges; the drawn part is shown.
void PictureToScreen(const uint8_t* pixels, uint32_t w, uint32_t h, int64_t x, int64_t y) {
  FlivoBuffer* b = VideoState().buffer;
  if (!b || x < 0 || y < 0 || x >= b->BufferWidth || y >= b->BufferHeight) return;
  const uint32_t cw = std::min<uint32_t>(w, b->BufferWidth - uint32_t(x));
  const uint32_t ch = std::min<uint32_t>(h, b->BufferHeight - uint32_t(y));
  for (uint32_t r = 0; r < ch; ++r) {
    const uint32_t row = b->BottomUp ? b->BufferHeight - 1 - (uint32_t(y) + r) : uint32_t(y) + r;
    std::memcpy(b->Pixels + size_t(row) * b->Pitch + x, pixels + size_t(r) * w, cw);
  }
  FlivoBufferBlit(b, 0, 0, 0, uint32_t(x), uint32_t(y), cw, ch);
}

// Copies the screen's part of the w x h rectangle at (x, y) into the
// picture, clipped as PictureToScreen.
void ScreenToPicture(uint8_t* pixels, uint32_t w, uint32_t h, int64_t x, int64_t y) {
  FlivoBuffer* b = VideoState().buffer;
  if (!b || x < 0 || y < 0 || x >= b->BufferWidth || y >= b->BufferHeight) return;
  const uint32_t cw = std::min<uint32_t>(w, b->BufferWidth - uint32_t(x));
  const uint32_t ch = std::min<uint32_t>(h, b->BufferHeight - uint32_t(y));
  for (uint32_t r = 0; r < ch; ++r) {
    const uint32_t row = b->BottomUp ? b->BufferHeight - 1 - (uint32_t(y) + r) : uint32_t(y) + r;
    std::memcpy(pixels + size_t(r) * w, b->Pixels + size_t(row) * b->Pitch + x, cw);
  }
}

// ---- targets

struct TargetMemory {
  uint8_t* pixels = nullptr;
  int32_t pitch = 0;
  uint32_t width = 0, height = 0;
  uint32_t bottomUp = 0;
};

// The memory the target stands for now (null pixels: gone).
TargetMemory CurrentMemory(ScriptState& s, const FrameTarget& t) {
  TargetMemory m;
  if (t.kind == kTargetScreen) {
    if (const FlivoBuffer* b = VideoState().buffer) {
      m.pixels = b->Pixels;
      m.pitch = int32_t(b->Pitch);
      m.width = b->BufferWidth;
      m.height = b->BufferHeight;
      m.bottomUp = b->BottomUp & 0xFFFF;
    }
  } else if (t.kind == kTargetBitmap) {
    BitmapView v;
    if (GetBitmap(s, t.bitmap, &v) && v.pixels) {
      m.pixels = v.pixels;
      m.pitch = int32_t(v.width);
      m.width = v.width;
      m.height = v.height;
    }
  }
  return m;
}

void Unaim(FlivoMovie* movie, FrameTarget& t) {
  FlivoToBuffer(movie, 0, 0, 0, 0, nullptr, 0);
  t.kind = kTargetNone;
  t.aimedAt = nullptr;
  t.frame.clear();
}

// Points the movie at the target: straight into it when the whole frame
// fits at its place, else into the target's private frame picture.
void Aim(ScriptState& s, FlivoMovie* movie, FrameTarget& t) {
  const TargetMemory m = CurrentMemory(s, t);
  if (!m.pixels) {
    Unaim(movie, t);
    return;
  }
  const uint32_t w = movie->FrameWidth, h = movie->FrameHeight;
  const bool fits = t.x >= 0 && t.y >= 0 && int64_t(t.x) + w <= m.width && int64_t(t.y) + h <= m.height;
  if (fits) {
    t.frame.clear();
    FlivoToBuffer(movie, uint32_t(t.x), uint32_t(t.y), m.pitch, m.height, m.pixels, m.bottomUp);
  } else {
    t.frame.assign(size_t(w) * h, 0);
    FlivoToBuffer(movie, 0, 0, int32_t(w), h, t.frame.data(), 0);
  }
  t.aimedAt = m.pixels;
  t.aimedPitch = m.pitch;
  t.aimedHeight = m.height;
}

// Aims the movie again when its target's memory went away or changed.
void KeepAimed(ScriptState& s, FlivoMovie* movie, FrameTarget& t) {
  if (t.kind == kTargetNone) return;
  const TargetMemory m = CurrentMemory(s, t);
  if (m.pixels != t.aimedAt || m.pitch != t.aimedPitch || m.height != t.aimedHeight) Aim(s, movie, t);
}

void AimAtScreen(ScriptState& s, FlivoMovie* movie, FrameTarget& t, int32_t x, int32_t y) {
  t.kind = kTargetScreen;
  t.x = x;
  t.y = y;
  t.bitmap = -1;
  Aim(s, movie, t);
}

// After a decode: a frame decoded off its target is copied into the visible
// part; a frame decoded into the screen has its changed rectangles shown.
void ShowFrame(ScriptState& s, FlivoMovie* movie, FrameTarget& t) {
  if (t.kind == kTargetScreen && t.frame.empty()) {
    VideoWindowBlitFrame(movie);
  } else if (t.kind == kTargetScreen) {
    PictureToScreen(t.frame.data(), movie->FrameWidth, movie->FrameHeight, t.x, t.y);
  } else if (t.kind == kTargetBitmap && !t.frame.empty()) {
    const TargetMemory m = CurrentMemory(s, t);
    const uint32_t cw = std::min(m.width, movie->FrameWidth), ch = std::min(m.height, movie->FrameHeight);
    for (uint32_t r = 0; r < ch; ++r)
      std::memcpy(m.pixels + size_t(r) * m.width, t.frame.data() + size_t(r) * movie->FrameWidth, cw);
  }
}

// ---- slots

FlivoMovie* OpenMovie(ScriptState& s, const std::string& name, uint32_t flags, int32_t extra) {
  if (s.noFileEffects) return nullptr;
  return FlivoOpen(AnimationFileName(name).c_str(), flags, extra);
}

// The file's name without folder and extension, at most 8 characters.
std::string SlotName(const std::string& file) {
  std::string name = file.substr(file.find_last_of('/') + 1);
  name = name.substr(0, name.find('.'));
  if (name.size() > 8) name.resize(8);
  return name;
}

// The first free slot holding the newly opened movie, or -1.
int OpenAnimation(ScriptState& s, const std::string& file, int32_t flags) {
  for (size_t i = 0; i < kAnimationSlots; ++i) {
    if (s.animations[i].movie) continue;
    FlivoMovie* movie = OpenMovie(s, file, AnimationOpenFlags(s, flags), -1);
    if (!movie) return -1;
    AnimationSlot& slot = s.animations[i];
    slot.movie.reset(movie);
    slot.name = SlotName(AnimationFileName(file));
    slot.endMark = false;
    slot.target = FrameTarget{};
    s.animationOpen[i] = true;
    return int(i);
  }
  return -1;
}

void CloseAnimation(ScriptState& s, int i) {
  s.animations[i].movie.reset();
  s.animations[i].target = FrameTarget{};
  s.animationOpen[i] = false;
}

// The slot the next parameter names (the command stops when it names none).
AnimationSlot& ReadAnimation(ScriptState& s) {
  const std::string text = ReadText(s);
  return s.animations[AnimationNumber(s, text)];
}

bool IsLastFrame(const FlivoMovie* m) { return m->CurrentFrame == m->FrameCount - 1; }

void AdvanceAnimation(ScriptState& s, AnimationSlot& a, bool withPalette) {
  FlivoMovie* m = a.movie.get();
  HideCursorOver(s, m->BufferLeft, m->BufferTop, m->FrameWidth, m->FrameHeight);
  KeepAimed(s, m, a.target);
  if (a.endMark) {
    a.endMark = false;
    FlivoNextFrame(m);
  }
  if (a.target.kind == kTargetBitmap) {
    FlivoDoFrame(m);
    ShowFrame(s, m, a.target);
  } else {
    if (withPalette && m->NewPalette && PaletteDiffers(s, m->Palette)) TakePalette(s, m->Palette);
    FlivoDoFrame(m);
    ShowFrame(s, m, a.target);
  }
  if (IsLastFrame(m) && !(m->HeaderFlags & kRingFrameFlag))
    a.endMark = true;
  else
    FlivoNextFrame(m);
}

// Polls FlivoWait until the next frame is due, pumping the window when asked.
void WaitForFrame(ScriptState& s, FlivoMovie* m, bool pump) {
  while (FlivoWait(m)) {
    SpendBudget(s);
    if (pump) VideoWindowPump();
    PlatformSleepMs(kPollMs);
  }
}

// ---- ANIMATIONPLAY

struct Play {
  FlivoMovie* movie = nullptr;
  AnimationSlot* slot = nullptr;  // an open animation played, else a file opened here
  uint32_t flags = 0;
  int32_t loops = 0;
  int64_t x = 0, y = 0;
  uint32_t w = 0, h = 0;
  FrameTarget screen;                  // the frame straight on the screen
  FrameTarget* target = nullptr;       // where the library decodes to, unless the frame picture
  std::vector<uint8_t> frame;          // 0x08, 0x100: the frame picture
  std::vector<uint8_t> background;     // 0x10, 0x100: the screen under the frame
  std::vector<uint8_t> backgroundPalette;
  std::vector<uint8_t> compose;        // 0x100: background and frame together
};

// One frame's output after the decode.
void ShowPlayFrame(ScriptState& s, Play& p) {
  if (p.frame.empty()) {
    if (p.target) ShowFrame(s, p.movie, *p.target);
    return;
  }
  if (p.flags & kPlayTransparent) {
    const uint8_t clear = TransparentColour(s);
    p.compose = p.background;
    for (size_t i = 0; i < p.compose.size(); ++i)
      if (p.frame[i] != clear) p.compose[i] = p.frame[i];
    PictureToScreen(p.compose.data(), p.w, p.h, p.x, p.y);
  } else {
    PictureToScreen(p.frame.data(), p.w, p.h, p.x, p.y);
  }
}

void PlayLoop(ScriptState& s, Play& p) {
  int64_t paletteFrame = -1;
  for (;;) {
    PumpAndService(s);
    while (s.autoPause && VideoState().window && !FlivoBufferFocused(VideoState().buffer)) WaitTurn(s);
    if (p.target) KeepAimed(s, p.movie, *p.target);
    FlivoDoFrame(p.movie);
    FlivoMovie* m = p.movie;
    if (m->NewPalette && int64_t(m->CurrentFrame) != paletteFrame && !(p.flags & kPlayNoPaletteChanges)) {
      paletteFrame = m->CurrentFrame;
      if (p.flags & kPlayFadeIn) {
        ShowPlayFrame(s, p);
        FadeInTo(s, m->Palette);
        p.flags &= ~kPlayFadeIn;
      } else if (PaletteDiffers(s, m->Palette)) {
        TakePalette(s, m->Palette);
      }
    }
    ShowPlayFrame(s, p);
    if (p.flags & kPlayEscEnds) {
      if (TakeKey(s) == 27) return;
    }
    if (IsLastFrame(m) && --p.loops == 0) return;
    FlivoNextFrame(m);
    if (!(p.flags & kPlayNoTiming)) WaitForFrame(s, m, false);
  }
}

// Plays a file or an open animation (name numeric) from where it stands;
// false when the file cannot be opened.
bool PlayAnimation(ScriptState& s, const std::string& name, int32_t x, int32_t y, int32_t loops, uint32_t flags) {
  if (!(flags & kPlayNoScreen)) RequireWindow(s);
  Play p;
  p.flags = flags;
  p.loops = loops;
  if (IsNumeric(name)) {
    const uint32_t n = TextToUnsigned(name);
    const uint32_t base = uint32_t(kFirstAnimationNumber);
    if (n >= base && n - base < kAnimationSlots && s.animations[n - base].movie) p.slot = &s.animations[n - base];
  }
  if (p.slot && p.slot->endMark) {
    p.slot->endMark = false;
    FlivoNextFrame(p.slot->movie.get());
  }
  const FlivoBuffer* b = VideoState().buffer;
  if (!b || b->BlitMode != FlivoBlitNone) p.flags &= ~kPlayViaBitmap;
  if (loops == 0) return true;
  std::unique_ptr<FlivoMovie, MovieCloser> opened;
  if (p.slot) {
    p.movie = p.slot->movie.get();
  } else {
    opened.reset(OpenMovie(s, name, AnimationOpenFlags(s, int32_t(flags)), -1));
    if (!opened) return false;
    p.movie = opened.get();
  }
  FlivoMovie* m = p.movie;
  p.w = m->FrameWidth;
  p.h = m->FrameHeight;
  const VideoWindowState& video = VideoState();
  p.x = x == -1 ? (int64_t(video.clientWidth) - p.w) / 2 - OriginX(s) : int64_t(x & ~3);
  p.y = y == -1 ? (int64_t(video.clientHeight) - p.h) / 2 - OriginY(s) : int64_t(y);
  HideCursorOver(s, p.x, p.y, p.w, p.h);
  const size_t area = size_t(p.w) * p.h;
  if (p.flags & (kPlayKeepBackground | kPlayTransparent)) {
    p.background.assign(area, 0);
    ScreenToPicture(p.background.data(), p.w, p.h, p.x, p.y);
    p.backgroundPalette.assign(ScreenPalette(s), ScreenPalette(s) + 768);
  }
  if (p.flags & (kPlayViaBitmap | kPlayTransparent)) {
    p.frame.assign(area, 0);
    FlivoToBuffer(m, 0, 0, int32_t(p.w), p.h, p.frame.data(), 0);
  } else if (!(p.flags & kPlayNoScreen)) {
    AimAtScreen(s, m, p.screen, int32_t(p.x), int32_t(p.y));
    p.target = &p.screen;
  } else if (p.slot) {
    p.target = &p.slot->target;
  }
  if (p.flags & kPlayFadeIn) BlackScreen(s);
  PlayLoop(s, p);
  if (p.flags & kPlayFadeOut) FadeOutScreen(s);
  if (!p.background.empty()) {
    if (PaletteDiffers(s, p.backgroundPalette.data())) TakePalette(s, p.backgroundPalette.data());
    PictureToScreen(p.background.data(), p.w, p.h, p.x, p.y);
  }
  if (p.slot) {
    // The slot goes on where it stood: into the screen at the play's place,
    // or, after a play through the frame picture, into its own target.
    if (p.frame.empty() && !(p.flags & kPlayNoScreen)) p.slot->target = p.screen;
    if (!p.frame.empty()) Aim(s, m, p.slot->target);
    if (p.slot->target.kind == kTargetNone) FlivoToBuffer(m, 0, 0, 0, 0, nullptr, 0);
  }
  return true;
}

}  // namespace

// ---- services to the other families

std::string AnimationFileName(std::string name) {
  name = ScriptPath(name);
  const size_t slash = name.find_last_of('/');
  const size_t dot = name.find('.', slash == std::string::npos ? 0 : slash + 1);
  if (dot == std::string::npos) name += ".fvo";
  return name;
}

uint32_t AnimationOpenFlags(const ScriptState& s, int32_t flags) {
  uint32_t open = s.animationTrackMask;
  if (flags & 1) open |= FlivoOpenNoSkip;
  if (flags & 2) open |= FlivoOpenPreload;
  return open;
}

void AnimationsScreenChanged(ScriptState& s) {
  for (AnimationSlot& a : s.animations)
    if (a.movie && a.target.kind == kTargetScreen) KeepAimed(s, a.movie.get(), a.target);
}

void AnimationsBitmapFreed(ScriptState& s, int bitmap) {
  for (AnimationSlot& a : s.animations)
    if (a.movie && a.target.kind == kTargetBitmap && a.target.bitmap == bitmap) Unaim(a.movie.get(), a.target);
}

void CloseAllAnimations(ScriptState& s) {
  for (size_t i = 0; i < kAnimationSlots; ++i) CloseAnimation(s, int(i));
}

// ---- commands

void CmdAnimationOpen(ScriptState& s) {
  const std::string var = ReadVar(s);
  const int32_t flags = ReadNumber(s);
  const std::string file = ReadText(s);
  const int slot = OpenAnimation(s, file, flags);
  SetVarNumber(s, var, slot < 0 ? 0 : kFirstAnimationNumber + slot);
}

void CmdAnimationClose(ScriptState& s) {
  const std::string text = ReadText(s);
  CloseAnimation(s, AnimationNumber(s, text));
}

void CmdAnimationTracks(ScriptState& s) {
  const int32_t n = ReadNumber(s);
  s.animationTrackMask = (uint32_t(n) & 0x7F) << 13;
}

void CmdAnimationToScreen(ScriptState& s) {
  AnimationSlot& a = ReadAnimation(s);
  int32_t x = ReadNumber(s);
  int32_t y = ReadNumber(s);
  RequireWindow(s);
  FlivoMovie* m = a.movie.get();
  const VideoWindowState& video = VideoState();
  x = x == -1 ? (int32_t(video.clientWidth) - int32_t(m->FrameWidth)) / 2 - OriginX(s) : x & ~3;
  y = y == -1 ? (int32_t(video.clientHeight) - int32_t(m->FrameHeight)) / 2 - OriginY(s) : y;
  AimAtScreen(s, m, a.target, x + OriginX(s), y + OriginY(s));
}

void CmdAnimationToBitmap(ScriptState& s) {
  AnimationSlot& a = ReadAnimation(s);
  const std::string text = ReadText(s);
  const int bitmap = BitmapNumber(s, text, false);
  a.target = FrameTarget{};
  a.target.kind = kTargetBitmap;
  a.target.bitmap = bitmap;
  Aim(s, a.movie.get(), a.target);
}

void CmdAnimationAdvance(ScriptState& s) { AdvanceAnimation(s, ReadAnimation(s), true); }

void CmdAnimationAdvanceNoPalette(ScriptState& s) { AdvanceAnimation(s, ReadAnimation(s), false); }

void CmdAnimationBackToStart(ScriptState& s) { FlivoGoto(ReadAnimation(s).movie.get(), 1); }

void CmdAnimationGoto(ScriptState& s) {
  FlivoMovie* m = ReadAnimation(s).movie.get();
  const int32_t frame = ReadNumber(s);
  FlivoSoundOnOff(m, 0);
  FlivoGoto(m, uint32_t(frame));
  FlivoSoundOnOff(m, 1);
}

void CmdAnimationDelay(ScriptState& s) { WaitForFrame(s, ReadAnimation(s).movie.get(), true); }

void CmdAnimationStillDelay(ScriptState& s) {
  const std::string var = ReadVar(s);
  SetVarNumber(s, var, int32_t(FlivoWait(ReadAnimation(s).movie.get())));
}

namespace {
void SetMovieField(ScriptState& s, uint32_t FlivoMovie::*field) {
  const std::string var = ReadVar(s);
  const FlivoMovie* m = ReadAnimation(s).movie.get();
  SetVarNumber(s, var, int32_t(m->*field));
}
}  // namespace

void CmdAnimationFrames(ScriptState& s) { SetMovieField(s, &FlivoMovie::FrameCount); }
void CmdAnimationWidth(ScriptState& s) { SetMovieField(s, &FlivoMovie::FrameWidth); }
void CmdAnimationHeight(ScriptState& s) { SetMovieField(s, &FlivoMovie::FrameHeight); }

void CmdAnimationPlay(ScriptState& s) {
  const std::string var = ReadVar(s);
  int32_t x = ReadNumber(s);
  int32_t y = ReadNumber(s);
  const int32_t loops = ReadNumber(s);
  const int32_t flags = ReadNumber(s);
  const std::string name = ReadNonEmpty(s);
  if (x != -1) x += OriginX(s);
  if (y != -1) y += OriginY(s);
  SetVarNumber(s, var, PlayAnimation(s, name, x, y, loops, uint32_t(flags)) ? 1 : 0);
}

}  // namespace script
