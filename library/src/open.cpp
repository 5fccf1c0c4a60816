// Opening and closing a movie, and the read path that brings frame bytes
// from the file into memory: a read-ahead ring refilled in 4 KB blocks at
// 4 KB file offsets, or the whole frame data preloaded.
#include <algorithm>
#include <cstring>
#include <new>

#include "alloc.h"
#include "clock/clock.h"
#include "file/file.h"
#include "movie.h"
#include "movielimits.h"
#include "readerror.h"
#include "trees.h"

namespace flivo {

namespace {

// Process-wide settings read by later opens.
int32_t g_frameRateOverride = 0;
// Bytes per second; 0 means no throttling. It is copied into a movie at open, when
// FlivoOpenSimulate is given, so a later change does not reach movies already open.
uint32_t g_simulatedSpeed = 0;

uint32_t Now() { return PlatformTimeMs(); }

// Waits until start + bytes * 1000 / speed milliseconds (simulated device speed).
void Throttle(uint32_t speed, uint32_t start, uint64_t bytes) {
  // Besides meaning "off", a speed of 0 has to leave here because it is the divisor below. With
  // speed 150000, 4096 bytes take 4096 * 1000 / 150000 = 27 ms counted from start, so time the
  // real read already used is not waited for twice.
  if (!speed) return;
  uint64_t until = start + bytes * 1000 / speed;
  uint32_t now = Now();
  if (until > now) PlatformSleepMs(static_cast<uint32_t>(until - now));
}

uint32_t FileRead(FlivoMovieState* s, void* dest, uint32_t count) {
  return PlatformFileRead(s->file, dest, count);
}

// Moves the ring's read side on by n bytes (n <= bytes held up to the wrap point).
void RingConsume(FlivoMovieState* s, uint32_t n) {
  // held, nextPos and rd have to move together: nextPos is the file offset of the byte at rd, and
  // SeekFrame relies on that to find a target inside the ring.
  s->held -= n;
  s->nextPos += n;
  s->rd += n;
  if (s->rd >= s->wrap) {
    s->rd = s->ring;
    // The wrap point may have been moved past ringSize by BackgroundRead. Once the read side has
    // passed it, the end goes back to the nominal one.
    s->wrap = s->ring + s->ringSize;
    if (s->held == 0) s->wr = s->rd;
  }
}

// Forgets the held bytes and lets background reads start again after an end of file. nextPos and
// the file position stay as they are, so the caller has to bring them in line.
void RingEmpty(FlivoMovieState* s) {
  s->ringAtEnd = false;
  s->rd = s->wr = s->ring;
  s->wrap = s->ring + s->ringSize;
  s->held = 0;
}

// Reads up to the next 4 KB file boundary straight into the ring start.
void AlignRead(FlivoMovieState* s, uint64_t pos) {
  // The file must already stand at pos. For pos 10000, 10000 % 4096 = 1808, so 2288 bytes are read
  // and the next read starts at 12288. On a boundary nothing is read and the ring stays empty.
  // nextPos is left to the caller.
  RingEmpty(s);
  if (pos % kRingBlock == 0) return;
  uint32_t want = kRingBlock - static_cast<uint32_t>(pos % kRingBlock);
  uint32_t start = Now();
  uint32_t got = FileRead(s, s->ring, want);
  s->wr = s->ring + got;
  s->held = got;
  s->fgBytes += got;
  Throttle(s->simSpeed, start, got);
  s->fgMs += Now() - start;
}

// Works on a half-opened movie too, since CountedFree ignores null blocks. The state must still
// exist, because the sizes and the memory counter are taken from it; DestroyRecord therefore comes
// after this.
void ReleaseAll(FlivoMovie* m) {
  FlivoMovieState* s = S(m);
  FreeTarget(m);
  CountedFree(m, s->tables, s->tablesSize);
  std::vector<uint32_t>().swap(s->codeTables);
  CountedFree(m, s->tableBlock, s->tableBlockSize);
  CountedFree(m, s->frameBuf, s->frameBufSize);
  // The ring was allocated with one block beyond ringSize, and the same sum must be given back or
  // memNow drifts.
  if (s->ring) CountedFree(m, s->ring, s->ringSize + kRingBlock);
  s->tables = s->tableBlock = s->frameBuf = s->ring = nullptr;
  // A handle passed in by the caller stays open. After a preload the file is already -1, so it is
  // not closed a second time.
  if (s->file >= 0 && !s->callerHandle) PlatformFileClose(s->file);
  s->file = -1;
}

void DestroyRecord(FlivoMovie* m) {
  // Read before the state is deleted. Clearing the record also sets State to null, which makes
  // FlivoClose on caller memory that was already closed return at once.
  bool callerMemory = S(m)->callerMemory;
  delete S(m);
  std::memset(m, 0, sizeof(FlivoMovie));
  if (!callerMemory) AlignedFree(m);
}

// Common way out of FlivoOpen once the state is attached to the record; earlier failures have to
// undo their steps by hand. Caller memory comes back zeroed, including the handle it held.
FlivoMovie* FailOpen(FlivoMovie* m) {
  ReleaseAll(m);
  DestroyRecord(m);
  return nullptr;
}

// Largest sum of sizes over fps consecutive entries, its first entry, and
// the average, over the size table (ring frame included).
void SizeStatistics(FlivoMovieState* s) {
  // The table must have at least one entry, since the average divides by n.
  const uint32_t n = s->entries;
  uint64_t total = 0;
  uint32_t largest = 0;
  for (uint32_t i = 0; i < n; ++i) {
    total += s->sizes[i];
    largest = std::max(largest, s->sizes[i]);
  }
  s->totalFrameBytes = total;
  s->largestFrame = largest;
  s->averageFrameSize = static_cast<uint32_t>(total / n);
  const uint32_t fps = s->fps;
  // Fewer than fps entries follow the first one, so no full window exists and the whole movie
  // counts as the highest second.
  if (n - 1 < fps) {
    s->highestRate = total;
    s->highestStart = 0;
    return;
  }
  // Windows W(i) for i = 1 .. N-1-fps; the window at 0 and the one ending
  // at the last entry are never compared.
  uint64_t best = 0;
  uint32_t bestStart = 0;
  uint64_t w = 0;
  for (uint32_t i = 1; i <= fps && i < n; ++i) w += s->sizes[i];
  for (uint32_t i = 1; i + fps <= n - 1; ++i) {
    // Slides the window by one entry: add the new last size, drop the old first. With fps 2 and
    // sizes 10, 20, 30, 5, 40, W(1) = 50 and W(2) = 50 + 5 - 20 = 35, so the best is 50 from entry
    // 1. A negative difference wraps in 64 bits and still adds up correctly.
    if (i > 1) w += static_cast<uint64_t>(s->sizes[i + fps - 1]) - s->sizes[i - 1];
    if (w > best) {
      best = w;
      bestStart = i;
    }
  }
  s->highestRate = best;
  s->highestStart = bestStart;
}

}  // namespace

// Keeps the first failing frame, counted from 1; later errors do not replace it. Once the flag is
// set, FlivoDoFrame, FlivoWait and FlivoGoto do nothing and FlivoNextFrame just counts on.
void MarkReadError(FlivoMovie* m) {
  FlivoMovieState* s = S(m);
  if (!s->readError) s->errorFrame = m->CurrentFrame + 1;
  s->readError = true;
}

// Frame numbers past the table give 0, so callers may ask before CurrentFrame has been wrapped
// back.
uint32_t FrameSize(const FlivoMovie* m, uint32_t frame) {
  const FlivoMovieState* s = m->State;
  return frame < s->entries ? s->sizes[frame] : 0;
}

void* CountedAlloc(FlivoMovie* m, uint32_t size) {
  void* p = FlivoAlloc(size);
  if (p) {
    FlivoMovieState* s = S(m);
    s->memNow += size;
    s->memHigh = std::max(s->memHigh, s->memNow);
  }
  return p;
}

// size must be the one given to CountedAlloc, because the block itself is not asked. A null block
// returns before the counter is touched.
void CountedFree(FlivoMovie* m, void* block, uint32_t size) {
  if (!block) return;
  AlignedFree(block);
  S(m)->memNow -= size;
}

// Asks for room for a whole block, because the ring is filled in whole blocks to keep file offsets
// aligned. A preloaded movie has no ring and so has nothing pending.
bool BackgroundReadPending(FlivoMovie* m) {
  FlivoMovieState* s = S(m);
  return s->ring && s->file >= 0 && m->CurrentFrame < m->FrameCount && s->ringSize - s->held >= kRingBlock &&
         !s->ringAtEnd;
}

// Returns 0 both when nothing is pending and at the end of the file, which is what ends the fill
// loop in FlivoOpen.
uint32_t BackgroundRead(FlivoMovie* m) {
  FlivoMovieState* s = S(m);
  if (!BackgroundReadPending(m)) return 0;
  uint32_t start = Now();
  // The block may run past ringSize into the spare block. With an 8192-byte ring and wr at 6384,
  // it ends at 10480, inside the 12288 allocated. Unread bytes are not overwritten, as at least
  // one block's worth of the ring was free.
  uint32_t got = FileRead(s, s->wr, kRingBlock);
  s->ringAtEnd = got == 0;
  s->held += got;
  s->wr += got;
  if (s->wr >= s->wrap) {
    // The wrap point becomes the true end of the data, 10480 in that example, so the reader takes
    // the overhang before it returns to the ring's start.
    s->wrap = s->wr;
    s->wr = s->ring;
  }
  s->ringHigh = std::max(s->ringHigh, s->held);
  s->bgBytes += got;
  Throttle(s->simSpeed, start, got);
  s->bgMs += Now() - start;
  return got;
}

// Drains the ring first, then reads large whole blocks straight into dest, and fetches the last
// piece through the ring so that its surplus is kept for the next call. Returns the bytes
// delivered, fewer than count when the file ends early. dest must have room for count bytes.
uint32_t ReadMovieData(FlivoMovie* m, uint8_t* dest, uint32_t count) {
  FlivoMovieState* s = S(m);
  if (!s->ring) return FileRead(s, dest, count);
  uint32_t start = Now();
  uint64_t fileBytes = 0;
  uint32_t delivered = 0;
  uint32_t left = count;
  for (;;) {
    while (s->held > 0 && left > 0) {
      // Limited by the wrap point, so data that continues at the ring's start takes a second
      // round.
      uint32_t n = std::min<uint32_t>({static_cast<uint32_t>(s->wrap - s->rd), left, s->held});
      std::memcpy(dest + delivered, s->rd, n);
      delivered += n;
      left -= n;
      RingConsume(s, n);
    }
    if (left == 0) break;
    ServiceSound(m);
    while (left > kRingBlock) {
      // Whole blocks up to 16 KB keep the file on 4 KB offsets. With 20000 bytes left, 16384 are
      // read here and the other 3616 come through the ring.
      uint32_t want = std::min<uint32_t>(16384, left & ~(kRingBlock - 1));
      uint32_t got = FileRead(s, dest + delivered, want);
      fileBytes += got;
      delivered += got;
      left -= got;
      // These bytes bypass RingConsume, so the file offset of the next byte has to be moved on
      // here.
      s->nextPos += got;
      ServiceSound(m);
      if (got < want) {
        MarkReadError(m);
        goto done;
      }
    }
    if (left > 0) {
      // The ring is drained at this point; resetting it puts the block at its start. The loop then
      // goes round again to copy out what is still wanted.
      RingEmpty(s);
      uint32_t got = FileRead(s, s->ring, kRingBlock);
      fileBytes += got;
      s->wr = s->ring + got;
      s->held = got;
      s->ringHigh = std::max(s->ringHigh, s->held);
      // A short block is no error as long as it covers what is left: the last block of a file
      // seldom fills 4 KB.
      if (got < kRingBlock && got < left) {
        // Deliver what there is, then flag the short file.
        std::memcpy(dest + delivered, s->rd, got);
        delivered += got;
        RingConsume(s, got);
        MarkReadError(m);
        break;
      }
    }
  }
done:
  s->fgBytes += fileBytes;
  // Bytes served from the ring are not charged, so the simulated delay covers what this call
  // fetched from the file.
  Throttle(s->simSpeed, start, fileBytes);
  s->fgMs += Now() - start;
  return delivered;
}

// Positions the movie at CurrentFrame, which the caller has already set, and brings its bytes into
// memory. It does not split the frame; UnpackFrame has to follow.
void SeekFrame(FlivoMovie* m) {
  FlivoMovieState* s = S(m);
  // Frame 0 starts from an all-black palette and reset sound tracks, so a second pass does not
  // inherit entries from the end of the first.
  if (m->CurrentFrame == 0) {
    std::memset(m->Palette, 0, sizeof(m->Palette));
    ResetSoundTracks(m);
  }
  uint64_t offset = 0;
  // Offsets are not stored, so the sizes before the frame are added up; the cost grows with the
  // frame number.
  for (uint32_t i = 0; i < m->CurrentFrame && i < s->entries; ++i) offset += s->sizes[i];
  if (s->preloaded) {
    s->frameData = s->frameBuf + offset;
    s->loadedFrame = m->CurrentFrame;
    return;
  }
  uint64_t pos = s->frame0Offset + offset;
  // A target inside the ring is reached by dropping bytes, without a seek. The far end is
  // included: then the ring runs empty and the file already stands at pos.
  if (pos >= s->nextPos && pos <= s->nextPos + s->held) {
    uint64_t skip = pos - s->nextPos;
    while (skip > 0) {
      // Stops at the wrap point, as RingConsume cannot step across it in one call.
      uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(skip, s->wrap - s->rd));
      RingConsume(s, n);
      skip -= n;
    }
  } else {
    if (PlatformFileSeek(s->file, static_cast<int64_t>(pos), SeekFrom::Begin) < 0) MarkReadError(m);
    AlignRead(s, pos);
  }
  // Needed after AlignRead, which leaves nextPos alone; ReadMovieData counts on from here.
  s->nextPos = pos;
  m->CurrentFrameSize = FrameSize(m, m->CurrentFrame);
  s->frameData = s->frameBuf;
  if (ReadMovieData(m, s->frameBuf, m->CurrentFrameSize) < m->CurrentFrameSize) MarkReadError(m);
  s->loadedFrame = m->CurrentFrame;
}

void ApplyPaletteRecord(const uint8_t* rec, uint32_t len, uint8_t palette[768]) {
  uint8_t previous[768];
  // Copy runs take their entries from the palette as it was before this record, so a snapshot is
  // needed while the new one is written in place.
  std::memcpy(previous, palette, 768);
  // Spreads 6 bits over 8 by repeating the top two bits at the bottom: 63 becomes 252 | 3 = 255
  // and 32 becomes 128 | 2 = 130.
  auto widen = [](uint8_t v) { return static_cast<uint8_t>(((v & 63) << 2) | ((v & 63) >> 4)); };
  // Byte 0 is the record's length, so codes start at 1. When the codes run out before entry 256,
  // the remaining entries keep their old colours.
  uint32_t k = 0, q = 1;
  while (k < 256 && q < len) {
    uint8_t first = rec[q];
    if (first & 0x80) {  // keep run
      // 0x80 keeps one entry and 0xFF keeps 128, cut off at the palette's end.
      uint32_t n = std::min<uint32_t>((first & 0x7F) + 1, 256 - k);
      std::memcpy(palette + 3 * k, previous + 3 * k, 3 * n);
      k += n;
      q += 1;
    } else if (first & 0x40) {  // copy run from the previous palette
      if (q + 1 >= len) break;
      uint32_t src = rec[q + 1];
      // Also cut off where the source would pass entry 255. The bytes 0x43, 10 copy the four
      // entries 10 to 13.
      uint32_t n = std::min<uint32_t>({(first & 0x3Fu) + 1, 256 - k, 256 - src});
      std::memcpy(palette + 3 * k, previous + 3 * src, 3 * n);
      k += n;
      q += 2;
    } else {  // one new entry
      if (q + 2 >= len) break;
      palette[3 * k] = widen(first);
      palette[3 * k + 1] = widen(rec[q + 1]);
      palette[3 * k + 2] = widen(rec[q + 2]);
      k += 1;
      q += 3;
    }
  }
}

namespace {

// A track chunk whose sound fits its header: a compressed chunk holds its
// unpacked length, and no chunk unpacks to more than TrackChunkMax (+3, a
// partial sample frame). len (word 0) is at least 4 and inside the frame.
bool ChunkFits(const FlivoMovie* m, int t, const uint8_t* chunk) {
  uint32_t len, sound;
  std::memcpy(&len, chunk, 4);
  if (m->TrackFormat[t] & 0x80000000u) {
    // The unpacked length is the second word, so a compressed chunk needs 8 bytes before that word
    // may be read.
    if (len < 8) return false;
    std::memcpy(&sound, chunk + 4, 4);
  } else {
    sound = len - 4;
  }
  return uint64_t{sound} <= uint64_t{m->TrackChunkMax[t]} + 3;
}

}  // namespace

// Makes CurrentFrame ready for FlivoDoFrame: wraps the frame number at the end of the movie, then
// finds the frame's pieces and applies its palette. The palette is applied here and not while
// decoding, so frames skipped for lateness still keep it up to date.
void UnpackFrame(FlivoMovie* m) {
  FlivoMovieState* s = S(m);
  s->released = false;
  if (m->CurrentFrame >= m->FrameCount) {
    bool ringFrame = m->HeaderFlags & 1;
    // With 100 frames and no ring frame, number 100 goes back to 0. With a ring frame, 100 is that
    // extra entry, and 101 goes on at 1 because the ring frame has taken the place of frame 0.
    if (!ringFrame) {
      m->CurrentFrame = 0;
      SeekFrame(m);
    } else if (m->CurrentFrame > m->FrameCount) {
      m->CurrentFrame = 1;
      SeekFrame(m);
    } else if (!s->preloaded && s->loadedFrame != m->FrameCount) {
      // FlivoNextFrame does not load the ring frame, so it is read here, unless SeekFrame has just
      // loaded it.
      s->frameData = s->frameBuf;
      m->CurrentFrameSize = FrameSize(m, m->FrameCount);
      if (ReadMovieData(m, s->frameBuf, m->CurrentFrameSize) < m->CurrentFrameSize) MarkReadError(m);
      s->loadedFrame = m->FrameCount;
    }
  }

  // Split the frame into palette record, track chunks and video data. A
  // piece that is too short or runs past the frame ends the frame there.
  const uint32_t size = FrameSize(m, m->CurrentFrame);
  const uint8_t type = m->CurrentFrame < s->entries ? s->types[m->CurrentFrame] : 0;
  const uint8_t* p = s->frameData;
  const uint8_t* end = p + size;
  s->palette = nullptr;
  for (auto& c : s->chunk) c = nullptr;
  s->video = nullptr;
  s->videoSize = 0;
  bool intact = true;
  if (type & 1) {
    // The first byte gives the record's length in 4-byte units, that byte included. A length of 0
    // counts as damage.
    uint32_t len = p < end ? 4u * *p : 0;
    if (len == 0 || len > static_cast<uint32_t>(end - p)) {
      intact = false;
    } else {
      s->palette = p;
      ApplyPaletteRecord(p, len, m->Palette);
      p += len;
    }
  }
  for (int t = 0; t < 7 && intact; ++t) {
    // Bit 0 of the type is the palette; bits 1 to 7 stand for tracks 0 to 6, whose chunks follow
    // in that order.
    if (!(type & (2u << t))) continue;
    if (end - p < 4) {
      intact = false;
      break;
    }
    uint32_t len;
    std::memcpy(&len, p, 4);
    if (len < 4 || len > static_cast<uint32_t>(end - p) || !ChunkFits(m, t, p)) {
      intact = false;
      break;
    }
    s->chunk[t] = p;
    p += len;
  }
  // The video data has no length of its own: it is what remains after the other pieces.
  if (intact) {
    s->video = p;
    s->videoSize = static_cast<uint32_t>(end - p);
  } else {
    MarkReadError(m);
  }
  m->NewPalette = (s->palette && s->paletteDelivered != m->CurrentFrame) ? 1 : 0;
}

uint32_t ReadErrorFrame(FlivoMovie* m) {
  if (!m || !m->State->readError) return 0;
  // 0 means no error to callers, so an error is reported as at least 1.
  return std::max<uint32_t>(m->State->errorFrame, 1);
}

uint32_t ReadAllFrames(FlivoMovie* m) {
  const uint32_t frames = m->FrameCount + (m->HeaderFlags & 1);
  for (uint32_t i = 0; i < frames && !ReadErrorFrame(m); ++i) {
    FlivoDoFrame(m);
    // No step after the last frame, which would wrap round and load the start again.
    if (i + 1 < frames) FlivoNextFrame(m);
  }
  return ReadErrorFrame(m);
}

}  // namespace flivo

using namespace flivo;

extern "C" {

void FlivoFrameRate(int32_t rate) {
  // A positive rate is in frames per second and becomes a negative period in 10-microsecond units:
  // 25 gives -4000, which is 40 ms. Zero and negative values are taken as frame rate codes
  // unchanged.
  g_frameRateOverride = rate > 0 ? -(100000 / rate) : rate;
}

void FlivoSimulate(uint32_t bytesPerSecond) { g_simulatedSpeed = bytesPerSecond; }

FlivoMovie* FlivoOpen(const void* source, uint32_t flags, int32_t extra) {
  if (!source) return nullptr;
  const uint32_t start = Now();
  const bool byHandle = flags & FlivoOpenFileHandle;
  const bool callerMemory = byHandle && (flags & FlivoOpenCallerMemory);

  int file;
  if (byHandle) {
    // With caller memory, source points to the record's future place and its first 32 bits hold
    // the handle, which must be read before the record is cleared. Otherwise the pointer value
    // itself is the handle.
    file = callerMemory ? static_cast<int>(*static_cast<const int32_t*>(source))
                        : static_cast<int>(reinterpret_cast<intptr_t>(source));
    if (file < 0) return nullptr;
  } else {
    file = PlatformFileOpen(static_cast<const char*>(source), FileAccess::Read);
    if (file < 0) return nullptr;
  }
  // With a handle, the movie begins at the current file position, so it may lie inside a larger
  // file. Offsets in the state count from the file's start.
  int64_t videoStart = byHandle ? PlatformFileSeek(file, 0, SeekFrom::Current) : 0;
  int64_t fileSize = PlatformFileSize(file);
  if (videoStart < 0 || fileSize < videoStart) {
    if (!byHandle) PlatformFileClose(file);
    return nullptr;
  }
  const uint64_t available = static_cast<uint64_t>(fileSize - videoStart);

  FlivoMovie* m = callerMemory ? static_cast<FlivoMovie*>(const_cast<void*>(source))
                               : static_cast<FlivoMovie*>(FlivoAlloc(sizeof(FlivoMovie)));
  if (!m) {
    if (!byHandle) PlatformFileClose(file);
    return nullptr;
  }
  std::memset(m, 0, sizeof(FlivoMovie));
  FlivoMovieState* s = new (std::nothrow) FlivoMovieState;
  if (!s) {
    if (!callerMemory) AlignedFree(m);
    if (!byHandle) PlatformFileClose(file);
    return nullptr;
  }
  m->State = s;
  s->callerMemory = callerMemory;
  s->callerHandle = byHandle;
  s->file = file;
  s->memNow = s->memHigh = sizeof(FlivoMovie) + sizeof(FlivoMovieState);
  s->frame0Offset = static_cast<uint64_t>(videoStart);
  if (flags & FlivoOpenSimulate) s->simSpeed = g_simulatedSpeed;

  // Header.
  if (available < kHeaderBytes || FileRead(s, m, kHeaderBytes) != kHeaderBytes) return FailOpen(m);
  if (std::memcmp(&m->Magic, "FVO2", 4) != 0) return FailOpen(m);
  // The override is put in before the header check, so it passes through the same check as a code
  // from the file.
  if (flags & FlivoOpenUseFrameRate) m->FrameRateCode = g_frameRateOverride;
  if (!MovieHeaderValid({m->FrameWidth, m->FrameHeight, m->FrameCount, m->FrameRateCode, m->TrackChunkMax,
                         m->TrackFormat}))
    return FailOpen(m);
  FramePeriodOfCode(m->FrameRateCode, &s->period);
  // Whole frames per second, at least 1: a period of 4000 gives 25, one of 200000 (two seconds)
  // gives 1.
  s->fps = s->period ? std::max<uint32_t>(1, 100000 / s->period) : 100000;

  // Tables, checked against what the file holds.
  const uint64_t n = static_cast<uint64_t>(m->FrameCount) + (m->HeaderFlags & 1);
  // Each entry takes a 4-byte size and a 1-byte type. All sizes come first, then all types.
  const uint64_t tableBytes = 5 * n;
  if (kHeaderBytes + tableBytes + m->TreeBlockSize > available || tableBytes + 4 > 0xFFFFFFF0u)
    return FailOpen(m);
  s->entries = static_cast<uint32_t>(n);
  s->tableBlockSize = static_cast<uint32_t>(tableBytes + 4);
  s->tableBlock = static_cast<uint8_t*>(CountedAlloc(m, s->tableBlockSize));
  if (!s->tableBlock) return FailOpen(m);
  s->sizes = reinterpret_cast<uint32_t*>(s->tableBlock);
  s->types = s->tableBlock + 4 * n;
  if (FileRead(s, s->sizes, static_cast<uint32_t>(4 * n)) != 4 * n ||
      FileRead(s, s->types, static_cast<uint32_t>(n)) != n)
    return FailOpen(m);
  s->frame0Offset += tableBytes;

  // Decoder tables. A tree area can never need more than one word per bit
  // of the tree block plus the three slot words.
  uint64_t treeTotal = 0;
  for (uint32_t size : m->TreeTableSize) {
    if (size > 16 + 32 * static_cast<uint64_t>(m->TreeBlockSize)) return FailOpen(m);
    treeTotal += size;
  }
  // The sum is kept in 64 bits, so large header values cannot wrap below this limit.
  if (DecoderTableSize() + treeTotal > (1u << 24)) return FailOpen(m);
  s->tablesSize = static_cast<uint32_t>(DecoderTableSize() + treeTotal);
  s->tables = static_cast<uint8_t*>(CountedAlloc(m, s->tablesSize));
  if (!s->tables) return FailOpen(m);
  {
    const uint32_t scratchSize = static_cast<uint32_t>(
        std::max<uint64_t>(kMinTreeScratch, (m->TreeBlockSize + uint64_t{kTreeScratchPrefix} + 3) & ~uint64_t{3}));
    auto* scratch = static_cast<uint8_t*>(CountedAlloc(m, scratchSize));
    if (!scratch) return FailOpen(m);
    bool ok = FileRead(s, scratch + kTreeScratchPrefix, m->TreeBlockSize) == m->TreeBlockSize &&
              BuildTrees(scratch, m->TreeBlockSize, s->tables, m->TreeTableSize[0], m->TreeTableSize[1],
                         m->TreeTableSize[2], m->TreeTableSize[3]);
    // Freed before the result is looked at, since FailOpen does not know about this block.
    CountedFree(m, scratch, scratchSize);
    if (!ok) return FailOpen(m);
    // Without room for the extra tables the decoder walks long codes bit by bit.
    try {
      BuildCodeTables(s->tables, &s->codeTables);
    } catch (const std::bad_alloc&) {
      std::vector<uint32_t>().swap(s->codeTables);
    }
  }
  s->frame0Offset += kHeaderBytes + m->TreeBlockSize;

  // Frame data: the size table must fit in the file.
  SizeStatistics(s);
  if (s->totalFrameBytes > available - (s->frame0Offset - static_cast<uint64_t>(videoStart)))
    return FailOpen(m);
  const uint64_t total = s->totalFrameBytes;
  uint32_t keptPreload = 0;
  bool preload = flags & FlivoOpenPreload;
  if (!preload) {
    uint64_t ring;
    if (extra == -1) {
      // Automatic size: a quarter of the frame data but no more than the highest second, and at
      // least 12 KB. With 1000000 bytes and a highest second of 200000 this gives 200000, rounded
      // up to 200704 below.
      ring = s->period ? std::min<uint64_t>(total / 4, s->highestRate) : std::min<uint64_t>(total / 4, 0x3000);
      ring = std::max<uint64_t>(ring, 0x3000);
    } else {
      ring = static_cast<uint32_t>(extra);
    }
    ring = std::max<uint64_t>((ring + kRingBlock - 1) & ~uint64_t{kRingBlock - 1}, 8192);
    // A ring nearly as large as the data gains nothing over preloading. For 15000 bytes the
    // 12288-byte minimum reaches 4/5 of the data (12000), so the movie is preloaded and OpenFlags
    // reports it.
    if (ring >= 4 * total / 5) {
      preload = true;
      keptPreload = FlivoOpenPreload;
    } else {
      if (ring + kRingBlock > 0xFFFFFFF0u) return FailOpen(m);
      s->ringSize = static_cast<uint32_t>(ring);
      s->ring = static_cast<uint8_t*>(CountedAlloc(m, s->ringSize + kRingBlock));
      if (!s->ring) return FailOpen(m);
      RingEmpty(s);
    }
  }
  s->preloaded = preload;
  const uint64_t bufSize = (preload ? total : s->largestFrame) + 8;
  if (bufSize > 0xFFFFFFF0u) return FailOpen(m);
  s->frameBufSize = static_cast<uint32_t>(bufSize);
  s->frameBuf = static_cast<uint8_t*>(CountedAlloc(m, s->frameBufSize));
  if (!s->frameBuf) return FailOpen(m);
  std::memset(s->frameBuf + bufSize - 8, 0, 8);  // the decoder may look past a frame's end
  if (preload) {
    if (FileRead(s, s->frameBuf, static_cast<uint32_t>(total)) != total) return FailOpen(m);
    if (!byHandle) PlatformFileClose(s->file);
    // The whole movie is in memory now. -1 keeps ReleaseAll from closing the file again.
    s->file = -1;
    s->frameData = s->frameBuf;
    s->loadedFrame = 0;
  } else {
    s->nextPos = s->frame0Offset;
    // The header, tables and trees were read in sequence, so the file already stands at frame 0.
    AlignRead(s, s->frame0Offset);
    m->CurrentFrameSize = s->sizes[0];
    s->frameData = s->frameBuf;
    if (ReadMovieData(m, s->frameBuf, m->CurrentFrameSize) < m->CurrentFrameSize) return FailOpen(m);
    s->loadedFrame = 0;
  }

  // Set before UnpackFrame, so that a palette in frame 0 is reported as new.
  s->paletteDelivered = -1;
  UnpackFrame(m);
  s->timingTrack = -1;
  m->OpenFlags = (flags & kKeptFlagsMask) | keptPreload;
  for (int t = 0; t < 7; ++t) {
    // A track that cannot be opened does not fail the movie; its missing bit in OpenFlags tells
    // the caller.
    if ((flags & (FlivoOpenTrack0 << t)) && OpenSoundTrack(m, t)) m->OpenFlags |= FlivoOpenTrack0 << t;
  }
  s->due = kUnsetTime;
  if (flags & FlivoOpenFillBuffer)
    while (BackgroundRead(m) != 0) {
    }

  // Y scale: an open flag overrides the file's interlace/double bits.
  switch (flags & FlivoOpenNoScale) {
    case FlivoOpenInterlace: m->HeaderFlags = (m->HeaderFlags & ~6u) | 2; break;
    case FlivoOpenDouble: m->HeaderFlags = (m->HeaderFlags & ~6u) | 4; break;
    case FlivoOpenNoScale: m->HeaderFlags &= ~6u; break;
    default: break;
  }
  if ((m->HeaderFlags & 6) == 2) m->OpenFlags |= FlivoOpenInterlace;
  if ((m->HeaderFlags & 6) == 4) m->OpenFlags |= FlivoOpenDouble;
  // From here on FrameHeight is the displayed height: 240 coded lines become 480. Playback halves
  // it again whenever it needs the coded height.
  if (m->OpenFlags & FlivoOpenNoScale) m->FrameHeight *= 2;

  s->openTime = Now() - start;
  // Reads done while opening are folded into one total, which FlivoSummary subtracts to report the
  // read time of playback alone.
  s->fgMs += s->bgMs;
  s->fgBytes += s->bgBytes;
  s->bgMs = 0;
  s->bgBytes = 0;
  s->openReadTime = s->fgMs;
  return m;
}

// Sound goes first, then the blocks and the file, and the record last, because the earlier steps
// still use the state.
void FlivoClose(FlivoMovie* m) {
  if (!m || !m->State) return;
  CloseSoundTracks(m);
  ReleaseAll(m);
  DestroyRecord(m);
}

}  // extern "C"
