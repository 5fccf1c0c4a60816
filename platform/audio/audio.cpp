// The public device calls: they pick the SDL or the fake back end at open
// and do the queue, ring and level work both share.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "audio_internal.h"

using namespace audio_detail;

namespace audio_detail {

// Both open calls refuse other formats here, so the code behind them can count on one or two
// channels of one or two bytes.
bool ValidFormat(const PcmFormat& f) {
  return (f.channels == 1 || f.channels == 2) && (f.bitsPerSample == 8 || f.bitsPerSample == 16) && f.rate >= 1 &&
         f.rate <= kMaxRate;
}

namespace {
// The product is formed in 64 bits because a 16-bit sample times a large gain can overflow 32.
// Division rounds towards zero, so quiet negative and positive samples fade alike.
int32_t Scale16(int32_t v, uint32_t gain) { return static_cast<int32_t>(int64_t{v} * gain / int64_t{kFullGain}); }
}  // namespace

// The output has two channels whatever the input has: out needs frames * 2 samples, and a mono
// sample is written to both sides with each side's gain.
void RenderStereo(const uint8_t* src, uint32_t frames, const PcmFormat& f, uint32_t left, uint32_t right,
                  uint8_t* out) {
  const uint32_t sample = SampleBytes(f);
  if (f.channels == 2 && left == kFullGain && right == kFullGain) {
    std::memcpy(out, src, size_t{frames} * 2 * sample);
    return;
  }
  const uint32_t gain[2] = {left, right};
  for (uint32_t i = 0; i < frames; ++i) {
    for (uint32_t side = 0; side < 2; ++side) {
      const uint8_t* s = src + (size_t{i} * f.channels + (f.channels == 2 ? side : 0)) * sample;
      uint8_t* d = out + (size_t{i} * 2 + side) * sample;
      if (sample == 1) {
        // 8-bit samples are unsigned with silence at 128, so the gain works on the distance from
        // it: 228 at half gain is 100 / 2 + 128 = 178.
        d[0] = static_cast<uint8_t>(Scale16(int32_t{s[0]} - 128, gain[side]) + 128);
      } else {
        const int32_t v = static_cast<int16_t>(static_cast<uint16_t>(s[0] | (s[1] << 8)));
        const uint16_t r = static_cast<uint16_t>(static_cast<int16_t>(Scale16(v, gain[side])));
        d[0] = static_cast<uint8_t>(r & 0xFF);
        d[1] = static_cast<uint8_t>(r >> 8);
      }
    }
  }
}

uint32_t DbGain(int32_t hundredthsDb) {
  if (hundredthsDb <= -10000) return 0;
  if (hundredthsDb >= 0) return kFullGain;
  // 2000 is 20 for an amplitude ratio times 100 for hundredths: -2000 gives a tenth of full gain.
  // From -10000 down the result is exact silence.
  return static_cast<uint32_t>(std::lround(kFullGain * std::pow(10.0, hundredthsDb / 2000.0)));
}

}  // namespace audio_detail

// ---- block-queue device

WaveOutDevice* WaveOutOpen(const PcmFormat& format) {
  if (!ValidFormat(format)) return nullptr;
  return FakeDevicesOn() ? FakeWaveOutOpen(format) : SdlWaveOutOpen(format);
}

void WaveOutWrite(WaveOutDevice* dev, WaveBlock* block) {
  if (!dev || !block) return;
  std::lock_guard<std::mutex> hold(dev->mu);
  dev->AdvanceLocked();  // what was queued before has been playing until now
  // The queue holds the caller's pointer, so a block must stay alive while queued, and one already
  // there is not entered twice.
  if (std::find(dev->queue.begin(), dev->queue.end(), block) != dev->queue.end()) return;
  if (!block->lpData && block->dwBufferLength) {  // nothing to play from
    // Marked done at once, so that a caller waiting for the flag is not left waiting.
    block->dwFlags.fetch_or(kBlockDone);
    return;
  }
  dev->queue.push_back(block);
}

void WaveOutReset(WaveOutDevice* dev) {
  if (!dev) return;
  std::lock_guard<std::mutex> hold(dev->mu);
  // Time is brought up to now first, so that what has already played is accounted for before the
  // rest is given up.
  dev->AdvanceLocked();
  dev->MarkAllDoneLocked();
}

void WaveOutPoll(WaveOutDevice* dev) {
  if (!dev) return;
  std::lock_guard<std::mutex> hold(dev->mu);
  dev->AdvanceLocked();
}

void WaveOutClose(WaveOutDevice* dev) {
  if (!dev) return;
  {
    std::lock_guard<std::mutex> hold(dev->mu);
    dev->AdvanceLocked();
    dev->MarkAllDoneLocked();
  }
  delete dev;  // the SDL device stops before the object goes
}

void WaveOutSetVolume(WaveOutDevice* dev, uint32_t leftRight) {
  if (!dev) return;
  // The low half is left and the high half right: 0x80004000 sets left to 0x4000 and right to
  // 0x8000.
  dev->gains.left.store(leftRight & 0xFFFF);
  dev->gains.right.store(leftRight >> 16);
  if (dev->IsFake()) FakeNoteWaveVolume(leftRight);
}

// ---- looping buffer

bool LoopAudioAvailable() {
  const char* off = std::getenv("FLIVO_NO_LOOP_AUDIO");
  if (off && std::strcmp(off, "1") == 0) return false;
  return FakeDevicesOn() || SdlLoopAudioUsable();
}

LoopDevice* LoopDeviceCreate() {
  if (FakeDevicesOn()) return new LoopDevice{true};
  return SdlLoopDeviceCreate();
}

void LoopDeviceRelease(LoopDevice* dev) {
  if (!dev) return;
  // Goes by how the device was made, not by FakeDevicesOn, whose answer may differ by now.
  if (dev->fake)
    delete dev;
  else
    SdlLoopDeviceRelease(dev);
}

LoopBuffer* LoopBufferCreate(LoopDevice* dev, const PcmFormat& format, uint32_t bytes, uint32_t caps) {
  // The size must be whole sample frames, so that the ring wraps between frames and not inside
  // one.
  if (!dev || !ValidFormat(format) || bytes == 0 || bytes > kMaxLoopBytes || bytes % FrameBytes(format)) return nullptr;
  return dev->fake ? FakeLoopBufferCreate(format, bytes, caps) : SdlLoopBufferCreate(format, bytes, caps);
}

// Does nothing on a buffer that is not locked. Otherwise it must run on the thread that locked it,
// as a std::mutex requires.
void LoopBufferUnlock(LoopBuffer* buf) {
  if (!buf || !buf->locked.load()) return;
  buf->locked.store(false);
  buf->mu.unlock();
}

void LoopBufferRelease(LoopBuffer* buf) {
  if (!buf) return;
  LoopBufferUnlock(buf);  // a buffer released while locked is let go first
  {
    std::lock_guard<std::mutex> hold(buf->mu);
    buf->AdvanceLocked();
    buf->playing = false;
  }
  delete buf;  // the SDL device stops before the ring goes
}

void LoopBufferPlay(LoopBuffer* buf) {
  if (!buf) return;
  std::lock_guard<std::mutex> hold(buf->mu);
  if (buf->playing) return;
  buf->StartLocked();
  buf->playing = true;
}

void LoopBufferStop(LoopBuffer* buf) {
  if (!buf) return;
  std::lock_guard<std::mutex> hold(buf->mu);
  // Advances while playing is still set, so that the cursor takes in the sound up to this moment.
  buf->AdvanceLocked();
  buf->playing = false;
}

bool LoopBufferGetPosition(LoopBuffer* buf, uint32_t* play) {
  if (!buf || !play) return false;
  std::lock_guard<std::mutex> hold(buf->mu);
  buf->AdvanceLocked();
  *play = buf->cursor;
  return true;
}

// On success the mutex stays held until LoopBufferUnlock. Calls that take it, such as
// LoopBufferGetPosition, wait until then and must not be made by the locking thread;
// LoopBufferLockedPosition is for that.
bool LoopBufferLock(LoopBuffer* buf, uint32_t offset, uint32_t n, uint8_t** p1, uint32_t* n1, uint8_t** p2,
                    uint32_t* n2) {
  if (!buf || !p1 || !n1) return false;
  const uint32_t size = static_cast<uint32_t>(buf->ring.size());
  if (offset >= size || n == 0 || n > size) return false;
  bool expected = false;
  // A second lock is refused through the flag before the mutex is touched, where the same thread
  // would otherwise block on itself.
  if (!buf->locked.compare_exchange_strong(expected, true)) return false;
  buf->mu.lock();
  buf->AdvanceLocked();  // bytes played so far are played from the old contents
  // A range past the end comes in two parts: in a ring of 1000 bytes, offset 900 and n 300 give
  // 100 bytes there and 200 at the start.
  const uint32_t first = std::min(n, size - offset);
  *p1 = buf->ring.data() + offset;
  *n1 = first;
  if (p2) *p2 = n > first ? buf->ring.data() : nullptr;
  if (n2) *n2 = n - first;
  return true;
}

bool LoopBufferLockedPosition(LoopBuffer* buf, uint32_t* play, uint64_t* played) {
  // Takes no lock because the caller already holds it from LoopBufferLock; without one the call
  // fails.
  if (!buf || !play || !played || !buf->locked.load()) return false;
  *play = buf->cursor;
  *played = buf->playedTotal;
  return true;
}

namespace {
// Recomputes the side gains from volume and pan: a pan towards one side
// attenuates the other by as many hundredths of a decibel.
void UpdateLoopGains(LoopBuffer* buf) {
  // At volume -1000, pan 600 gives left -1600 and leaves right at -1000; a negative pan lowers the
  // right side instead.
  buf->gains.left.store(DbGain(buf->volume - std::max(buf->pan, 0)));
  buf->gains.right.store(DbGain(buf->volume - std::max(-buf->pan, 0)));
}
}  // namespace

namespace {
// Sets volume or pan when the buffer has the cap for it.
void SetLevel(LoopBuffer* buf, uint32_t cap, int32_t LoopBuffer::*level, int32_t value, int32_t lowest,
              int32_t highest, void (*note)(int32_t)) {
  // Without the cap the call is ignored and the old level stays.
  if (!buf || !(buf->caps & cap)) return;
  std::lock_guard<std::mutex> hold(buf->mu);
  // Values out of range are pulled to the nearest limit, so a pan of 12000 is kept, and noted by a
  // fake buffer, as 10000.
  buf->*level = std::clamp(value, lowest, highest);
  UpdateLoopGains(buf);
  if (buf->IsFake()) note(buf->*level);
}
}  // namespace

void LoopBufferSetVolume(LoopBuffer* buf, int32_t hundredthsDb) {
  SetLevel(buf, kLoopCtrlVolume, &LoopBuffer::volume, hundredthsDb, -10000, 0, FakeNoteLoopVolume);
}

void LoopBufferSetPan(LoopBuffer* buf, int32_t pan) {
  SetLevel(buf, kLoopCtrlPan, &LoopBuffer::pan, pan, -10000, 10000, FakeNoteLoopPan);
}
