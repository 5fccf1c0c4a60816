// The private state of an open movie and the library's internal operations
// on it: the read path (ring or preload), positioning, splitting frames and
// the hooks the playback and sound code use.
#pragma once
#include <cstdint>
#include <vector>

#include "decoder.h"
#include "flivo.h"

namespace flivo {
struct SoundTrack;
constexpr uint32_t kUnsetTime = 0xFFFFFFFFu;
constexpr uint32_t kKeptFlagsMask = 0xFFC01FFFu;
constexpr uint32_t kHeaderBytes = 104;
constexpr uint32_t kRingBlock = 4096;

}  // namespace flivo

// Defined at global scope: the public header names it as an opaque type.
struct FlivoMovieState {
  // File.
  int file = -1;
  bool callerHandle = false;
  bool callerMemory = false;
  bool readError = false;
  uint32_t errorFrame = 0;  // 1-based frame that could not be read (0: none)
  uint64_t frame0Offset = 0;  // file offset of frame 0

  // Tables: N frame sizes followed by N frame types (one counted block).
  uint32_t entries = 0;  // N
  uint8_t* tableBlock = nullptr;
  uint32_t tableBlockSize = 0;
  uint32_t* sizes = nullptr;
  uint8_t* types = nullptr;
  uint64_t totalFrameBytes = 0;  // T
  uint32_t largestFrame = 0;

  // Decoder tables and the output target.
  uint8_t* tables = nullptr;
  uint32_t tablesSize = 0;
  std::vector<uint32_t> codeTables;  // the decoder's extra lookup tables (not counted)
  flivo::OutputDescriptor* out = nullptr;
  uint32_t outCounted = 0;      // bytes counted for the descriptor
  flivo::ScreenRecord* screenRecords = nullptr;
  uint8_t* screenArea = nullptr;  // counted block holding the strips of split block rows

  // Frame data.
  uint8_t* frameBuf = nullptr;
  uint32_t frameBufSize = 0;
  uint8_t* frameData = nullptr;  // the current frame's first byte
  int64_t loadedFrame = -1;      // frame whose bytes frameData holds
  const uint8_t* palette = nullptr;
  const uint8_t* chunk[7] = {};
  const uint8_t* video = nullptr;  // null when the frame is damaged: nothing is decoded
  uint32_t videoSize = 0;
  int64_t paletteDelivered = -1;
  bool preloaded = false;

  // Read-ahead ring.
  uint8_t* ring = nullptr;
  uint32_t ringSize = 0;
  uint8_t* wrap = nullptr;
  uint8_t* rd = nullptr;
  uint8_t* wr = nullptr;
  uint32_t held = 0;
  bool ringAtEnd = false;  // the last read-ahead found the end of the file
  uint64_t nextPos = 0;  // file position of the next byte the read path delivers

  // Timing.
  uint32_t period = 0;  // 10-microsecond units
  uint32_t fps = 1;
  uint32_t due = flivo::kUnsetTime;
  bool released = false;
  int walk = 0;  // 0 nothing, 1 decoded, 2 strip pending, 3 last rectangle given
  flivo::DirtyRect pending{};
  uint32_t frameStart = 0, decompressStart = 0, blitStart = 0, firstDoFrame = 0;

  // Sound.
  flivo::SoundTrack* tracks[7] = {};
  int timingTrack = -1;
  bool pendingRelease = false;
  bool soundPaused = false;
  bool soundLost = false;  // a resume failed: the clock paces the pictures

  // Statistics.
  uint64_t fgBytes = 0, bgBytes = 0;
  uint32_t fgMs = 0, bgMs = 0;
  uint32_t ringHigh = 0;
  uint64_t memNow = 0, memHigh = 0;
  uint32_t openTime = 0, openReadTime = 0;
  uint32_t framesPlayed = 0, framesSkipped = 0;
  uint32_t blitMs = 0, decompressMs = 0;
  uint32_t slowestTime = 0, secondTime = 0;
  int64_t slowestFrame = -1, secondFrame = -1;
  uint32_t averageFrameSize = 0;
  uint64_t highestRate = 0;
  uint32_t highestStart = 0;
  uint32_t simSpeed = 0;
};

namespace flivo {

inline FlivoMovieState* S(FlivoMovie* m) { return m->State; }

// Allocates through the bound allocator and adds size to the movie's count.
void* CountedAlloc(FlivoMovie* m, uint32_t size);
// Frees a counted block and takes its size off the count; null is ignored.
void CountedFree(FlivoMovie* m, void* block, uint32_t size);

// Sets the read-error flag for good: a short read or a damaged frame. The
// first such frame is kept for ReadErrorFrame.
void MarkReadError(FlivoMovie* m);

uint32_t ReadMovieData(FlivoMovie* m, uint8_t* dest, uint32_t count);
uint32_t BackgroundRead(FlivoMovie* m);
// True when BackgroundRead would read now.
bool BackgroundReadPending(FlivoMovie* m);
void SeekFrame(FlivoMovie* m);
void UnpackFrame(FlivoMovie* m);
uint32_t FrameSize(const FlivoMovie* m, uint32_t frame);
// Removes the output target (uncounting it).
void FreeTarget(FlivoMovie* m);

// Applies a palette record to the 256-entry palette; never reads past len
// bytes nor fills past entry 255.
void ApplyPaletteRecord(const uint8_t* record, uint32_t len, uint8_t palette[768]);

// Sound tracks (see sound.h); without open tracks these do nothing.
void ServiceSound(FlivoMovie* m);
void FeedSoundTracks(FlivoMovie* m);
bool IsBehindSound(FlivoMovie* m);
bool OpenSoundTrack(FlivoMovie* m, int track);
void CloseSoundTracks(FlivoMovie* m);
void ResetSoundTracks(FlivoMovie* m);
// Bytes of the timing track played so far.
uint32_t TimingTrackPlayed(FlivoMovie* m);
// Silences put into the timing track after its device ran dry (0 without one).
uint32_t TimingTrackSoundSkips(FlivoMovie* m);
// The expected end position of the current frame on the timing track.
uint32_t TimingTrackExpectedEnd(FlivoMovie* m);

}  // namespace flivo
