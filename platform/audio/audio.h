// Sound output devices standing in for winmm's waveOut and DirectSound.
//
// Two device kinds, both PCM (8-bit unsigned or 16-bit signed, mono or
// stereo, interleaved left then right):
//  - a block-queue device (waveOut style): the caller writes blocks; the
//    device plays them in order and sets each block's done flag when its
//    sound has been consumed;
//  - a looping buffer (DirectSound style): a ring of bytes played over and
//    over with a play cursor; the caller locks a range, fills it, unlocks.
//    The bytes the cursor has played turn to silence, so that a caller late
//    by a lap or more is heard as silence, not as old sound played again.
//
// Back ends: SDL2 audio (the real device; SDL_AUDIODRIVER=disk or dummy
// work too), or fake devices driven by the test clock (platform/clock),
// chosen with AudioUseFakeDevices for tests. With no usable device at all,
// opening fails and the caller plays without sound.
//
// Thread safety: done flags are atomics written by the device side and
// read by the caller. Each device takes its own lock in every call and in
// its SDL callback, so calls on one device from several threads (a timer
// thread locking the looping buffer while the caller sets its volume) do not
// overlap; no call waits on anything but that lock. Opening and closing a
// device, and switching to fakes, belong to one thread at a time.
//
// SDL's disk and dummy drivers open one output device at a time: a second
// device (another track, or the looping-buffer probe while a block device is
// open) fails to open there, as it would on a card that cannot mix.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>

struct PcmFormat {
  uint16_t channels = 1;      // 1 or 2
  uint32_t rate = 0;          // samples per second
  uint16_t bitsPerSample = 8;  // 8 or 16
  uint32_t BytesPerSecond() const { return rate * channels * (bitsPerSample / 8u); }
};

// A block header (the 32-byte WAVEHDR of the original, same field roles).
// The DirectSound-style stream of the library reuses dwBytesRecorded (finish
// time), lpNext (queue link) and reserved (bytes already copied).
constexpr uint32_t kBlockDone = 1;  // bit 0 of dwFlags
struct WaveBlock {
  uint8_t* lpData = nullptr;
  uint32_t dwBufferLength = 0;
  uint32_t dwBytesRecorded = 0;
  uintptr_t dwUser = 0;
  std::atomic<uint32_t> dwFlags{0};
  uint32_t dwLoops = 0;
  WaveBlock* lpNext = nullptr;
  uintptr_t reserved = 0;
};

// ---- block-queue device (waveOut style)
struct WaveOutDevice;

// Opens a device for the format; null when no device can be opened or the
// format is not 1..2 channels of 8/16-bit samples at 1..384000 Hz. The SDL
// device always plays stereo (a mono track goes to both sides, so that the
// left/right volume can pan it); SDL starts the device playing silence.
WaveOutDevice* WaveOutOpen(const PcmFormat& format);
// Queues a block (its done flag must be clear); the device sets the flag
// once its dwBufferLength bytes have been played.
void WaveOutWrite(WaveOutDevice* dev, WaveBlock* block);
// Stops playing and marks every queued block done at once.
void WaveOutReset(WaveOutDevice* dev);
// Lets the device update its done flags (fake devices consume here, by the
// test clock; real devices update them from their own thread). Call before
// reading done flags.
void WaveOutPoll(WaveOutDevice* dev);
// Closes the device; queued blocks are marked done first.
void WaveOutClose(WaveOutDevice* dev);
// Left volume in the low 16 bits, right in the high 16 bits (0xFFFF full).
void WaveOutSetVolume(WaveOutDevice* dev, uint32_t leftRight);

// ---- looping buffer device (DirectSound style)
struct LoopDevice;  // the "DirectSound object"
struct LoopBuffer;  // a secondary buffer

// True when looping buffers can be opened at all (the stand-in for
// "DSOUND.DLL is present"): SDL audio initialises and a device opens (tried
// briefly unless a looping buffer is open already); always true with fake
// devices. FLIVO_NO_LOOP_AUDIO=1 in the environment forces false.
bool LoopAudioAvailable();
LoopDevice* LoopDeviceCreate();  // null on failure
void LoopDeviceRelease(LoopDevice* dev);

constexpr uint32_t kLoopCtrlPan = 0x40;
constexpr uint32_t kLoopCtrlVolume = 0x80;
constexpr uint32_t kLoopGlobalFocus = 0x8000;
// A looping buffer of bytes (a multiple of the sample frame), silent at
// first; caps as the flags above. Null on failure.
LoopBuffer* LoopBufferCreate(LoopDevice* dev, const PcmFormat& format, uint32_t bytes, uint32_t caps);
void LoopBufferRelease(LoopBuffer* buf);
void LoopBufferPlay(LoopBuffer* buf);  // starts looping from the play cursor
void LoopBufferStop(LoopBuffer* buf);
// The play cursor (next byte to be played), 0 .. bytes-1.
bool LoopBufferGetPosition(LoopBuffer* buf, uint32_t* play);
// Locks n bytes (1..bytes) from offset (0..bytes-1), wrapping at the buffer
// end into a second part (p2 null and n2 0 when there is none). Until
// LoopBufferUnlock, which the same thread must call, the buffer is held: the
// device waits and other calls on the buffer block; a second Lock fails.
bool LoopBufferLock(LoopBuffer* buf, uint32_t offset, uint32_t n, uint8_t** p1, uint32_t* n1, uint8_t** p2,
                    uint32_t* n2);
void LoopBufferUnlock(LoopBuffer* buf);
// For the thread holding the buffer locked: the play cursor, which stands
// still until the unlock, and the bytes played since the buffer was created,
// every lap counted (a caller late by more than a lap still knows where the
// cursor is in the sound). False when the buffer is not locked.
bool LoopBufferLockedPosition(LoopBuffer* buf, uint32_t* play, uint64_t* played);
// Volume in hundredths of a decibel (0 full, -10000 silent) and pan (-10000
// full left .. 10000 full right); ignored without the matching cap.
void LoopBufferSetVolume(LoopBuffer* buf, int32_t hundredthsDb);
void LoopBufferSetPan(LoopBuffer* buf, int32_t pan);

// ---- fake devices for tests (driven by the test clock)
// Fake devices consume at the format's byte rate by PlatformTimeMs (the test
// clock when enabled), from the moment sound is queued or the buffer plays;
// time with nothing queued is not banked. The config is read as they run.
struct FakeAudioConfig {
  bool openFails = false;      // WaveOutOpen and LoopBufferCreate fail (LoopDeviceCreate still succeeds)
  bool neverConsumes = false;  // nothing is played (a probe never completes, the cursor stands)
  uint32_t speedPercent = 100; // consumption speed relative to the format's byte rate (at most 1000)
  // Of what the devices play, only the first keepBytes are kept for
  // FakeAudioPlayed, so that a long play on the test clock takes no memory
  // beyond what a test reads (a program on the test clock keeps none).
  uint64_t keepBytes = UINT64_MAX;
};
// Switches all later opens to fake devices (or back to SDL with false).
void AudioUseFakeDevices(bool fake, const FakeAudioConfig& config = {});
// What the fake devices played (up to the config's keepBytes), in order (blocks and looping buffer
// bytes), as the caller wrote them: before volume and pan. A copy, so that it
// can be taken while a device is driven from another thread. A fake block
// device plays in WaveOutPoll/Write/Reset/Close, a fake looping buffer in the
// calls on it (the play cursor is brought up to the clock there).
std::basic_string<uint8_t> FakeAudioPlayed();
void FakeAudioClearPlayed();  // also forgets the levels below
// The last volume and pan settings the fake devices accepted (a looping
// buffer accepts them only with the matching cap).
struct FakeAudioLevels {
  uint32_t waveOutVolume = 0xFFFFFFFF;
  int32_t loopVolume = 0;
  int32_t loopPan = 0;
};
FakeAudioLevels FakeAudioLastLevels();
