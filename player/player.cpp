// The player program's logic: switches, the file list, the frame loop with
// its keys, the sound-only bar, the statistics box and the front-end report.
#include "player.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "flivobuf.h"
#include "framework.h"
#include "movieread.h"
#include "notify/notify.h"
#include "sound.h"
#include "videowin.h"
#include "waittime.h"
#include "readerror.h"

namespace {

constexpr uint8_t kSoundBarColour = 9;
constexpr uint8_t kSoundBarRed = 166, kSoundBarGreen = 202, kSoundBarBlue = 240;  // static colour 9
constexpr uint32_t kIdleWaitMs = 10;  // longest sleep while paused or without the focus
constexpr uint32_t kSoundOutWaitMs = 5;  // sleep between looks at the sound still to be played

FlivoSummaryData g_summary{};
PlayerObserver g_observer = nullptr;
std::string g_current;  // the file being played

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= ' '; }

void Trim(std::string& t) {
  size_t a = 0, b = t.size();
  while (a < b && IsBlank(t[a])) ++a;
  while (b > a && IsBlank(t[b - 1])) --b;
  t = t.substr(a, b - a);
}

void AppendNumber(std::string& out, uint32_t v) { out += std::to_string(v); }

// label, then n / d with one truncated decimal (d = 0 counts as 1).
void AppendRatio(std::string& out, const char* label, uint32_t n, uint32_t d) {
  if (d == 0) d = 1;
  out += label;
  AppendNumber(out, n / d);
  out += '.';
  AppendNumber(out, (n * 10u / d) % 10u);
}

std::string Elapsed(uint32_t ms) {
  char buf[48];
  return ElapsedText(ms, buf);
}

void DrawSoundBar(FlivoMovie* m, FlivoBuffer* b) {
  uint32_t n = SoundBarPixels(m->CurrentFrame, b->BufferWidth, m->FrameCount);
  if (n > b->BufferWidth) n = b->BufferWidth;
  std::memset(b->Pixels, kSoundBarColour, n);
  std::memset(b->Pixels + n, 0, b->BufferWidth - n);
  FlivoBufferBlit(b, 0, 0, 0, 0, 0, b->BufferWidth, b->BufferHeight);
}

void ShowSummary() {
  if (g_summary.FramesPlayed == 0) return;
  const VideoWindowState& vs = VideoState();
  std::string text = SummaryText(g_summary, vs.lastDisplayColours, vs.lastBufferType);
  VideoMessageBox(false, nullptr, nullptr, text.c_str(), "Flivoer Summary");
}

// What the keys of the wait loop asked for.
struct Controls {
  bool paused = false;
  bool step = false;
  bool leave = false;  // end this file
  bool quit = false;   // end the run
};

void ActOnKey(int key, uint32_t disabled, Controls& c) {
  switch (key) {
    case ' ':
      if (!(disabled & 1)) c.paused = !c.paused;
      break;
    case 13:
      if (c.paused) c.step = true;
      break;
    case '.':
      if (!(disabled & 2)) c.leave = true;
      break;
    case 27:
    case kKeyCloseBox:
      if (!(disabled & 4)) c.leave = c.quit = true;
      break;
    default: break;
  }
}

// Lets the queued sound of a movie be heard to its last sample (before the
// movie is closed, or before a loop starts its sound again), pumping the
// window meanwhile; the keys that end a file or the run end the wait at once.
void LetSoundPlayOut(FlivoMovie* m, uint32_t disabled, Controls& c) {
  flivo::WaitSoundPlayedOut(m, [&] {
    VideoWindowPump();
    const int key = VideoKeyTake();
    if (key >= 0) ActOnKey(key, disabled, c);
    if (c.leave) return false;
    VideoWindowWait(kSoundOutWaitMs);
    return true;
  });
}

bool RingFrame(const FlivoMovie* m) { return m->HeaderFlags & 1; }

// Plays one open movie in the window; false when the run is to end.
void PlayMovie(FlivoMovie* m, const PlayerSettings& s, bool several, int32_t& count, Controls& c) {
  FlivoBuffer* b = VideoState().buffer;
  if (!s.soundOnly) FlivoToBuffer(m, 0, 0, int32_t(b->Pitch), b->BufferHeight, b->Pixels, b->BottomUp & 0xFFFF);
  if (s.soundOnly && b->DisplayColours > 256) {
    // A true-colour display has no system colours behind index 9: give the
    // bar the palette display's colour so that it is not black on black.
    uint8_t bar[768] = {};
    bar[3 * kSoundBarColour] = kSoundBarRed;
    bar[3 * kSoundBarColour + 1] = kSoundBarGreen;
    bar[3 * kSoundBarColour + 2] = kSoundBarBlue;
    FlivoBufferNewPalette(b, bar, 0);
  }
  // A ring frame movie's sound runs on into its next pass one second ahead
  // of the pictures: the sound of the last pass ends with its last frame.
  if (RingFrame(m) && (several || count == 1)) flivo::SoundEndsWithPass(m);
  for (;;) {
    if (m->NewPalette && !s.soundOnly) {
      FlivoBufferNewPalette(b, m->Palette, 0);
      if (!s.noRemap && b->UsableColours < 256)
        FlivoColorRemap(m, b->PaletteEntries, b->PaletteSize, b->RemapFlags);
    }
    if (s.clearEach) VideoWindowClear(0);
    FlivoDoFrame(m);
    if (flivo::ReadErrorFrame(m)) return;  // the caller reports it
    if (g_observer) g_observer(PlayerEvent::Frame, g_current, m);
    if (s.soundOnly) DrawSoundBar(m, b);
    else VideoWindowBlitFrame(m);
    if (s.frameCaption) {
      std::string title = std::string(kPlayerTitle) + " - Frame: " + std::to_string(m->CurrentFrame + 1);
      VideoWindowSetTitle(title.c_str());
    }
    bool done = false;
    if (m->CurrentFrame != m->FrameCount - 1) {
      FlivoNextFrame(m);
    } else if (several) {
      done = true;
    } else if (--count != 0) {
      // Without a ring frame the sound starts again with frame 0: what is
      // still queued of this pass is heard first.
      if (!RingFrame(m)) LetSoundPlayOut(m, s.disabled, c);
      if (c.leave) return;
      FlivoNextFrame(m);
      if (RingFrame(m) && count == 1) flivo::SoundEndsWithPass(m);
    } else {
      done = true;
    }
    c.step = false;
    // Between rounds the loop sleeps until the frame is due, or, while it
    // waits for the focus or the end of a pause, for a while; an event ends
    // the sleep at once.
    uint32_t sleepMs = 0;
    for (;;) {
      if (sleepMs) VideoWindowWait(sleepMs);
      VideoWindowPump();
      int key = VideoKeyTake();
      if (key >= 0) ActOnKey(key, s.disabled, c);
      if (c.leave) return;
      bool wait = FlivoWait(m) != 0;
      sleepMs = FlivoWaitTime(m);
      bool idle = false;
      if (!wait && !s.keepWithoutFocus && (FlivoBufferFocused(b) & 0xFFFF) == 0) idle = true;
      if (!wait && c.paused && !c.step) idle = true;
      if (idle) sleepMs = sleepMs ? std::min(sleepMs, kIdleWaitMs) : kIdleWaitMs;
      if (!wait && !idle) break;
      // A key waiting in the queue is taken in the next round without a sleep.
      if (VideoState().keyCount > 0) sleepMs = 0;
    }
    if (done) return;
  }
}

}  // namespace

std::string PlayerHelpText() {
  static const char* const kLines[][2] = {
      {"/P  ", "- Preload the entire Flivoer animation."},
      {"/L##", "- Loop the animation (/L for infinite)."},
      {"/F##", "- Use this frame rate (/F for fast)."},
      {"/T##", "- Play the specified sound tracks."},
      {"/S  ", "- Show the playback summary when finished."},
      {"/X##", "- Specifies the X coordinate of the playback."},
      {"/Y##", "- Specifies the Y coordinate of the playback."},
      {"/B  ", "- Double-buffer (slower, but reduces tearing)."},
      {"/M##", "- Simulate this read speed (in bytes/second)."},
      {"/E##", "- Use this much extra memory for buffering."},
      {"/G  ", "- Fill the extra memory buffer in FlivoOpen."},
      {"/U##", "- Disable controls: 1=pause, 2=skip, 4=quit."},
      {"/N  ", "- Never skip frames when falling behind."},
      {"/C  ", "- Don't clear the buffer in between animations."},
      {"/O  ", "- Play sound tracks only - no video."},
      {"/K  ", "- Only show differences between frames."},
      {"/A##", "- Height scaling: 1=Interlace, 2=Double, 3=Force none."},
      {"/Z  ", "- Use DirectSound for sound output."},
      {"/Q  ", "- Show current frame number in caption."},
      {"/I# ", "- Window style: 1=thin border, 2=thin, no caption, 3=no caption, 4=nothing."},
      {"/J  ", "- Don't pause the video when the focus is lost."},
      {"/R  ", "- Don't remap the palette on 256 color video cards."},
      {"/W##", "- Stretch to this width in pixels (very slow!!)"},
      {"/H##", "- Stretch to this height in pixels (very slow!!)"},
      {"/D##", "- Display resolution: 1=640x400, 2=640x480, 3=800x600, 4=1024x768."},
      {"/V##", "- Video type: 1=320x240, 2=320x200, 3=Standard, 4=DIBSection."},
  };
  std::string text = "  SYNTAX: FlivoPly <Flivo1 Flivo2...> [/Switches]\r\n  Switches:\r\n";
  for (const auto& l : kLines) {
    text += "    ";
    text += l[0];
    text += '\t';
    text += l[1];
    text += "\r\n";
  }
  return text;
}

bool ReadPlayerSwitches(std::string& text, PlayerSettings* s, size_t namesGiven) {
  std::vector<char> buf(text.begin(), text.end());
  buf.push_back(0);
  char* line = buf.data();
  TrimBlanks(line);
  *s = PlayerSettings{};
  // A number switch whose values are listed in the help takes only those.
  std::string problem;
  auto listed = [&](int32_t def, int32_t high, char letter) {
    return GetSwitchChecked(def, 0, high, letter, line, &problem);
  };
  s->x = GetSwitchNumber(-1, 'X', line);
  s->y = GetSwitchNumber(-1, 'Y', line);
  if (GetSwitchFlag('B', line)) s->style |= 0x100;
  if (GetSwitchFlag('C', line)) s->style |= 0x1000;
  s->soundOnly = GetSwitchFlag('O', line);
  s->simulate = GetSwitchNumber(0, 'M', line);
  if (s->simulate != 0) s->openFlags |= FlivoOpenSimulate;
  s->extra = GetSwitchNumber(-1, 'E', line);
  s->loops = GetSwitchNumber(0, 'L', line);
  if (s->loops == 0) s->loops = GetSwitchFlag('L', line) ? -1 : 1;
  // Every negative count never runs out; -1 is counted down from without
  // passing the int limit (a count at the limit overflowed).
  if (s->loops < 0) s->loops = -1;
  if (GetSwitchFlag('P', line)) s->openFlags |= FlivoOpenPreload;
  if (GetSwitchFlag('N', line)) s->openFlags |= FlivoOpenNoSkip;
  if (GetSwitchFlag('G', line)) s->openFlags |= FlivoOpenFillBuffer;
  uint32_t tracks = uint32_t(listed(127, 127, 'T'));
  s->openFlags |= (tracks & 0x7F) << 13;
  s->frameRate = GetSwitchNumber(-1, 'F', line);
  switch (listed(0, 3, 'A')) {
    case 1: s->openFlags |= FlivoOpenInterlace; break;
    case 2: s->openFlags |= FlivoOpenDouble; break;
    case 3: s->openFlags |= FlivoOpenNoScale; break;
    default: break;
  }
  if (s->frameRate == -1) {
    if (GetSwitchFlag('F', line)) s->frameRate = 0;
  } else if (s->frameRate >= -1500 && s->frameRate <= -2) {
    s->frameRate *= 100;
  }
  if (s->frameRate != -1) s->openFlags |= FlivoOpenUseFrameRate;
  s->disabled = uint32_t(listed(0, 7, 'U'));
  s->summary = GetSwitchFlag('S', line);
  s->clearEach = GetSwitchFlag('K', line);
  s->frameCaption = GetSwitchFlag('Q', line);
  s->directSound = GetSwitchFlag('Z', line);
  if (s->directSound) FlivoSoundUseDirectSound(nullptr);
  switch (listed(0, 4, 'I')) {
    case 1: s->style |= 0xC000; break;
    case 2: s->style |= 0xC200; break;
    case 3: s->style |= 0x200; break;
    case 4: s->style |= 0x4200; break;
    default: break;
  }
  s->noRemap = GetSwitchFlag('R', line);
  int32_t type = listed(0, 4, 'V');
  if (type >= 1 && type <= 4) s->style |= uint32_t(type + 21);
  s->keepWithoutFocus = GetSwitchFlag('J', line);
  if (s->soundOnly) s->style = (s->style & ~0x1Fu) | 24;
  s->stretchWidth = GetSwitchNumber(0, 'W', line);
  s->stretchHeight = GetSwitchNumber(0, 'H', line);
  s->resolution = listed(0, 4, 'D');
  TrimBlanks(line);
  text = line;
  const std::string left = SwitchLeftText(line);
  if (!left.empty()) problem = "Unknown or malformed switch: " + left;
  if (problem.empty() && text.empty() && namesGiven == 0) problem = "Missing the name of a Flivoer file to play.";
  if (!problem.empty()) {
    ShowPlayerHelp(problem);
    return false;
  }
  return true;
}

std::string PlayerCaption() { return std::string(kPlayerTitle) + " - V" + kPlayerVersion; }

void ShowPlayerHelp(const std::string& problem) {
  std::string help = problem.empty() ? PlayerHelpText() : problem + "\r\n\r\n" + PlayerHelpText();
  VideoMessageBox(false, nullptr, nullptr, help.c_str(), PlayerCaption().c_str());
}

void NextFileName(std::string& list, std::string& name) {
  size_t i = 0;
  while (i < list.size() && IsBlank(list[i])) ++i;
  list.erase(0, i);
  name.clear();
  if (list.empty()) return;
  if (list[0] == '"') {
    size_t close = list.find('"', 1);
    if (close == std::string::npos) {
      name = list;
      list.clear();
    } else {
      name = list.substr(1, close - 1);
      list.erase(0, close + 1);
    }
  } else {
    size_t end = 0;
    while (end < list.size() && !IsBlank(list[end])) ++end;
    name = list.substr(0, end);
    size_t next = end;
    while (next < list.size() && IsBlank(list[next])) ++next;
    if (next < list.size() && list[next] == ',') ++next;
    list.erase(0, next);
  }
  Trim(name);
  Trim(list);
}

void AddDefaultExtension(std::string& name) {
  for (size_t i = name.size(); i-- > 0;) {
    char c = name[i];
    if (c == '.') return;
    if (c == ':' || c == '\\' || c == '/') break;
  }
  name += ".fvo";
}

uint32_t SoundBarPixels(uint32_t frame, uint32_t width, uint32_t frameCount) {
  if (frameCount == 0) frameCount = 1;
  return uint8_t(uint64_t(frame) * width / frameCount + 1);
}

std::string SummaryText(const FlivoSummaryData& d, uint32_t displayColours, uint32_t bufferType) {
  std::string t = "  Frame rate: ";
  if (d.FramePeriod == 0) t += "As fast as possible.";
  else AppendRatio(t, "", 100000, d.FramePeriod);
  AppendRatio(t, "\r\n  Frame rate obtained: ", d.FramesPlayed * 1000u, d.TotalTime);
  t += "\r\n  Total frames played: " + std::to_string(d.FramesPlayed);
  t += "\r\n  Skipped frames: " + std::to_string(d.FramesSkipped);
  t += "\r\n  Sound skips: " + std::to_string(d.SoundSkips);
  t += "\r\n  Total playback time: " + Elapsed(d.TotalTime);
  t += "\r\n  Total open time: " + Elapsed(d.OpenTime);
  t += "\r\n  Average frame size: " + std::to_string(d.AverageFrameSize);
  t += "\r\n  Highest one second data rate: " + std::to_string(d.HighestSecondRate);
  t += "\r\n  Highest one second data rate start frame: " + std::to_string(d.HighestSecondStart);
  t += "\r\n  Speed of playback device: " + std::to_string(d.DeviceSpeed);
  t += "\r\n  Memory used for playback: " + std::to_string(d.MemoryUsed);
  t += "\r\n  Total extra buffering memory: " + std::to_string(d.ExtraBufferSize);
  t += "\r\n  Highest extra buffering memory used: " + std::to_string(d.ExtraBufferHighWater);
  AppendRatio(t, "\r\n\n  Percentage spent decompressing: ", d.DecompressTime * 100u, d.TotalTime);
  AppendRatio(t, "\r\n  Percentage spent blitting: ", d.BlitTime * 100u, d.TotalTime);
  AppendRatio(t, "\r\n  Percentage spent reading: ", d.ReadTime * 100u, d.TotalTime);
  AppendRatio(t, "\r\n  Percentage spent background reading: ", d.BackgroundReadTime * 100u, d.TotalTime);
  t += " (when idle)\r\n\n  Slowest frame: " + std::to_string(d.SlowestFrame);
  AppendRatio(t, "  Frame rate: ", 1000, d.SlowestFrameTime);
  if (d.FramesPlayed > 1) {
    t += "\r\n  Second slowest frame: " + std::to_string(d.SecondSlowestFrame);
    AppendRatio(t, "  Frame rate: ", 1000, d.SecondSlowestFrameTime);
  }
  t += "\r\n\r\n  Screen colors: " + std::to_string(displayColours);
  char name[32];
  FlivoBufferString(name, bufferType);
  t += "\r\n  Display blitter: ";
  t += name;
  return t;
}

const FlivoSummaryData& PlayerLastSummary() { return g_summary; }

void PlayerSetObserver(PlayerObserver observer) { g_observer = observer; }

PlayResult PlayFiles(const std::string& commandLine) {
  VideoState().toolTitle = kPlayerTitle;
  std::string rest = commandLine;
  PlayerSettings s;
  if (!ReadPlayerSwitches(rest, &s)) return PlayResult::Syntax;
  std::vector<std::string> names;
  for (std::string name;;) {
    NextFileName(rest, name);
    if (name.empty()) break;
    names.push_back(name);
  }
  return PlayNames(s, names);
}

PlayResult PlayNames(const PlayerSettings& s, const std::vector<std::string>& names) {
  VideoWindowState& vs = VideoState();
  vs.toolTitle = kPlayerTitle;
  vs.stretchWidth = uint32_t(s.stretchWidth) & 0xFFFF;
  vs.stretchHeight = uint32_t(s.stretchHeight) & 0xFFFF;

  // The list of names still to play: names[next..]; an empty name ends it.
  size_t next = 0, end = names.size();
  std::string name;
  auto take = [&] { name = next < end ? names[next++] : std::string(); };
  take();
  bool several = next < end;
  g_summary.FramesPlayed = 0;
  int32_t count = s.loops;
  Controls c;
  PlayResult result = PlayResult::Played;
  while (!name.empty()) {
    AddDefaultExtension(name);
    FlivoSimulate(uint32_t(s.simulate));
    FlivoFrameRate(s.frameRate);
    FlivoMovie* m = FlivoOpen(name.c_str(), s.openFlags, s.extra);
    if (!m) {
      // The specified text, and on a line of its own what went wrong: for
      // a Flivoer file the library refuses, its error.
      const std::string cause =
          ".\r\n" + (LooksLikeFlivoer(name.c_str())
                          ? MovieErrorText(name.c_str(), nullptr)
                          : OpenFailureCause(name.c_str(), "Not a Flivoer file this player reads."));
      VideoMessageBox(true, cause.c_str(), name.c_str(), "  Error opening file: ", nullptr);
      result = PlayResult::OpenFailed;
      break;
    }
    g_current = name;
    if (g_observer) g_observer(PlayerEvent::Opened, name, m);
    if (s.resolution != 0) FlivoSetSystemRes(uint32_t(s.resolution));
    uint32_t width = s.soundOnly ? 160 : m->FrameWidth;
    uint32_t height = s.soundOnly ? 1 : m->FrameHeight;
    if (!VideoWindowOpen(s.style, s.y, s.x, height, width)) {
      VideoMessageBox(true, nullptr, nullptr, "  Error opening graphics buffer.", nullptr);
      next = end = 0;
      result = PlayResult::BufferFailed;
    } else {
      c.leave = false;
      PlayMovie(m, s, several, count, c);
      // A frame the library could not read ends the play with its error.
      if (flivo::ReadErrorFrame(m)) {
        VideoMessageBox(true, nullptr, nullptr, MovieErrorText(name.c_str(), m).c_str(), nullptr);
        next = end = 0;
        result = PlayResult::ReadFailed;
      }
    }
    // The statistics end with the last frame, before the sound plays out.
    FlivoSummary(m, &g_summary);
    if (result != PlayResult::BufferFailed && !c.leave) LetSoundPlayOut(m, s.disabled, c);
    if (c.quit) next = end = 0;
    FlivoClose(m);
    if (several && next >= end && end > 0 && --count != 0) next = 0;
    take();
  }
  VideoWindowClose();
  if (s.resolution != 0) FlivoSetSystemRes(0);
  if (s.summary) ShowSummary();
  return result;
}

int PlayerMain(int argc, char** argv) {
  std::vector<char> buf(kMaxLine);
  char* line = buf.data();
  std::vector<std::string> names;
  bool help = false;
  bool fits = SplitArguments(argc, argv, line, buf.size(), &names, &help);
  VideoWindowState& vs = VideoState();
  vs.toolTitle = kPlayerTitle;
  vs.notifyWindow = uint32_t(GetSwitchNumber(0, '#', line));
  GetSwitchFlag('#', line);
  vs.notifyWindow = VideoFrontEndHello(vs.notifyWindow);
  VideoWindowPump();
  PlayResult r = PlayResult::Syntax;
  PlayerSettings s;
  std::string switches = line;
  if (!fits) {
    VideoMessageBox(true, nullptr, nullptr, "  The command line could not be read.", nullptr);
  } else if (help) {
    // From a shell the help is text on stderr, as the other tools give it;
    // the workbench gets the help box.
    if (vs.notifyWindow == 0) VideoMessagePrint(PlayerHelpText().c_str(), PlayerCaption().c_str());
    else ShowPlayerHelp("");
    r = PlayResult::Help;
  } else if (ReadPlayerSwitches(switches, &s, names.size())) {
    // Every switch argument has been read; text left over is no name.
    if (!switches.empty()) ShowPlayerHelp(SwitchProblem(switches.c_str()));
    else r = PlayNames(s, names);
  }
  if (vs.notifyWindow != 0) {
    const char* closing = r == PlayResult::Played         ? "Done."
                          : r == PlayResult::Help         ? "Help shown."
                          : r == PlayResult::Syntax       ? "Syntax error."
                          : r == PlayResult::OpenFailed   ? "Error opening file."
                          : r == PlayResult::ReadFailed   ? "Error reading file."
                                                          : "Error opening graphics buffer.";
    std::string text = std::string(kPlayerTitle) + " - V" + kPlayerVersion + "  " + closing;
    SendCopyData(vs.notifyWindow, 0, StatusReportId, uint32_t(text.size() + 1), text.c_str());
  }
  switch (r) {
    case PlayResult::Played:
    case PlayResult::Help: return kExitSuccess;
    case PlayResult::Syntax: return kExitSyntax;
    default: return kExitFailure;
  }
}
