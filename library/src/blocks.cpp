// The block layer under every sound track: two quarter-second blocks per
// track, the 4-byte start-up probe, the feed from the track's ring, and the
// played position interpolated from the clock. The device under it is the
// block-queue device itself, or the looping-buffer stream.
#include <algorithm>
#include <cstring>

#include "alloc.h"
#include "clock/clock.h"
#include "movie.h"
#include "sound.h"

namespace flivo {

namespace {

constexpr uint32_t kProbeLimitMs = 1000;
constexpr uint32_t kCloseLimitMs = 1000;

const BlockDevice* g_device = nullptr;
SoundTrack* g_tracks = nullptr;  // open tracks, newest first

bool Done(const WaveBlock& b) { return b.dwFlags.load() & kBlockDone; }
void MarkDone(WaveBlock& b) { b.dwFlags.fetch_or(kBlockDone); }

// Waits until both blocks are done, at most limitMs; true when they are.
bool WaitBlocks(SoundTrack* t, uint32_t limitMs) {
  const uint32_t start = PlatformTimeMs();
  for (;;) {
    t->dev->poll(t->device);
    if (Done(t->blocks[0]) && Done(t->blocks[1])) return true;
    if (PlatformTimeMs() - start >= limitMs) return false;
    PlatformSleepMs(1);
  }
}

void DeviceClose(SoundTrack* t) {
  if (!t->device) return;
  t->dev->reset(t->device);
  WaitBlocks(t, kCloseLimitMs);
  MarkDone(t->blocks[0]);
  MarkDone(t->blocks[1]);
  t->dev->close(t->device);
  t->device = nullptr;
}

// Opens the device and plays the 4-byte probe; a device that does not
// finish it within a second is unusable.
bool DeviceOpen(SoundTrack* t) {
  t->device = t->dev->open(t->Format(), t->keptFlags);
  if (!t->device) return false;
  for (int i = 0; i < 2; ++i) {
    WaveBlock& b = t->blocks[i];
    b.lpData = t->blockMemory + 32 + i * (t->blockSize + 32);
    b.dwBufferLength = t->blockSize;
    b.dwBytesRecorded = 0;
    b.dwUser = 0;
    b.dwFlags.store(0);
    b.lpNext = nullptr;
    b.reserved = 0;
  }
  MarkDone(t->blocks[1]);
  WaveBlock& probe = t->blocks[0];
  std::memset(probe.lpData, t->Silence(), t->blockSize);
  probe.dwBufferLength = 4;
  t->dev->write(t->device, &probe);
  if (WaitBlocks(t, kProbeLimitMs)) return true;  // block 2 is done: this waits for the probe
  MarkDone(probe);
  DeviceClose(t);
  return false;
}

void Service() {
  for (SoundTrack* t = g_tracks; t; t = t->next) {
    if (!t->device) continue;
    t->dev->poll(t->device);
    const bool done0 = Done(t->blocks[0]), done1 = Done(t->blocks[1]);
    if (done0 && done1) t->ranDry = true;
    if (t->held <= 3 || !(done0 || done1)) continue;
    WaveBlock& b = done0 ? t->blocks[0] : t->blocks[1];
    const uint32_t n = std::min(t->held, t->blockSize);
    uint32_t first = std::min<uint32_t>(n, static_cast<uint32_t>(t->end - t->rd));
    std::memcpy(b.lpData, t->rd, first);
    std::memcpy(b.lpData + first, t->start, n - first);
    t->rd += n;
    if (t->rd >= t->end) t->rd -= t->ringSize;
    t->held -= n;
    b.dwBufferLength = n;
    b.dwFlags.fetch_and(~kBlockDone);
    std::memset(b.lpData + n, t->Silence(), t->blockSize - n);
    t->dev->write(t->device, &b);
    // Played-position model: a new segment starts when everything written
    // before has had time to play.
    const uint32_t now = PlatformTimeMs();
    if (t->segmentStart == 0) {
      t->segmentStart = now;
      t->segmentBytes = n;
    } else if (static_cast<int32_t>(now - (t->segmentStart + t->segmentMs)) > 0) {
      t->playedBase += t->segmentBytes;
      t->segmentStart = now;
      t->segmentBytes = n;
    } else {
      t->segmentBytes += n;
    }
    t->segmentMs = static_cast<uint32_t>(uint64_t{t->segmentBytes} * 1000 / t->bytesPerSecond);
  }
}

}  // namespace

uint64_t SoundStillQueued(FlivoMovie* movie) {
  uint64_t queued = 0;
  if (!movie) return 0;
  for (SoundTrack* t : S(movie)->tracks) {
    if (!t || !t->device || !t->dev) continue;
    t->dev->poll(t->device);
    if (t->held > 3) queued += t->held;  // the feed leaves 3 bytes or fewer unplayed
    for (const WaveBlock& b : t->blocks)
      if (!Done(b)) queued += b.dwBufferLength;
  }
  return queued;
}

bool WaitSoundPlayedOut(FlivoMovie* movie, const std::function<bool()>& turn) {
  uint64_t left = SoundStillQueued(movie);
  uint32_t lastProgress = PlatformTimeMs();
  bool played = true;
  while (left > 0) {
    if (static_cast<int32_t>(PlatformTimeMs() - lastProgress) > static_cast<int32_t>(kSoundStallMs) || !turn()) {
      played = false;
      break;
    }
    FlivoSoundCheck();
    const uint64_t now = SoundStillQueued(movie);
    if (now < left) lastProgress = PlatformTimeMs();
    left = now;
  }
  SoundEndForget(movie);
  return played;
}

namespace {

bool OpenTrack(uint32_t keptFlags, SoundTrack* t) {
  t->dev = g_device;
  t->blockSize = ((t->bytesPerSecond / 4 + 4095) / 4096) * 4096;
  t->blockMemory = static_cast<uint8_t*>(AlignedAllocQuiet(2 * t->blockSize + 64));
  if (!t->blockMemory) return false;
  t->keptFlags = keptFlags;
  if (!DeviceOpen(t)) {
    AlignedFree(t->blockMemory);
    t->blockMemory = nullptr;
    return false;
  }
  t->next = g_tracks;
  g_tracks = t;
  return true;
}

void CloseTrack(SoundTrack* t) {
  if (!g_tracks) return;
  DeviceClose(t);
  AlignedFree(t->blockMemory);
  t->blockMemory = nullptr;
  for (SoundTrack** p = &g_tracks; *p; p = &(*p)->next) {
    if (*p == t) {
      *p = t->next;
      break;
    }
  }
}

uint32_t Played(SoundTrack* t) {
  Service();
  if (t->segmentStart == 0) return 0;
  const uint32_t e = PlatformTimeMs() - t->segmentStart;
  if (e >= t->segmentMs) return t->playedBase + t->segmentBytes;
  return t->playedBase + static_cast<uint32_t>(uint64_t{t->segmentBytes} * e / t->segmentMs);
}

void Reset(SoundTrack* t) {
  if (t->device) t->dev->reset(t->device);
  t->playedBase = t->segmentStart = t->segmentBytes = t->segmentMs = 0;
}

void Pause(SoundTrack* t) { DeviceClose(t); }
bool Resume(SoundTrack* t) { return DeviceOpen(t); }

void VolumePan(uint32_t pan, uint32_t volume, SoundTrack* t) {
  if (t->device) t->dev->volumePan(t->device, pan, volume);
}

}  // namespace

SoundSystem BlockLayerSystem(const BlockDevice* device) {
  g_device = device;
  return SoundSystem{Service, OpenTrack, CloseTrack, Played, Reset, Pause, Resume, VolumePan};
}

// ---- the block-queue device (waveOut)

namespace {

void* WaveOpen(const PcmFormat& format, uint32_t) { return WaveOutOpen(format); }
void WaveWrite(void* dev, WaveBlock* b) { WaveOutWrite(static_cast<WaveOutDevice*>(dev), b); }
void WaveReset(void* dev) { WaveOutReset(static_cast<WaveOutDevice*>(dev)); }
void WavePoll(void* dev) { WaveOutPoll(static_cast<WaveOutDevice*>(dev)); }
void WaveClose(void* dev) { WaveOutClose(static_cast<WaveOutDevice*>(dev)); }

// The setting applies to the whole device: left in the low half, right high.
void WaveVolumePan(void* dev, uint32_t pan, uint32_t volume) {
  volume = std::min<uint32_t>(volume, 0xFFFF);
  const uint32_t right = pan < 0x8000 ? volume * pan / 0x8000 : volume;
  const uint32_t left = pan > 0x8000 ? volume * (0x10000 - pan) / 0x8000 : volume;
  WaveOutSetVolume(static_cast<WaveOutDevice*>(dev), (left & 0xFFFF) | (right << 16));
}

const BlockDevice kWaveOut{WaveOpen, WaveWrite, WaveReset, WavePoll, WaveClose, WaveVolumePan};

}  // namespace

const BlockDevice* WaveOutDevices() { return &kWaveOut; }

}  // namespace flivo
