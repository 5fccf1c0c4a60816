// Playback control: the output target, decoding the current frame, the
// changed rectangles, and moving between frames.
#include <algorithm>
#include <cstring>
#include <new>

#include "banked/banked.h"
#include "clock/clock.h"
#include "movie.h"
#include "sound.h"
#include "waittime.h"

using namespace flivo;

namespace {

uint32_t Now() { return PlatformTimeMs(); }

// FlivoOpenNoScale serves as the mask over both scaling bits: this tests for either of them, and
// the two functions below for exactly one.
bool YScaled(const FlivoMovie* m) { return m->OpenFlags & FlivoOpenNoScale; }
bool Doubled(const FlivoMovie* m) { return (m->OpenFlags & FlivoOpenNoScale) == FlivoOpenDouble; }
bool Interlaced(const FlivoMovie* m) { return (m->OpenFlags & FlivoOpenNoScale) == FlivoOpenInterlace; }

// Closes the current frame's timings: frame time records, blit and
// decompression times.
void CloseFrameTimings(FlivoMovie* m) {
  // Must run while CurrentFrame is still the frame being timed. A start time of 0 means that clock
  // is not running, so a second call adds nothing.
  FlivoMovieState* s = S(m);
  uint32_t now = Now();
  const int64_t cur = m->CurrentFrame;
  if (s->frameStart) {
    uint32_t d = now - s->frameStart;
    s->frameStart = 0;
    if (d > s->slowestTime) {
      // The former slowest moves to second place when a different frame beats it. After 50 ms for
      // frame 3 and 80 ms for frame 7, 7 is slowest and 3 second. A frame beating its own time
      // raises the record without filling both places.
      if (s->slowestFrame != cur) {
        s->secondTime = s->slowestTime;
        s->secondFrame = s->slowestFrame;
        s->slowestFrame = cur;
      }
      s->slowestTime = d;
    } else if (d > s->secondTime && s->slowestFrame != cur) {
      s->secondTime = d;
      s->secondFrame = cur;
    }
  }
  if (s->blitStart) {
    s->blitMs += now - s->blitStart;
    s->blitStart = 0;
  }
  if (s->decompressStart) {
    s->decompressMs += now - s->decompressStart;
    s->decompressStart = 0;
  }
}

}  // namespace

namespace flivo {

// Drops the output target. One counted block belongs to each kind: the change map for a linear
// buffer, the staging area for a screen. It must be freed before the descriptor that tells which
// kind it is.
void FreeTarget(FlivoMovie* m) {
  FlivoMovieState* s = S(m);
  if (s->out) CountedFree(m, s->out->kind == TargetKind::Linear ? s->out->changeMap : s->screenArea, s->outCounted);
  delete s->out;
  delete[] s->screenRecords;
  s->screenRecords = nullptr;
  s->screenArea = nullptr;
  s->out = nullptr;
  s->outCounted = 0;
  // Ends a rectangle walk in progress, as the walker is gone.
  s->walk = 0;
}

}  // namespace flivo

extern "C" {

uint32_t FlivoToBuffer(FlivoMovie* m, uint32_t left, uint32_t top, int32_t pitch, uint32_t height,
                       void* memory, uint32_t bottomUp) {
  if (!m) return 0;
  FlivoMovieState* s = S(m);
  // A null buffer detaches the output and counts as success.
  if (!memory) {
    FreeTarget(m);
    return 1;
  }
  const uint32_t h = YScaled(m) ? m->FrameHeight / 2 : m->FrameHeight;
  const int64_t P = Interlaced(m) ? 2 * static_cast<int64_t>(pitch) : pitch;
  // A linear target is kept across calls, with its change map, so the caller may move the picture
  // by calling again; a screen target has to be rebuilt.
  if (s->out && s->out->kind != TargetKind::Linear) FreeTarget(m);
  if (!s->out) {
    // The walker state and change map are counted at their specified size.
    const uint32_t mapBytes = OutputDescriptorSize(m->FrameWidth, h) + 32;
    auto* d = new (std::nothrow) OutputDescriptor;
    // The map stays null when the descriptor could not be allocated, so one test covers both
    // failures.
    auto* map = d ? static_cast<uint8_t*>(CountedAlloc(m, mapBytes)) : nullptr;
    if (!map) {
      delete d;
      return 0;
    }
    std::memset(map, 0, mapBytes);
    d->changeMap = map;
    d->changeMapSize = mapBytes;
    d->walker.done = 1;  // no frame decoded into this target yet
    s->out = d;
    s->outCounted = mapBytes;
  }
  m->BufferLeft = left;
  m->BufferTop = top;
  OutputDescriptor* d = s->out;
  d->kind = TargetKind::Linear;
  d->doubling = Doubled(m) ? 1 : 0;
  uint8_t* base = static_cast<uint8_t*>(memory);
  // Bottom-up pictures start at the last line in memory and step backwards. With pitch 640, height
  // 480 and top 0, the first line is at 640 * 479 and rowStep is negative.
  if (bottomUp)
    d->firstPixel = base + left + static_cast<int64_t>(pitch) * (static_cast<int64_t>(height) - top - 1);
  else
    d->firstPixel = base + left + static_cast<int64_t>(pitch) * top;
  d->blocksPerRow = m->FrameWidth / 4;
  d->blockRows = h / 4;
  d->rowStep = static_cast<int32_t>(bottomUp ? -P : P);
  d->walker.frameWidth = m->FrameWidth;
  d->walker.frameHeight = h;
  return 1;
}

uint32_t FlivoToScreen(FlivoMovie* m, uint32_t left, uint32_t top, uint32_t pitch, const void* banks,
                       FlivoBankSwitch bankSwitch) {
  if (!m) return 0;
  FlivoMovieState* s = S(m);
  // Rounds down to a multiple of 4 (13 becomes 12), matching the 4-byte units in which a line is
  // later divided between two banks.
  left &= ~3u;
  // The previous picture's place, when it was a linear buffer.
  uint8_t* prevFirst = nullptr;
  // Copied now because FreeTarget deletes the descriptor holding them.
  int64_t prevStep = 0;
  if (s->out && s->out->kind == TargetKind::Linear) {
    prevFirst = s->out->firstPixel;
    prevStep = s->out->rowStep;
  }
  FreeTarget(m);
  const uint32_t h = YScaled(m) ? m->FrameHeight / 2 : m->FrameHeight;
  const uint32_t fw = m->FrameWidth, bpr = fw / 4, rows = h / 4;
  const int64_t P = Interlaced(m) ? 2 * int64_t{pitch} : pitch;
  // Screen lines covered by one row of blocks: 8 when doubled, otherwise 4.
  const uint32_t n = Doubled(m) ? 8 : 4, mm = n - 1;
  const int64_t L = YScaled(m) ? 2 * int64_t{pitch} : pitch;
  // 1024 bytes plus one strip, a block row in size, for each 64 KB boundary. At 640x480 with pitch
  // 640, top 0 and no scaling that is 4 boundaries: 640 * 4 * 4 + 1024 = 11264 bytes.
  const uint64_t areaBytes = uint64_t{fw} * n * ((uint64_t{top} * pitch + h * L) / 65536) + 1024;
  if (areaBytes > 0xFFFFFFF0u) return 0;
  auto* d = new (std::nothrow) OutputDescriptor;
  auto* area = d ? static_cast<uint8_t*>(CountedAlloc(m, static_cast<uint32_t>(areaBytes))) : nullptr;
  auto* records = area ? new (std::nothrow) ScreenRecord[2 * rows + 4] : nullptr;
  if (!records) {
    // The target is not attached to the state yet, so FreeTarget would not find these blocks.
    if (area) CountedFree(m, area, static_cast<uint32_t>(areaBytes));
    delete d;
    return 0;
  }
  s->out = d;
  s->outCounted = static_cast<uint32_t>(areaBytes);
  s->screenArea = area;
  s->screenRecords = records;
  m->BufferLeft = left;
  m->BufferTop = top;
  const uint64_t o = left + uint64_t{top} * pitch;
  d->kind = TargetKind::Screen;
  d->doubling = Doubled(m) ? 1 : 0;
  d->bankRoutine = bankSwitch;
  d->stripGap = static_cast<uint16_t>(P - fw);
  size_t count = 0;
  // Appends a record with no block rows; the loop below counts them up. The array does not move,
  // so references to earlier records stay valid.
  auto segment = [&](uint16_t bank, uint8_t* first) -> ScreenRecord& {
    ScreenRecord& r = records[count++];
    r.bank = bank;
    r.rowStep = static_cast<int32_t>(P);
    r.blocksPerRow = bpr;
    r.blockRows = 0;
    r.firstPixel = first;
    return r;
  };
  uint8_t* window = BankedScreenWindow();
  if (!bankSwitch) {
    // Without a bank switch the screen is one piece of memory: banks is then its address, except
    // at pitch 320, where the fixed window is used.
    uint8_t* base = pitch == 320 ? window : static_cast<uint8_t*>(const_cast<void*>(banks));
    segment(kBankNoSwitch, base + o).blockRows = rows;
  } else {
    const auto* bankTable = static_cast<const uint16_t*>(banks);
    // bi is the index into the bank table and off the offset within that bank's 64 KB window.
    uint64_t bi = o / 65536, off = o % 65536;
    ScreenRecord* cur = &segment(bankTable[bi], window + off);
    uint8_t* staging = area + 1024;
    for (uint32_t r = 0; r < rows; ++r) {
      // The row starts beyond the window, so it opens a segment in the next bank. An offset of
      // exactly 65536 does not come here: it goes through a strip with nothing before the switch.
      if (off > 65536) {
        ++bi;
        off -= 65536;
        cur = &segment(bankTable[bi], window + off);
      }
      // Tests the end of the row's last line, so a row counted here needs no bank switch.
      if (off + mm * P + fw <= 65536) {
        ++cur->blockRows;
        off += n * P;
        continue;
      }
      // The block row straddles the window's end: decode it into a strip,
      // then copy it with the bank switched where it crosses.
      ScreenRecord& strip = segment(kBankNoSwitch, staging);
      strip.rowStep = static_cast<int32_t>(fw);
      strip.blockRows = 1;
      // Fills the strip with the picture from the former linear buffer, since blocks a frame
      // leaves unchanged would otherwise be missing from it. That buffer must still be valid
      // during this call.
      if (prevFirst)
        for (uint32_t i = 0; i < n; ++i) std::memcpy(staging + i * fw, prevFirst + (int64_t{r} * n + i) * prevStep, fw);
      ScreenRecord& split = records[count++];
      split.bank = kBankSplit;
      split.source = staging;
      split.destination = window + off;
      // Divides the strip at the window's end. With pitch and width 640, row 25 starts at 64000:
      // two lines fit, the third starts at 65280 with 256 bytes (64 units) before the switch and
      // 96 units after it, and one line follows whole.
      uint32_t before = 0;
      while (before < n && off + before * P + fw <= 65536) ++before;
      const uint64_t lineStart = off + before * P;
      const uint32_t unitsBefore = lineStart < 65536 ? static_cast<uint32_t>((65536 - lineStart) / 4) : 0;
      split.rowsBefore = static_cast<uint16_t>(before);
      split.unitsBefore = static_cast<uint16_t>(unitsBefore);
      split.splitBank = bankTable[++bi];
      split.unitsAfter = static_cast<uint16_t>(bpr - unitsBefore);
      split.rowsAfter = static_cast<uint16_t>(n - before - 1);
      split.rowStep = static_cast<int32_t>(P);
      split.blocksPerRow = bpr;
      split.blockRows = 0;
      // Following rows in the new bank are counted on the split record itself.
      cur = &split;
      // Continues in the new window: 64000 + 2560 - 65536 = 1024 in the example above.
      off = off + n * P - 65536;
      staging += fw * n;
    }
  }
  records[count++].bank = kBankEnd;
  d->records = records;
  d->recordCount = count;
  return 1;
}

// Returns 1 when the frame is behind its sound, whether or not it was skipped; 0 also covers a
// null movie and an earlier read error.
uint32_t FlivoDoFrame(FlivoMovie* m) {
  if (!m) return 0;
  FlivoMovieState* s = S(m);
  if (s->readError) return 0;
  uint32_t now = Now();
  s->decompressStart = s->frameStart = now;
  if (s->firstDoFrame == 0) s->firstDoFrame = now;
  // Remembered so that unpacking this same frame again does not announce its palette a second
  // time.
  if (m->NewPalette) s->paletteDelivered = m->CurrentFrame;
  ++s->framesPlayed;
  FeedSoundTracks(m);
  // A movie without timing (period 0) has no late frames.
  const bool late = s->period != 0 && IsBehindSound(m);
  const bool skip = late && !(m->OpenFlags & FlivoOpenNoSkip);
  if (s->out) {
    if (skip) {
      ++s->framesSkipped;
    } else {
      // Starts a fresh rectangle walk, which FlivoToBufferRect then carries through its states.
      s->walk = 1;
      if (s->video) {
        if (!DecodeFrame(s->video, s->videoSize, s->tables, s->out,
                         s->codeTables.empty() ? nullptr : s->codeTables.data()))
          MarkReadError(m);
      } else {
        // A damaged frame decodes nothing: no block changed.
        s->out->walker = WalkerState{1, 0, 0, s->out->walker.frameWidth, s->out->walker.frameHeight, 0, 0, 0};
      }
    }
  }
  ServiceSound(m);
  return late ? 1 : 0;
}

// Call repeatedly until it returns 0. walk is 0 for nothing to report, 1 for a decoded frame not
// yet looked at, 2 while a strip waits in pending, and 3 once the last rectangle has been handed
// out.
uint32_t FlivoToBufferRect(FlivoMovie* m, uint32_t blitMode) {
  if (!m) return 0;
  FlivoMovieState* s = S(m);
  ServiceSound(m);
  if (s->walk == 0 || blitMode == FlivoBlitNone || !s->out || s->out->kind != TargetKind::Linear) return 0;
  if (s->walk == 3) {
    s->walk = 0;
    return 0;
  }
  uint32_t now = Now();
  // The first request after decoding ends the decompression time and starts the blit time, which
  // runs until the frame's timings are closed.
  if (!s->blitStart) {
    s->blitStart = now;
    if (s->decompressStart) {
      s->decompressMs += now - s->decompressStart;
      s->decompressStart = 0;
    }
  }
  if (s->walk == 1) {
    if (!NextDirtyRect(s->out, &s->pending)) {
      s->walk = 0;
      // Nothing moved but the colours did: an empty rectangle with result 1 tells the caller to
      // set the palette.
      if (m->NewPalette) {
        m->LastRectX = m->LastRectY = m->LastRectW = m->LastRectH = 0;
        return 1;
      }
      return 0;
    }
    s->walk = 2;
  }
  // Merge strips into a rectangle, starting with the pending one.
  uint32_t left = s->pending.x, top = s->pending.y;
  uint32_t right = s->pending.x + s->pending.width, bottom = s->pending.y + s->pending.height;
  // A merged rectangle may cover a quarter more than the changed area. Two 100x4 strips on top of
  // each other give a budget of 1000 against 800 pixels and merge; an 8x4 strip far to the side
  // adds just 40 and stays separate.
  uint32_t budget = s->pending.width * s->pending.height * 5 / 4;
  DirtyRect strip;
  for (;;) {
    if (!NextDirtyRect(s->out, &strip)) {
      s->walk = 3;
      break;
    }
    uint32_t l = std::min(left, strip.x), r = std::max(right, strip.x + strip.width);
    uint32_t b = strip.y + strip.height;
    if (blitMode == FlivoBlitMerged) {
      budget += strip.width * strip.height * 5 / 4;
      if (budget < (r - l) * (b - top)) {
        // The strip that did not fit opens the next call's rectangle.
        s->pending = strip;
        break;
      }
    }
    // top is not updated and bottom is simply replaced, which relies on the strips arriving from
    // top to bottom.
    left = l;
    right = r;
    bottom = b;
  }
  // Strips are in coded lines, while the caller's rectangle is in displayed ones.
  if (YScaled(m)) {
    top *= 2;
    bottom *= 2;
  }
  m->LastRectX = left + m->BufferLeft;
  m->LastRectY = top + m->BufferTop;
  m->LastRectW = right - left;
  m->LastRectH = bottom - top;
  return 1;
}

void FlivoNextFrame(FlivoMovie* m) {
  if (!m) return;
  FlivoMovieState* s = S(m);
  // The buffers can no longer be trusted to hold a whole frame, so just the number moves on.
  if (s->readError) {
    ++m->CurrentFrame;
    return;
  }
  ServiceSound(m);
  CloseFrameTimings(m);
  // In a preloaded movie the next frame follows directly in memory. With a ring this is
  // overwritten below.
  s->frameData += FrameSize(m, m->CurrentFrame);
  ++m->CurrentFrame;
  // Numbers from FrameCount on are left to UnpackFrame, which loads the ring frame or wraps to the
  // start.
  if (m->CurrentFrame < m->FrameCount && !s->preloaded) {
    m->CurrentFrameSize = FrameSize(m, m->CurrentFrame);
    s->frameData = s->frameBuf;
    if (ReadMovieData(m, s->frameBuf, m->CurrentFrameSize) < m->CurrentFrameSize) MarkReadError(m);
    s->loadedFrame = m->CurrentFrame;
  }
  UnpackFrame(m);
  ServiceSound(m);
}

// Returns 1 while the caller should keep waiting and 0 when the next frame is due. Waiting time is
// used for background reads, one block per call.
uint32_t FlivoWait(FlivoMovie* m) {
  if (!m) return 0;
  FlivoMovieState* s = S(m);
  if (s->readError) return 0;
  ServiceSound(m);
  if (s->timingTrack >= 0 && !s->soundLost) {
    // Paced by the timing track: the frame ends when its sound has played.
    if (!s->pendingRelease || s->soundPaused) return 0;
    // The signed difference stays right when the counters wrap.
    if (static_cast<int32_t>(TimingTrackPlayed(m) - TimingTrackExpectedEnd(m)) >= 0) {
      s->pendingRelease = false;
      return 0;
    }
    BackgroundRead(m);
    return 1;
  }
  // Clock timing in 10-microsecond units (32-bit, unsigned comparisons).
  if (s->released) return 0;
  // The product wraps after about 12 hours, so times are compared by signed difference.
  const uint32_t now = Now() * 100;
  if (s->due == kUnsetTime) {
    s->due = now + s->period;
    BackgroundRead(m);
    return 1;
  }
  if (static_cast<int32_t>(now - s->due) >= 0) {
    // The schedule moves on from the due time and not from now, so small delays do not add up.
    // With period 4000 and due 100000, a call at 101000 gives 104000; one at 109000 is 5000 past
    // that, so due restarts at 113000.
    s->due += s->period;
    // More than a period late: restart the schedule from now instead of catching up.
    if (static_cast<int32_t>(now - s->due) > static_cast<int32_t>(s->period)) s->due = now + s->period;
    if (s->period) s->released = true;
    return 0;
  }
  BackgroundRead(m);
  return 1;
}

// Milliseconds the caller may sleep before calling FlivoWait again. 0 means call now, because a
// background read is pending, the clock has not been started or the frame is due.
uint32_t FlivoWaitTime(FlivoMovie* m) {
  // Sound tracks are fed from FlivoWait; a timing track paces the frames by
  // what has played, which only a look tells.
  constexpr uint32_t kSoundFeedMs = 10, kTimingTrackMs = 2;
  if (!m) return 0;
  FlivoMovieState* s = S(m);
  if (s->readError || BackgroundReadPending(m)) return 0;
  bool sound = false;
  for (const auto* t : s->tracks) sound = sound || t != nullptr;
  if (s->timingTrack >= 0 && !s->soundLost) return kTimingTrackMs;
  if (s->released || s->due == kUnsetTime) return 0;
  const int32_t left = static_cast<int32_t>(s->due - Now() * 100);  // 10-microsecond units
  if (left <= 0) return 0;
  // Rounded up so that the sleep does not end before the frame is due: 4000 units give 40 ms, 4001
  // give 41.
  const uint32_t ms = (static_cast<uint32_t>(left) + 99) / 100;
  return sound ? std::min(ms, kSoundFeedMs) : ms;
}

void FlivoSummary(FlivoMovie* m, FlivoSummaryData* out) {
  if (!m || !out) return;
  FlivoMovieState* s = S(m);
  // Stops the clocks of a frame in progress, so the rest of that frame is missing from the times
  // if playback goes on.
  CloseFrameTimings(m);
  const uint32_t now = Now();
  FlivoSummaryData d{};
  d.TotalTime = s->firstDoFrame ? now - s->firstDoFrame : 0;
  d.FramePeriod = s->period;
  d.OpenTime = s->openTime;
  d.FramesPlayed = s->framesPlayed;
  d.FramesSkipped = s->framesSkipped;
  d.SoundSkips = TimingTrackSoundSkips(m);
  d.BlitTime = s->blitMs;
  d.ReadTime = s->fgMs - s->openReadTime;
  d.DecompressTime = s->decompressMs;
  d.BackgroundReadTime = s->bgMs;
  const uint64_t ms = uint64_t{s->fgMs} + s->bgMs;
  // Includes the bytes and time of opening, unlike ReadTime.
  d.DeviceSpeed = ms ? static_cast<uint32_t>((s->fgBytes + s->bgBytes) * 1000 / ms) : 0;
  d.SlowestFrameTime = s->slowestTime;
  d.SecondSlowestFrameTime = s->secondTime;
  d.SlowestFrame = static_cast<uint32_t>(s->slowestFrame + 1);
  d.SecondSlowestFrame = static_cast<uint32_t>(s->secondFrame + 1);
  d.AverageFrameSize = s->averageFrameSize;
  d.HighestSecondRate = static_cast<uint32_t>(std::min<uint64_t>(s->highestRate, 0xFFFFFFFFu));
  d.HighestSecondStart = s->highestStart + 1;
  d.MemoryUsed = static_cast<uint32_t>(std::min<uint64_t>(s->memHigh, 0xFFFFFFFFu));
  d.ExtraBufferSize = s->preloaded ? 0 : s->ringSize;
  d.ExtraBufferHighWater = s->ringHigh;
  *out = d;
}

void FlivoGoto(FlivoMovie* m, uint32_t frame) {
  if (!m) return;
  FlivoMovieState* s = S(m);
  if (s->readError) return;
  // Frames count from 1 for the caller; 0 is taken as the first.
  uint32_t f = frame ? frame - 1 : 0;
  // Numbers past the table and the current frame are ignored. The ring frame can be reached, as
  // entries includes it.
  if (f >= s->entries || f == m->CurrentFrame) return;
  SoundEndForget(m);  // the pass that was to end is left
  // Set before SeekFrame, which works from it. The frames in between are neither decoded nor their
  // palettes applied, so the picture builds on what the output already holds.
  m->CurrentFrame = f;
  SeekFrame(m);
  UnpackFrame(m);
}

}  // extern "C"
