// Sound tracks of a movie: opening them, feeding each frame's chunks into
// their rings, pacing the pictures by the timing track, pause and resume,
// volume and pan, and reading a frame's sound flat.
#include <algorithm>
#include <cstring>

#include "alloc.h"
#include "movie.h"
#include "sound.h"
#include "soundchunk.h"

namespace flivo {

namespace {

bool g_chosen = false;
SoundSystem g_system{};
int g_openTracks = 0;
uint8_t* g_work = nullptr;  // shared 8 KB work area for compressed chunks

constexpr uint32_t kTrackRecordSize = 256;  // what a track record counts in the movie's memory

// Gives true only for the call that makes the choice, so a second call gives false even though
// waveOut is in use.
bool UseWaveOut() {
  if (g_chosen) return false;
  g_system = BlockLayerSystem(WaveOutDevices());
  g_chosen = true;
  return true;
}

bool EnsureWork(FlivoMovie* m) {
  if (!g_work) g_work = static_cast<uint8_t*>(CountedAlloc(m, kSoundWorkSize));
  return g_work != nullptr;
}

// The sound bytes a chunk of track t carries (0 when damaged or absent).
uint32_t ChunkSoundBytes(const FlivoMovie* m, int t, const uint8_t* chunk) {
  if (!chunk) return 0;
  uint32_t len;
  std::memcpy(&len, chunk, 4);
  // The top format bit marks compressed chunks, whose second word is the unpacked size. The length
  // word counts itself, so a plain chunk of length 1004 carries 1000 bytes.
  if (m->TrackFormat[t] & 0x80000000u) {
    if (len < 8) return 0;
    uint32_t unpacked;
    std::memcpy(&unpacked, chunk + 4, 4);
    return unpacked;
  }
  return len - 4;
}

uint32_t SampleFrameBytes(const SoundTrack* tr) { return (tr->wide ? 2u : 1u) * (tr->stereo ? 2u : 1u); }

// Writes n bytes of silence at the write position, wrapping.
void WriteSilence(SoundTrack* tr, uint32_t n) {
  uint32_t first = std::min<uint32_t>(n, static_cast<uint32_t>(tr->end - tr->wr));
  std::memset(tr->wr, tr->Silence(), first);
  std::memset(tr->start, tr->Silence(), n - first);
  tr->wr += n;
  if (tr->wr >= tr->end) tr->wr -= tr->ringSize;
  tr->held += n;
  tr->fedTotal += n;
}

// Drops the newest n bytes of the ring (not handed to the device yet).
void DropRingTail(SoundTrack* tr, uint32_t n) {
  // Only bytes still held can be taken back; fedTotal goes down with them, so it keeps matching
  // what was really queued.
  n = std::min(n, tr->held);
  tr->held -= n;
  tr->fedTotal -= n;
  tr->wr -= n;
  if (tr->wr < tr->start) tr->wr += tr->ringSize;
}

// late1024 leads expectedEnd1024 by B * 512, half a second of sound, from OpenSoundTrack on.
// Subtracting the old expected end before clearing it keeps that lead; the other order would lose
// it.
void ResetTrack(SoundTrack* tr) {
  g_system.reset(tr);
  tr->endSet = false;
  tr->held = 0;
  tr->base = 0;
  tr->fedTotal = 0;
  tr->rd = tr->wr = tr->start;
  tr->late1024 -= tr->expectedEnd1024;
  tr->expectedEnd1024 = 0;
}

}  // namespace

void SoundSystemResetForTests() {
  if (g_openTracks == 0) g_chosen = false;
}

void ServiceSound(FlivoMovie*) {
  if (g_openTracks > 0) g_system.service();
}

bool OpenSoundTrack(FlivoMovie* m, int t) {
  FlivoMovieState* s = S(m);
  if (!g_chosen) UseWaveOut();
  const uint32_t format = m->TrackFormat[t];
  const uint32_t rate = format & 0xFFFFFF;
  if (!(format & 0x40000000u) || rate == 0) return false;
  const bool wide = format & 0x20000000u, stereo = format & 0x10000000u;
  const uint32_t B = rate * (wide ? 2 : 1) * (stereo ? 2 : 1);
  if (!EnsureWork(m)) return false;
  auto* tr = new (std::nothrow) SoundTrack;
  if (!tr) return false;
  s->memNow += kTrackRecordSize;
  s->memHigh = std::max(s->memHigh, s->memNow);
  // The period counts in 1/100000 second. 44100 bytes per second with a period of 10000 give
  // 4515840, which is 4410 bytes per frame x 1024; the product needs 64 bits on the way.
  tr->bytesPerFrame1024 = static_cast<uint32_t>(uint64_t{B} * 1024 * s->period / 100000);
  tr->late1024 = B * 512;
  // Room for one second and two frames of sound, rounded up to 4096 and at least 8192: 44100 + 2 x
  // 4410 = 52920 becomes 53248.
  const uint64_t ring = std::max<uint64_t>((B + 2ull * (tr->bytesPerFrame1024 / 1024) + 4095) / 4096 * 4096, 8192);
  tr->ringSize = static_cast<uint32_t>(ring);
  tr->start = ring <= 0xFFFFFFF0u ? static_cast<uint8_t*>(CountedAlloc(m, tr->ringSize)) : nullptr;
  auto fail = [&]() {
    s->memNow -= kTrackRecordSize;
    delete tr;
    return false;
  };
  if (!tr->start) return fail();
  tr->end = tr->start + tr->ringSize;
  tr->rd = tr->wr = tr->start;
  tr->bytesPerSecond = B;
  tr->rate = rate;
  tr->wide = wide;
  tr->stereo = stereo;
  if (!g_system.openTrack(m->OpenFlags, tr)) {
    CountedFree(m, tr->start, tr->ringSize);
    return fail();
  }
  tr->fullChunk = m->TrackChunkMax[t] & ~3u;
  s->tracks[t] = tr;
  if (s->timingTrack < 0) s->timingTrack = t;
  ++g_openTracks;
  return true;
}

void CloseSoundTracks(FlivoMovie* m) {
  FlivoMovieState* s = S(m);
  if (s->timingTrack >= 0) {
    for (auto& tr : s->tracks) {
      if (!tr) continue;
      g_system.closeTrack(tr);
      CountedFree(m, tr->start, tr->ringSize);
      s->memNow -= kTrackRecordSize;
      delete tr;
      tr = nullptr;
      --g_openTracks;
    }
    s->timingTrack = -1;
  }
  // This stands outside the test above because FlivoGetTrackData can allocate the work area with
  // no track open. Open tracks of other movies keep it alive.
  if (g_openTracks == 0 && g_work) {
    AlignedFree(g_work);
    g_work = nullptr;
  }
}

void FeedSoundTracks(FlivoMovie* m) {
  FlivoMovieState* s = S(m);
  if (s->timingTrack < 0 || s->soundPaused) return;
  if (s->period) s->pendingRelease = true;
  SoundTrack* timing = s->tracks[s->timingTrack];
  timing->expectedEnd1024 += timing->bytesPerFrame1024;
  timing->late1024 += timing->bytesPerFrame1024;
  // Moves 256000 whole bytes (262144000 / 1024) from the accumulators into base before they near
  // the 32-bit limit; base plus accumulator / 1024 stays the same.
  if (timing->expectedEnd1024 > 262144000u && timing->late1024 > 33554432u) {
    timing->expectedEnd1024 -= 262144000u;
    timing->late1024 -= 262144000u;
    timing->base += 256000;
  }
  for (int t = 0; t < 7; ++t) {
    SoundTrack* tr = s->tracks[t];
    if (!tr) continue;
    uint32_t len = ChunkSoundBytes(m, t, s->chunk[t]);
    if (t == s->timingTrack) {
      tr->noChunk = len == 0;
      if (len == 0) break;  // a frame without timing sound feeds no track
      ServiceSound(m);
    }
    if (len == 0) continue;
    // The sum is taken in 64 bits because len comes from the file. What does not fit is cut to
    // whole sample frames, so the channels stay aligned: 1003 free bytes take 1000 of 16-bit
    // stereo.
    if (uint64_t{tr->held} + len > tr->ringSize) {
      len = (tr->ringSize - tr->held) / SampleFrameBytes(tr) * SampleFrameBytes(tr);
      ++tr->overflows;
    }
    // After the device ran dry, silence first keeps the pictures in their
    // place in the sound. The silence moves the write position on too.
    uint32_t silence = 0;
    // A dry spell is padded in one feed only: that feed sets drySeen, and the next one clears both
    // flags here.
    if (tr->drySeen) tr->ranDry = tr->drySeen = false;
    if (tr->ranDry) {
      tr->drySeen = true;
      if (len < tr->fullChunk && tr->fedTotal != 0) {
        // Fills the chunk up to a full one: 4000 bytes against a fullChunk of 4412 get 412 of
        // silence if the ring has room. len was already cut to the free room, so the subtraction
        // cannot wrap.
        silence = std::min<uint32_t>(tr->fullChunk - len, tr->ringSize - tr->held - len);
        if (silence) {
          ++tr->soundSkips;
          WriteSilence(tr, silence);
          // This silence belongs to no frame, so base moves by it and shifts the expected end and
          // the late point together.
          tr->base += silence;
        }
      }
    }
    if (tr->endSet) {
      // The silence moved the sound on, the end with it; nothing beyond the
      // end goes in.
      tr->endAt += silence;
      const uint32_t room = tr->endAt > tr->fedTotal ? tr->endAt - tr->fedTotal : 0;
      len = std::min(len, room / SampleFrameBytes(tr) * SampleFrameBytes(tr));
      if (len == 0) continue;
    }
    const uint8_t* chunk = s->chunk[t];
    uint32_t chunkLen;
    std::memcpy(&chunkLen, chunk, 4);
    if (m->TrackFormat[t] & 0x80000000u) {
      // A nonzero len means the chunk has at least its two length words, so chunkLen - 8 cannot
      // wrap. The decoder leaves tr->wr alone; it moves on below.
      DecodeSoundChunk(chunk + 8, chunkLen - 8, len, g_work, tr->start, tr->end, tr->wr);
    } else {
      len = std::min(len, chunkLen - 4);
      uint32_t first = std::min<uint32_t>(len, static_cast<uint32_t>(tr->end - tr->wr));
      std::memcpy(tr->wr, chunk + 4, first);
      std::memcpy(tr->start, chunk + 4 + first, len - first);
    }
    tr->fedTotal += len;
    tr->held += len;
    tr->wr += len;
    if (tr->wr >= tr->end) tr->wr -= tr->ringSize;
  }
  // Never wait for sound that was never fed.
  if (timing->base + timing->expectedEnd1024 / 1024 > timing->fedTotal) {
    // The expected end becomes exactly fedTotal, and the late point stays half a second beyond it.
    timing->late1024 -= timing->expectedEnd1024;
    timing->expectedEnd1024 = 0;
    timing->base = timing->fedTotal;
  }
}

// True once the device has played to the late point, half a second past the frame's expected end.
// It then also clears pendingRelease, so it is more than a query. A frame without timing sound is
// never late.
bool IsBehindSound(FlivoMovie* m) {
  FlivoMovieState* s = S(m);
  if (s->timingTrack < 0 || s->soundPaused) return false;
  SoundTrack* timing = s->tracks[s->timingTrack];
  if (timing->noChunk) return false;
  if (g_system.played(timing) >= timing->base + timing->late1024 / 1024) {
    s->pendingRelease = false;
    return true;
  }
  return false;
}

// Needs a timing track: unlike TimingTrackSoundSkips it does not test for one, nor does
// TimingTrackExpectedEnd.
uint32_t TimingTrackPlayed(FlivoMovie* m) { return g_system.played(S(m)->tracks[S(m)->timingTrack]); }

uint32_t TimingTrackSoundSkips(FlivoMovie* m) {
  return S(m)->timingTrack < 0 ? 0 : S(m)->tracks[S(m)->timingTrack]->soundSkips;
}

uint32_t TimingTrackExpectedEnd(FlivoMovie* m) {
  SoundTrack* timing = S(m)->tracks[S(m)->timingTrack];
  return timing->base + timing->expectedEnd1024 / 1024;
}

void SoundEndsWithPass(FlivoMovie* m) {
  if (!m || S(m)->timingTrack < 0) return;
  FlivoMovieState* s = S(m);
  const SoundTrack* timing = s->tracks[s->timingTrack];
  // Frames still to be fed in this pass, the current one included.
  const uint64_t frames = m->CurrentFrame >= m->FrameCount ? m->FrameCount : m->FrameCount - m->CurrentFrame;
  // At frame 40 of 100, 60 frames are left; from the ring frame, 100. Their bytes are summed at x
  // 1024 in 64 bits, since 3000 frames of 4515840 pass 32 bits.
  const uint64_t end = timing->base + (timing->expectedEnd1024 + frames * timing->bytesPerFrame1024) / 1024;
  for (SoundTrack* tr : s->tracks) {
    if (!tr) continue;
    // Another track ends at the same time, in its own bytes.
    uint64_t at = tr == timing ? end : end * tr->bytesPerSecond / timing->bytesPerSecond;
    at = std::min<uint64_t>(at / SampleFrameBytes(tr) * SampleFrameBytes(tr), 0xFFFFFFF0u);
    tr->endSet = true;
    tr->endAt = static_cast<uint32_t>(at);
    if (tr->fedTotal > tr->endAt) DropRingTail(tr, tr->fedTotal - tr->endAt);
  }
}

void SoundEndForget(FlivoMovie* m) {
  if (!m) return;
  for (SoundTrack* tr : S(m)->tracks)
    if (tr) tr->endSet = false;
}

// Leaves everything alone when the timing track was fed nothing yet or when another movie has
// tracks open.
void ResetSoundTracks(FlivoMovie* m) {
  FlivoMovieState* s = S(m);
  if (s->timingTrack < 0 || s->tracks[s->timingTrack]->fedTotal == 0) return;
  int own = 0;
  for (auto* tr : s->tracks) own += tr != nullptr;
  if (own != g_openTracks) return;
  for (auto* tr : s->tracks)
    if (tr) ResetTrack(tr);
}

}  // namespace flivo

using namespace flivo;

extern "C" {

FLIVO_API uint32_t FlivoSoundUseWin(void) { return UseWaveOut() ? 1 : 0; }

FLIVO_API uint32_t FlivoSoundUseDirectSound(void* object) {
  LoopStreamUseObject(static_cast<LoopDevice*>(object));
  if (g_chosen || !LoopAudioAvailable()) return 0;
  g_system = BlockLayerSystem(LoopStreamDevices());
  g_chosen = true;
  return 1;
}

FLIVO_API void FlivoSoundCheck(void) { ServiceSound(nullptr); }

FLIVO_API uint32_t FlivoSoundOnOff(FlivoMovie* m, uint32_t on) {
  if (!m) return 0;
  FlivoMovieState* s = S(m);
  if (!on) {
    if (!s->soundPaused) {
      s->soundPaused = true;
      for (auto* tr : s->tracks) {
        if (!tr) continue;
        g_system.pause(tr);
        tr->endSet = false;
        tr->rd = tr->wr = tr->start;
        tr->fedTotal -= tr->held;
        tr->held = 0;
      }
    }
  } else if (s->soundPaused) {
    for (auto* tr : s->tracks) {
      if (!tr) continue;
      if (!g_system.resume(tr)) {
        // The device is gone: stay paused and let the clock pace the pictures.
        s->soundLost = true;
        return 0;
      }
      const uint32_t p = g_system.played(tr);
      // Timing starts afresh at the device's played position, and late1024 keeps its half-second
      // lead as in ResetTrack.
      tr->base = p;
      tr->late1024 -= tr->expectedEnd1024;
      tr->expectedEnd1024 = 0;
      // The queued sound was dropped and the next chunks lead the picture by
      // a second: a second of silence puts them back in line.
      if (m->CurrentFrame != 0) {
        // Whole sample frames first, then a multiple of 4, as & binds last: 11025 bytes of 8-bit
        // mono become 11024. Unlike the padding in FeedSoundTracks, this silence does not move
        // base.
        uint32_t silence = tr->bytesPerSecond / SampleFrameBytes(tr) * SampleFrameBytes(tr) & ~3u;
        silence = std::min(silence, (tr->ringSize - tr->held) & ~3u);
        if (silence) WriteSilence(tr, silence);
      }
    }
    s->soundPaused = false;
    s->soundLost = false;
  }
  ServiceSound(m);
  return 1;
}

// Looks at the movie's track formats, not the opened tracks, so it also answers for tracks that
// were never opened; one selected track with sound is enough.
FLIVO_API uint32_t FlivoSoundInTrack(FlivoMovie* m, uint32_t mask) {
  if (!m) return 0;
  for (int t = 0; t < 7; ++t) {
    if (!(mask & (FlivoOpenTrack0 << t))) continue;
    if ((m->TrackFormat[t] & 0x40000000u) && (m->TrackFormat[t] & 0xFFFFFF)) return 1;
  }
  return 0;
}

FLIVO_API void FlivoVolumePan(FlivoMovie* m, uint32_t mask, uint32_t volume, uint32_t pan) {
  if (!m || S(m)->timingTrack < 0) return;
  volume = std::min<uint32_t>(volume, 0x10000);
  pan = std::min<uint32_t>(pan, 0x10000);
  // The table's operation takes pan before volume, the reverse of this call.
  for (int t = 0; t < 7; ++t)
    if ((mask & (FlivoOpenTrack0 << t)) && S(m)->tracks[t]) g_system.volumePan(pan, volume, S(m)->tracks[t]);
}

// Reads the current chunk of the lowest track in mask straight from the frame, without touching
// rings or counters, so it works with no track open.
FLIVO_API uint32_t FlivoGetTrackData(FlivoMovie* m, void* dest, uint32_t mask) {
  if (!m || !dest) return 0;
  FlivoMovieState* s = S(m);
  if (s->readError) return 0;
  int t = 0;
  while (t < 7 && !(mask & (FlivoOpenTrack0 << t))) ++t;
  if (t == 7 || !s->chunk[t]) return 0;
  const uint8_t* chunk = s->chunk[t];
  uint32_t chunkLen;
  std::memcpy(&chunkLen, chunk, 4);
  const uint32_t n = ChunkSoundBytes(m, t, chunk);
  // The caller's buffer holds TrackChunkMax + 3 bytes: a chunk claiming more is damaged.
  if (n == 0 || n == 0xFFFFFFFFu || uint64_t{n} > uint64_t{m->TrackChunkMax[t]} + 3) return 0;
  auto* d = static_cast<uint8_t*>(dest);
  if (m->TrackFormat[t] & 0x80000000u) {
    if (!EnsureWork(m)) return 0;
    // The flat buffer is passed as a ring starting at the write position, so output up to 16777216
    // bytes is laid out without wrapping.
    DecodeSoundChunk(chunk + 8, chunkLen - 8, n, g_work, d, d + 16777216, d);
  } else {
    std::memcpy(d, chunk + 4, n);
  }
  return n;
}

}  // extern "C"
