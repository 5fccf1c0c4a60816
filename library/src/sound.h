// Sound tracks: per-track rings fed with each frame's chunk, the timing
// track that paces the pictures, and the sound-system table that one back
// end (block-queue "waveOut" or looping-buffer "DirectSound") fills once per
// process.
#pragma once
#include <cstdint>
#include <functional>

#include "audio/audio.h"
#include "flivo.h"

namespace flivo {

struct SoundTrack;

// The device under the block layer: the waveOut device itself, or the
// DirectSound-style stream.
struct BlockDevice {
  void* (*open)(const PcmFormat& format, uint32_t keptFlags);  // null on failure
  void (*write)(void* dev, WaveBlock* block);
  void (*reset)(void* dev);
  void (*poll)(void* dev);
  void (*close)(void* dev);
  void (*volumePan)(void* dev, uint32_t pan, uint32_t volume);
};

struct SoundTrack {
  // Ring.
  uint8_t* start = nullptr;
  uint8_t* end = nullptr;
  uint8_t* rd = nullptr;
  uint8_t* wr = nullptr;
  uint32_t held = 0;
  uint32_t ringSize = 0;
  // Format.
  uint32_t bytesPerSecond = 0, rate = 0;
  bool wide = false, stereo = false;
  // Timing in bytes of this track (accumulators x 1024).
  uint32_t bytesPerFrame1024 = 0;
  uint32_t expectedEnd1024 = 0;
  uint32_t base = 0;
  uint32_t late1024 = 0;
  uint32_t fedTotal = 0;
  // Counters and flags.
  uint32_t overflows = 0, soundSkips = 0;
  uint32_t fullChunk = 0;
  bool noChunk = false, ranDry = false, drySeen = false;
  // Where the sound of the pass being played ends (in fed-total bytes):
  // nothing beyond it is fed while the end is set.
  bool endSet = false;
  uint32_t endAt = 0;
  // Block layer.
  SoundTrack* next = nullptr;
  void* device = nullptr;
  uint32_t blockSize = 0;
  WaveBlock blocks[2];
  uint8_t* blockMemory = nullptr;
  uint32_t playedBase = 0, segmentStart = 0, segmentBytes = 0, segmentMs = 0;
  uint32_t keptFlags = 0;
  const BlockDevice* dev = nullptr;

  uint8_t Silence() const { return wide ? 0 : 0x80; }
  PcmFormat Format() const {
    PcmFormat f;
    f.channels = stereo ? 2 : 1;
    f.rate = rate;
    f.bitsPerSample = wide ? 16 : 8;
    return f;
  }
};

// The eight operations of the sound-system table.
struct SoundSystem {
  void (*service)();
  bool (*openTrack)(uint32_t keptFlags, SoundTrack* t);
  void (*closeTrack)(SoundTrack* t);
  uint32_t (*played)(SoundTrack* t);
  void (*reset)(SoundTrack* t);
  void (*pause)(SoundTrack* t);
  bool (*resume)(SoundTrack* t);
  void (*volumePan)(uint32_t pan, uint32_t volume, SoundTrack* t);
};

// The block layer over a device: fills a table with its operations.
SoundSystem BlockLayerSystem(const BlockDevice* device);
const BlockDevice* WaveOutDevices();
const BlockDevice* LoopStreamDevices();
// Bytes of the movie's sound not played yet: what its rings hold for the
// devices and what the devices have not played of their blocks (0 without
// sound). A caller that closes a movie after its last frame waits for 0 so
// that the end of the sound is heard.
uint64_t SoundStillQueued(FlivoMovie* movie);
// A device that plays nothing of a movie's queued sound for this long is
// taken to have stopped.
constexpr uint32_t kSoundStallMs = 5000;
// Waits until the movie's queued sound has been played (SoundStillQueued
// gives 0), feeding the devices between looks; turn runs once per round
// (it keeps the program alive and sleeps a little) and gives false to stop
// waiting. True when everything was played; false when turn stopped it or
// the devices played nothing for kSoundStallMs. The end SoundEndsWithPass set
// is forgotten either way.
bool WaitSoundPlayedOut(FlivoMovie* movie, const std::function<bool()>& turn);
// The movie's play stops with the last frame of the pass that starts at the
// current frame (a pass runs to frame FrameCount - 1; from the ring frame it
// runs through frames 1 .. FrameCount - 1): the sound fed from then on ends
// where that frame's sound ends, so that the lead of a further pass (a ring
// frame movie's start, repeated one second ahead) is never played. Called
// before the current frame is done; a seek, a reset at frame 0, a pause or
// WaitSoundPlayedOut forgets it. Sound already handed to the devices beyond
// that end (a pass shorter than the lead) still plays.
void SoundEndsWithPass(FlivoMovie* movie);
void SoundEndForget(FlivoMovie* movie);
// Lets a test choose the back end again (only while no track is open).
void SoundSystemResetForTests();
// Sets the DirectSound-style object to use (null: create one with the first stream).
void LoopStreamUseObject(LoopDevice* object);

}  // namespace flivo
