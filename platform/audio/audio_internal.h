// Shared inside platform_audio: the device objects behind the public handles
// and the helpers that both the SDL and the fake back ends use.
#pragma once
#include <algorithm>
#include <deque>
#include <mutex>
#include <vector>

#include "audio/audio.h"

namespace audio_detail {

constexpr uint32_t kFullGain = 0xFFFF;
constexpr uint32_t kMaxRate = 384000;
constexpr uint32_t kMaxLoopBytes = 0x0FFFFFFF;

// Per-channel gains 0..kFullGain, read by the device thread.
struct Gains {
  std::atomic<uint32_t> left{kFullGain};
  std::atomic<uint32_t> right{kFullGain};
};

bool ValidFormat(const PcmFormat& f);
inline uint32_t SampleBytes(const PcmFormat& f) { return f.bitsPerSample / 8u; }
inline uint32_t FrameBytes(const PcmFormat& f) { return f.channels * SampleBytes(f); }
inline uint8_t SilenceByte(const PcmFormat& f) { return f.bitsPerSample == 8 ? 0x80 : 0; }

// Writes `frames` frames of src (format f) to out as interleaved stereo of the
// same sample size (16-bit little-endian), each side scaled by its gain; a
// mono sample goes to both sides.
void RenderStereo(const uint8_t* src, uint32_t frames, const PcmFormat& f, uint32_t left, uint32_t right,
                  uint8_t* out);
// Gain for an attenuation in hundredths of a decibel (-10000 and below: 0).
uint32_t DbGain(int32_t hundredthsDb);

// The SDL back end (sdl_audio.cpp).
WaveOutDevice* SdlWaveOutOpen(const PcmFormat& format);
bool SdlLoopAudioUsable();
LoopDevice* SdlLoopDeviceCreate();
void SdlLoopDeviceRelease(LoopDevice* dev);
LoopBuffer* SdlLoopBufferCreate(const PcmFormat& format, uint32_t bytes, uint32_t caps);

// The fake back end (fake_audio.cpp).
bool FakeDevicesOn();
WaveOutDevice* FakeWaveOutOpen(const PcmFormat& format);
LoopBuffer* FakeLoopBufferCreate(const PcmFormat& format, uint32_t bytes, uint32_t caps);
void FakeNoteWaveVolume(uint32_t leftRight);
void FakeNoteLoopVolume(int32_t hundredthsDb);
void FakeNoteLoopPan(int32_t pan);

}  // namespace audio_detail

// A block-queue device: the queue of written blocks, played in order.
struct WaveOutDevice {
  explicit WaveOutDevice(const PcmFormat& f) : format(f) {}
  virtual ~WaveOutDevice() = default;
  // Brings a clock-driven device up to now (fake devices); with mu held.
  virtual void AdvanceLocked() {}
  virtual bool IsFake() const { return false; }

  // Takes up to n bytes from the queued blocks in order and hands them to
  // sink(data, count); blocks whose bytes are all taken are marked done and
  // leave the queue (empty blocks as soon as they reach the head). With mu
  // held. Returns the bytes taken.
  template <class Sink>
  uint32_t PullLocked(uint64_t n, Sink&& sink) {
    uint32_t taken = 0;
    while (!queue.empty()) {
      WaveBlock* b = queue.front();
      const uint32_t left = b->dwBufferLength - headUsed;
      if (left > 0) {
        if (n == 0) break;
        const uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(left, n));
        sink(b->lpData + headUsed, k);
        headUsed += k;
        taken += k;
        n -= k;
        if (k < left) break;
      }
      queue.pop_front();
      headUsed = 0;
      b->dwFlags.fetch_or(kBlockDone);
    }
    return taken;
  }
  void MarkAllDoneLocked() {
    for (WaveBlock* b : queue) b->dwFlags.fetch_or(kBlockDone);
    queue.clear();
    headUsed = 0;
    DroppedLocked();
  }
  // Forgets anything held back from the dropped blocks (SDL's partial frame).
  virtual void DroppedLocked() {}

  const PcmFormat format;
  std::mutex mu;
  std::deque<WaveBlock*> queue;
  uint32_t headUsed = 0;  // bytes of the head block already played
  audio_detail::Gains gains;
};

// A looping buffer: the ring, its play cursor and the lock state.
struct LoopBuffer {
  LoopBuffer(const PcmFormat& f, uint32_t bytes, uint32_t caps_)
      : format(f), frame(audio_detail::FrameBytes(f)), ring(bytes, audio_detail::SilenceByte(f)), caps(caps_) {}
  virtual ~LoopBuffer() = default;
  // Moves a clock-driven cursor up to now (fake buffers); with mu held.
  virtual void AdvanceLocked() {}
  // Starts the clock of a clock-driven buffer; with mu held.
  virtual void StartLocked() {}
  virtual bool IsFake() const { return false; }
  // Played bytes turn to silence: a writer that falls a lap behind the
  // cursor is heard as silence, never as the lap before again. With mu held.
  void SilencePlayedLocked(uint32_t at, uint32_t n) {
    std::fill_n(ring.begin() + at, n, audio_detail::SilenceByte(format));
  }

  const PcmFormat format;
  const uint32_t frame;
  std::vector<uint8_t> ring;
  const uint32_t caps;
  std::mutex mu;  // held from LoopBufferLock to LoopBufferUnlock
  std::atomic<bool> locked{false};
  uint32_t cursor = 0;
  uint64_t playedTotal = 0;  // bytes the cursor has moved on since creation
  bool playing = false;
  int32_t volume = 0, pan = 0;
  audio_detail::Gains gains;
};

struct LoopDevice {
  bool fake = false;
};
