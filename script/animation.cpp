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

#include <cstdio>
#include <cstring>
#include <utility>

#include "bitmaps.h"
#include "clock/clock.h"
#include "commands.h"
#include "flivo.h"
#include "input.h"
#include "interp.h"
#include "params.h"
#include "screen.h"
#include "screen_hooks.h"
#include "sound.h"
#include "text.h"
#include "videowin.h"
#include "readerror.h"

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

// ---- the screen

bool PaletteDiffers(const ScriptState& s, const uint8_t* palette) {
  return std::memcmp(s.screen.palette.data(), palette, s.screen.palette.size()) != 0;
}

Palette PaletteOf(const uint8_t* colours) {
  Palette p;
  std::memcpy(p.data(), colours, p.size());
  return p;
}

// Loads the palette into the screen's palette and the buffer.
void TakePalette(ScriptState& s, const uint8_t* palette) {
  LoadPalette(s, PaletteOf(palette));
  NewPalette(s);
}

// The next key from the key queue, -1 when none waits.
int TakeKey(ScriptState& s) { return KeyAvailable(s) ? ReadKey(s) : -1; }

// Draws a picture at buffer position (x, y), clipped as bitmaps are.
void DrawAt(ScriptState& s, const ScriptBitmap& picture, int64_t x, int64_t y, const CopyMode& mode = {}) {
  BitmapToScreen(s, picture, x - s.screen.originX, y - s.screen.originY, mode);
}

// ---- targets

// The memory the target stands for now (no pixels: none).
Surface CurrentMemory(ScriptState& s, const FrameTarget& t) {
  if (t.kind == kTargetScreen) return ScreenSurface();
  if (t.kind == kTargetBitmap && t.bitmap >= 0 && s.bitmapInUse[t.bitmap] && s.bitmaps[t.bitmap])
    return BitmapSurface(*s.bitmaps[t.bitmap]);
  return Surface{};
}

// Takes the movie off its target's memory; the target itself is kept.
void Detach(FlivoMovie* movie, FrameTarget& t) {
  FlivoToBuffer(movie, 0, 0, 0, 0, nullptr, 0);
  t.aimedAt = nullptr;
  t.decodesInto = nullptr;
  t.frame = ScriptBitmap{};
}

// Points the movie at the target: straight into it when the whole frame
// fits at its place, else into the target's private frame picture.
void Aim(ScriptState& s, FlivoMovie* movie, FrameTarget& t) {
  const Surface m = CurrentMemory(s, t);
  if (m.width == 0) {
    Detach(movie, t);
    return;
  }
  const uint32_t w = movie->FrameWidth, h = movie->FrameHeight;
  const bool fits = t.x >= 0 && t.y >= 0 && int64_t(t.x) + w <= m.width && int64_t(t.y) + h <= m.height;
  const FlivoBuffer* b = t.kind == kTargetScreen ? ScreenBuffer() : nullptr;
  if (fits && b) {
    t.frame = ScriptBitmap{};
    FlivoToBuffer(movie, uint32_t(t.x), uint32_t(t.y), int32_t(b->Pitch), b->BufferHeight, b->Pixels,
                  b->BottomUp & 0xFFFF);
    t.decodesInto = b->Pixels;
  } else if (fits) {
    t.frame = ScriptBitmap{};
    FlivoToBuffer(movie, 0, 0, int32_t(m.width), uint32_t(m.height), m.top, 0);
    t.decodesInto = m.top;
  } else {
    t.frame.width = w;
    t.frame.height = h;
    t.frame.pixels.assign(size_t(w) * h, 0);
    FlivoToBuffer(movie, 0, 0, int32_t(w), h, t.frame.pixels.data(), 0);
    t.decodesInto = t.frame.pixels.data();
  }
  t.aimedAt = m.top;
  t.aimedPitch = int32_t(m.pitch);
  t.aimedHeight = uint32_t(m.height);
}

// Aims the movie again when its target's memory went away or changed, or
// when the frame picture it decodes into is not the target's own (a copy of
// the target was kept and the original freed).
void KeepAimed(ScriptState& s, FlivoMovie* movie, FrameTarget& t) {
  if (t.kind == kTargetNone) return;
  const Surface m = CurrentMemory(s, t);
  if (m.width == 0 && !t.aimedAt) return;
  const bool framePictureMoved = !t.frame.pixels.empty() && t.frame.pixels.data() != t.decodesInto;
  if (m.top != t.aimedAt || m.pitch != t.aimedPitch || uint32_t(m.height) != t.aimedHeight || framePictureMoved)
    Aim(s, movie, t);
}

void AimAtScreen(ScriptState& s, FlivoMovie* movie, FrameTarget& t, int64_t x, int64_t y) {
  t.kind = kTargetScreen;
  t.x = x;
  t.y = y;
  t.bitmap = -1;
  Aim(s, movie, t);
}

// After a decode: a frame decoded off its target is copied into the visible
// part; a frame decoded into the screen has its changed rectangles shown.
void ShowFrame(ScriptState& s, FlivoMovie* movie, FrameTarget& t) {
  if (!t.aimedAt) return;
  if (t.kind == kTargetScreen && t.frame.pixels.empty())
    VideoWindowBlitFrame(movie);
  else if (t.kind == kTargetScreen)
    DrawAt(s, t.frame, t.x, t.y);
  else if (t.kind == kTargetBitmap && !t.frame.pixels.empty())
    BitmapToBitmap(*s.bitmaps[t.bitmap], t.frame, 0, 0, CopyMode{});
}

// ---- slots

FlivoMovie* OpenMovie(ScriptState& s, const std::string& name, uint32_t flags, int32_t extra) {
  if (s.noFileEffects) return nullptr;
  return FlivoOpen(AnimationFileName(name).c_str(), flags, extra);
}

// The file's name without folder and extension (from its last '.'), at
// most 8 characters.
std::string SlotName(const std::string& file) {
  std::string name = file.substr(file.find_last_of('/') + 1);
  name = name.substr(0, name.rfind('.'));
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
bool HasRingFrame(const FlivoMovie* m) { return m->HeaderFlags & kRingFrameFlag; }

void AdvanceAnimation(ScriptState& s, AnimationSlot& a, bool withPalette) {
  FlivoMovie* m = a.movie.get();
  // A frame decoded off the screen stands at the target's place, not at the
  // library's.
  const bool offScreen = a.target.kind == kTargetScreen && !a.target.frame.pixels.empty();
  HideCursorIn(s, offScreen ? a.target.x : m->BufferLeft, offScreen ? a.target.y : m->BufferTop, m->FrameWidth,
               m->FrameHeight);
  KeepAimed(s, m, a.target);
  if (a.endMark) {
    a.endMark = false;
    FlivoNextFrame(m);
  }
  if (a.target.kind == kTargetBitmap) {
    FlivoDoFrame(m);
    ShowFrame(s, m, a.target);
    if (withPalette && a.target.aimedAt) {
      ScriptBitmap& bitmap = *s.bitmaps[a.target.bitmap];
      bitmap.hasPalette = m->NewPalette != 0;
      if (m->NewPalette) bitmap.palette = PaletteOf(m->Palette);
    }
  } else {
    if (withPalette && m->NewPalette && PaletteDiffers(s, m->Palette)) TakePalette(s, m->Palette);
    FlivoDoFrame(m);
    ShowFrame(s, m, a.target);
  }
  if (IsLastFrame(m) && !HasRingFrame(m))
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
  int64_t loops = 0;  // -1 and below: until Esc or for ever
  int64_t x = 0, y = 0;           // buffer position
  FrameTarget screen;             // the frame straight on the screen
  FrameTarget* target = nullptr;  // where the library decodes to, unless into the frame picture
  std::unique_ptr<ScriptBitmap> frame;       // 0x08, 0x100: the frame picture
  std::unique_ptr<ScriptBitmap> background;  // 0x10, 0x100: the screen under the frame
  std::unique_ptr<ScriptBitmap> compose;     // 0x100: background and frame together
};

// One frame's output after the decode.
void ShowPlayFrame(ScriptState& s, Play& p) {
  if (!p.frame) {
    if (p.target) ShowFrame(s, p.movie, *p.target);
  } else if (p.compose) {
    p.compose->pixels = p.background->pixels;
    BitmapToBitmap(*p.compose, *p.frame, 0, 0, CopyMode{CopyMode::kTrans, s.text.transColour, nullptr});
    DrawAt(s, *p.compose, p.x, p.y);
  } else {
    DrawAt(s, *p.frame, p.x, p.y);
  }
}

void LetSoundPlayOut(ScriptState& s, FlivoMovie* m);

// Plays the frames; false when Esc ended the play. A ring frame movie's
// sound runs on into its next pass one second ahead of the pictures: the
// sound of the last pass ends with its last frame. A movie without a ring
// frame starts its sound again with frame 0, once the pass has been heard.
bool PlayLoop(ScriptState& s, Play& p) {
  FlivoMovie* m = p.movie;
  int64_t paletteFrame = -1;
  if (HasRingFrame(m) && p.loops == 1) flivo::SoundEndsWithPass(m);
  for (;;) {
    PumpAndService(s);
    while (s.autoPause && VideoState().window && !VideoWindowFocused()) WaitTurn(s);
    if (p.target) KeepAimed(s, m, *p.target);
    FlivoDoFrame(m);
    // A frame the library cannot read ends the play (a loop would never
    // come back to the last frame).
    if (flivo::ReadErrorFrame(m)) return true;
    if (m->NewPalette && int64_t(m->CurrentFrame) != paletteFrame && !(p.flags & kPlayNoPaletteChanges)) {
      paletteFrame = m->CurrentFrame;
      if (p.flags & kPlayFadeIn) {
        ShowPlayFrame(s, p);
        FadeIn(s, PaletteOf(m->Palette));
        p.flags &= ~kPlayFadeIn;
      } else if (PaletteDiffers(s, m->Palette)) {
        TakePalette(s, m->Palette);
      }
    }
    ShowPlayFrame(s, p);
    if ((p.flags & kPlayEscEnds) && TakeKey(s) == 27) return false;
    if (!IsLastFrame(m)) {
      FlivoNextFrame(m);
    } else {
      if (--p.loops == 0) return true;
      if (!HasRingFrame(m)) LetSoundPlayOut(s, m);
      FlivoNextFrame(m);
      if (HasRingFrame(m) && p.loops == 1) flivo::SoundEndsWithPass(m);
    }
    if (!(p.flags & kPlayNoTiming)) WaitForFrame(s, m, false);
  }
}

// Lets the sound of a movie about to be closed after its last frame play
// out: waits (pumping, feeding the devices) while they still hold some of
// it, however slowly a busy machine plays it; a device that plays nothing
// more for kSoundStallMs is given up.
void LetSoundPlayOut(ScriptState& s, FlivoMovie* m) {
  flivo::WaitSoundPlayedOut(m, [&] {
    WaitTurn(s);
    return true;
  });
}

// A w x h picture for the play; false when it cannot be made.
bool MakePicture(std::unique_ptr<ScriptBitmap>& picture, uint32_t w, uint32_t h) {
  picture = MakeBitmap(w, h);
  return picture != nullptr;
}

// The open animation a numeric name stands for, or null.
AnimationSlot* NamedSlot(ScriptState& s, const std::string& name) {
  if (!IsNumeric(name)) return nullptr;
  const uint32_t n = TextToUnsigned(name);
  const uint32_t base = uint32_t(kFirstAnimationNumber);
  if (n < base || n - base >= kAnimationSlots || !s.animations[n - base].movie) return nullptr;
  return &s.animations[n - base];
}

// Plays a file or an open animation (name numeric) from where it stands;
// false when the file cannot be opened.
bool PlayAnimation(ScriptState& s, const std::string& name, int64_t x, int64_t y, int32_t loops, uint32_t flags) {
  if (!(flags & kPlayNoScreen)) RequireWindow(s);
  Play p;
  p.flags = flags;
  p.loops = loops;
  p.slot = NamedSlot(s, name);
  if (p.slot && p.slot->endMark) {
    p.slot->endMark = false;
    FlivoNextFrame(p.slot->movie.get());
  }
  const FlivoBuffer* b = ScreenBuffer();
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
  const uint32_t w = m->FrameWidth, h = m->FrameHeight;
  const VideoWindowState& video = VideoState();
  p.x = x == -1 ? (int64_t(video.clientWidth) - w) / 2 - s.screen.originX : x & ~int64_t(3);
  p.y = y == -1 ? (int64_t(video.clientHeight) - h) / 2 - s.screen.originY : y;
  HideCursorIn(s, p.x, p.y, w, h);
  // Pictures that cannot be made leave out what needs them.
  if (p.flags & (kPlayKeepBackground | kPlayTransparent)) {
    if (MakePicture(p.background, w, h)) {
      ScreenToBitmap(s, *p.background, p.x - s.screen.originX, p.y - s.screen.originY);
      p.background->hasPalette = true;
      p.background->palette = s.screen.palette;
    }
  }
  if ((p.flags & kPlayTransparent) && (!p.background || !MakePicture(p.compose, w, h))) p.compose.reset();
  if ((p.flags & (kPlayViaBitmap | kPlayTransparent)) && MakePicture(p.frame, w, h)) {
    FlivoToBuffer(m, 0, 0, int32_t(w), h, p.frame->pixels.data(), 0);
  } else if (!(p.flags & kPlayNoScreen)) {
    AimAtScreen(s, m, p.screen, p.x, p.y);
    p.target = &p.screen;
  } else if (p.slot) {
    p.target = &p.slot->target;
  }
  if (p.flags & kPlayFadeIn) {
    GreyPalette(s, 0);
    NewPalette(s);
  }
  // The sound of the frames played is heard to its end, also when the
  // animation stays open (the script may end or close it next).
  if (PlayLoop(s, p)) LetSoundPlayOut(s, m);
  else flivo::SoundEndForget(m);
  if (p.slot) {
    // The slot goes on where the play left it: on the screen at the play's
    // place, or, after a play through the frame picture, in its own target.
    // Moved, not copied: the library keeps decoding into the same frame
    // picture, which holds the frame the next one builds on.
    if (p.target == &p.screen) p.slot->target = std::move(p.screen);
    if (!p.target) Aim(s, m, p.slot->target);
  }
  p.frame.reset();
  if (p.flags & kPlayFadeOut) FadeOut(s);
  if (p.background) {
    if (PaletteDiffers(s, p.background->palette.data())) TakePalette(s, p.background->palette.data());
    DrawAt(s, *p.background, p.x, p.y);
  }
  return true;
}

// ---- ANIMATIONLOADTOBITMAP

// Gives 0 to every variable still to come.
void ZeroRemainingVars(ScriptState& s) {
  std::string var;
  while (NextListName(s, &var)) SetVarNumber(s, var, 0);
}

void LoadToBitmaps(ScriptState& s, FlivoMovie* m) {
  const int first = AllocBitmap(s, m->FrameWidth, m->FrameHeight);
  if (first < 0) return ZeroRemainingVars(s);
  ScriptBitmap& firstBitmap = BitmapAt(s, first);
  FlivoToBuffer(m, 0, 0, int32_t(m->FrameWidth), m->FrameHeight, firstBitmap.pixels.data(), 0);
  std::string var;
  while (NextListName(s, &var)) {
    int target = first;
    if (!ParamListEnded(s)) {
      target = AllocBitmap(s, m->FrameWidth, m->FrameHeight);
      if (target < 0) {
        // Out of bitmaps: the frames taken so far stay, the rest get none.
        FreeBitmap(s, first);
        SetVarNumber(s, var, 0);
        return ZeroRemainingVars(s);
      }
    }
    FlivoDoFrame(m);
    ScriptBitmap& bitmap = BitmapAt(s, target);
    if (target != first) bitmap.pixels = firstBitmap.pixels;
    if (m->NewPalette) {
      bitmap.hasPalette = true;
      bitmap.palette = PaletteOf(m->Palette);
    }
    if (target != first) FlivoNextFrame(m);
    SetVarNumber(s, var, kFirstBitmapNumber + target);
  }
}

// ---- hooks

void ScreenChanged(ScriptState& s, bool opened) {
  for (AnimationSlot& a : s.animations) {
    if (!a.movie || a.target.kind != kTargetScreen) continue;
    if (opened)
      Aim(s, a.movie.get(), a.target);
    else
      Detach(a.movie.get(), a.target);
  }
}

void BitmapGoes(ScriptState& s, const ScriptBitmap* bitmap) {
  for (AnimationSlot& a : s.animations) {
    if (!a.movie || a.target.kind != kTargetBitmap || s.bitmaps[a.target.bitmap].get() != bitmap) continue;
    Detach(a.movie.get(), a.target);
    a.target.kind = kTargetNone;
  }
}

const bool kHooksAdded = (AddScreenChangeHook(ScreenChanged), AddBitmapDetachHook(BitmapGoes), true);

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
  int64_t x = ReadNumber(s);
  int64_t y = ReadNumber(s);
  RequireWindow(s);
  FlivoMovie* m = a.movie.get();
  PlaceOnScreen(s, &x, &y, m->FrameWidth, m->FrameHeight);
  AimAtScreen(s, m, a.target, x + s.screen.originX, y + s.screen.originY);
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
  int64_t x = ReadNumber(s);
  int64_t y = ReadNumber(s);
  const int32_t loops = ReadNumber(s);
  const int32_t flags = ReadNumber(s);
  const std::string name = ReadNonEmpty(s);
  if (x != -1) x += s.screen.originX;
  if (y != -1) y += s.screen.originY;
  SetVarNumber(s, var, PlayAnimation(s, name, x, y, loops, uint32_t(flags)) ? 1 : 0);
}

void CmdAnimationLoadToBitmap(ScriptState& s) {
  const std::string file = ReadText(s);
  std::unique_ptr<FlivoMovie, MovieCloser> movie(OpenMovie(s, file, 0, 0));
  if (movie)
    LoadToBitmaps(s, movie.get());
  else
    ZeroRemainingVars(s);
}

void CmdAnimationList(ScriptState& s) {
  RequireWindow(s);
  for (size_t i = 0; i < kAnimationSlots; ++i) {
    const AnimationSlot& a = s.animations[i];
    if (!a.movie) continue;
    char line[128];
    std::snprintf(line, sizeof line, "Number: %i  Name: %s  Width: %i  Height: %i", int(kFirstAnimationNumber + i),
                  a.name.c_str(), int(a.movie->FrameWidth), int(a.movie->FrameHeight));
    if (DebugOpen(s))
      DebugLine(s, line);
    else
      PrintLine(s, line);
  }
  SkipLeadingBlanks(s);
}

}  // namespace script
