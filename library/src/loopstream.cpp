// The looping-buffer back end: each block the block layer hands over is
// queued, and a 31 ms periodic timer copies queued blocks into the looping
// buffer ahead of its play cursor, as far ahead as the buffer allows. A block
// counts as done once the play cursor has passed its last byte, so that the
// block layer sees the sound as played only when it was (a finish time
// reckoned from the clock at submission runs ahead of the buffer by its
// length, and the sound still in the buffer would be cut at a close). The
// first segments are copied when the buffer starts, right at its cursor, so
// the sound starts as soon as on the block-queue device. The buffer is
// locked before its cursor is read, so the cursor cannot pass the place
// being written, and the cursor's progress is the device's own count of
// bytes played, so a tick late by more than a lap still knows where it is;
// the device turns what it played to silence, so such a tick leaves a gap of
// silence, never old sound played again.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "flivo.h"
#include "sound.h"
#include "timer/timer.h"

namespace flivo {

namespace {

struct Stream {
  LoopBuffer* buffer = nullptr;
  Stream* next = nullptr;
  uint32_t segment = 0, bufferSize = 0, fill = 0;
  uint32_t bytesPerSecond = 0;
  uint8_t silence = 0;
  bool playing = false;
  WaveBlock* first = nullptr;
  WaveBlock* last = nullptr;
  // Since the stream started: bytes copied into the buffer (silence
  // included) and bytes the cursor has passed; blocks copied whole, with the
  // copied count at their last byte.
  uint64_t filled = 0, played = 0;
  uint64_t dataEnd = 0;    // where the queue's bytes copied so far end (silence after them)
  uint64_t startedAt = 0;  // the buffer's played-byte count when the stream started
  bool starting = false;   // the next Advance starts the stream at the cursor
  std::vector<std::pair<uint64_t, WaveBlock*>> copied;
};

// Shared with the timer thread: the stream list, each stream's queue and
// playing flag, and the buffer calls.
std::mutex g_lock;
Stream* g_streams = nullptr;
LoopDevice* g_object = nullptr;
bool g_createdObject = false;
int g_timerUsers = 0;
uint32_t g_periodicId = 0;
std::atomic<int> g_inTimer{0};

constexpr uint32_t kTickMs = 31;

void* StreamOpen(const PcmFormat& format, uint32_t keptFlags) {
  if (!LoopAudioAvailable()) return nullptr;
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_object) {
    g_object = LoopDeviceCreate();
    if (!g_object) return nullptr;
    g_createdObject = true;
  }
  auto* s = new Stream;
  s->bytesPerSecond = format.BytesPerSecond();
  s->segment = (s->bytesPerSecond / 16) & ~3u;
  s->bufferSize = 4 * s->segment;
  uint32_t caps = kLoopGlobalFocus;
  if (keptFlags & FlivoOpenVolumeControl) caps |= kLoopCtrlVolume;
  if (keptFlags & FlivoOpenPanControl) caps |= kLoopCtrlPan;
  s->buffer = s->segment ? LoopBufferCreate(g_object, format, s->bufferSize, caps) : nullptr;
  if (!s->buffer && s->segment) s->buffer = LoopBufferCreate(g_object, format, s->bufferSize, caps & ~kLoopGlobalFocus);
  if (!s->buffer) {
    delete s;
    if (!g_streams && g_createdObject) {
      LoopDeviceRelease(g_object);
      g_object = nullptr;
      g_createdObject = false;
    }
    return nullptr;
  }
  s->silence = format.bitsPerSample == 16 ? 0 : 0x80;
  s->next = g_streams;
  g_streams = s;
  return s;
}

void Advance(Stream* s);

void StreamSubmit(void* dev, WaveBlock* b) {
  auto* s = static_cast<Stream*>(dev);
  bool startTimer = false;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    b->reserved = 0;
    b->lpNext = nullptr;
    b->dwUser = 0;
    b->dwFlags.fetch_and(~kBlockDone);
    if (!s->first) {
      s->first = s->last = b;
    } else {
      s->last->lpNext = b;
      s->last = b;
    }
    if (!s->playing) {
      // The first segments go in at the cursor before the buffer plays.
      s->starting = true;
      Advance(s);
      LoopBufferPlay(s->buffer);
      s->playing = true;
      startTimer = ++g_timerUsers == 1;
    } else {
      Advance(s);  // the block goes in now, over the silence ahead of the cursor
    }
  }
  if (startTimer) {
    TimerBeginPeriod(kTickMs);
    uint32_t id = TimerSetEvent(kTickMs, 0, TimerFunc, 0, true);
    std::lock_guard<std::mutex> hold(g_lock);
    g_periodicId = id;
  }
}

// Copies n bytes from the queue to d (silence past its end); a block
// copied whole waits in the copied list for the cursor.
void FillFromQueue(Stream* s, uint8_t* d, uint32_t n) {
  const uint64_t start = s->filled;
  uint32_t done = 0;
  while (s->first && done < n) {
    WaveBlock* b = s->first;
    const uint32_t k = std::min<uint32_t>(b->dwBufferLength - static_cast<uint32_t>(b->reserved), n - done);
    std::memcpy(d + done, b->lpData + b->reserved, k);
    done += k;
    b->reserved += k;
    if (b->reserved >= b->dwBufferLength) {
      s->first = b->lpNext;
      if (!s->first) s->last = nullptr;
      s->copied.push_back({start + done, b});
    }
  }
  if (done > 0) s->dataEnd = start + done;
  std::memset(d + done, s->silence, n - done);
  s->filled += n;
}

// Marks done the copied blocks whose last byte the cursor has passed.
void MarkPlayed(Stream* s) {
  for (auto it = s->copied.begin(); it != s->copied.end();) {
    if (it->first > s->played) {
      ++it;
      continue;
    }
    it->second->dwFlags.fetch_or(kBlockDone);
    it = s->copied.erase(it);
  }
}

// Copies a segment into the ring at the fill position, wrapping at its end.
void FillSegment(Stream* s, uint8_t* ring) {
  const uint32_t n = std::min(s->segment, s->bufferSize - s->fill);
  FillFromQueue(s, ring + s->fill, n);
  if (n < s->segment) FillFromQueue(s, ring, s->segment - n);
  s->fill = (s->fill + s->segment) % s->bufferSize;
}

// Brings the stream up to its cursor, with the buffer locked so that the
// cursor stands still meanwhile: blocks the cursor has passed are done;
// segments the cursor has left free are filled (a cursor that overtook the
// filling, on a busy machine, is followed from where it is). Called with the
// lock held.
void Advance(Stream* s) {
  uint8_t* ring;
  uint32_t n;
  if (!LoopBufferLock(s->buffer, 0, s->bufferSize, &ring, &n, nullptr, nullptr)) return;
  uint32_t p;
  uint64_t total;
  LoopBufferLockedPosition(s->buffer, &p, &total);
  if (s->starting) {
    s->starting = false;
    s->startedAt = total;
    s->fill = p;
    s->filled = s->dataEnd = 0;
  }
  s->played = total - s->startedAt;
  MarkPlayed(s);
  // Sound waiting in the queue replaces the silence written after the last
  // sound, from the cursor on at the earliest.
  const uint64_t resume = std::max(s->dataEnd, s->played);
  if (s->first && s->filled > resume) {
    s->fill = uint32_t((s->fill + s->bufferSize - (s->filled - resume) % s->bufferSize) % s->bufferSize);
    s->filled = resume;
  }
  if (s->filled < s->played) {
    s->fill = p;
    s->filled = s->played;
  }
  while (s->filled + s->segment - s->played <= s->bufferSize) FillSegment(s, ring);
  LoopBufferUnlock(s->buffer);
}

// Stops a playing stream: every queued block is done at once. True when the
// periodic timer lost its last user; `periodic` is then the timer to end
// (outside the lock).
bool StopStream(Stream* s, uint32_t& periodic) {
  if (!s->playing) return false;
  s->playing = false;
  LoopBufferStop(s->buffer);
  for (WaveBlock* b = s->first; b; b = b->lpNext) b->dwFlags.fetch_or(kBlockDone);
  for (auto& c : s->copied) c.second->dwFlags.fetch_or(kBlockDone);
  s->copied.clear();
  s->first = s->last = nullptr;
  if (--g_timerUsers != 0) return false;
  periodic = g_periodicId;
  g_periodicId = 0;
  return true;
}

void EndTimer(uint32_t periodic) {
  if (periodic) TimerKillEvent(periodic);
  TimerEndPeriod(kTickMs);
}

void StreamReset(void* dev) {
  auto* s = static_cast<Stream*>(dev);
  uint32_t periodic = 0;
  bool lastUser;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    lastUser = StopStream(s, periodic);
  }
  if (lastUser) EndTimer(periodic);
}

void StreamPoll(void*) {}

void StreamClose(void* dev) {
  auto* s = static_cast<Stream*>(dev);
  uint32_t periodic = 0;
  bool lastUser;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    bool listed = false;
    for (Stream** p = &g_streams; *p; p = &(*p)->next) {
      if (*p == s) {
        *p = s->next;
        listed = true;
        break;
      }
    }
    if (!listed) return;
    lastUser = StopStream(s, periodic);
  }
  if (lastUser) EndTimer(periodic);
  {
    std::lock_guard<std::mutex> hold(g_lock);
    LoopBufferRelease(s->buffer);
    if (!g_streams && g_createdObject) {
      LoopDeviceRelease(g_object);
      g_object = nullptr;
      g_createdObject = false;
    }
  }
  delete s;
}

void StreamVolumePan(void* dev, uint32_t pan, uint32_t volume) {
  auto* s = static_cast<Stream*>(dev);
  volume = std::min<uint32_t>(volume, 0x8000);
  std::lock_guard<std::mutex> hold(g_lock);
  LoopBufferSetPan(s->buffer, static_cast<int32_t>(uint64_t{pan} * 20000 / 65536) - 10000);
  LoopBufferSetVolume(s->buffer, static_cast<int32_t>((uint64_t{volume} * 100000 / 0x8000 + 5) / 10) - 10000);
}

const BlockDevice kLoopStream{StreamOpen, StreamSubmit, StreamReset, StreamPoll, StreamClose, StreamVolumePan};

}  // namespace

const BlockDevice* LoopStreamDevices() { return &kLoopStream; }

void LoopStreamUseObject(LoopDevice* object) {
  std::lock_guard<std::mutex> hold(g_lock);
  if (!g_object) {
    g_object = object;
    g_createdObject = false;
  }
}

}  // namespace flivo

using namespace flivo;

extern "C" {

void TimerFunc(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) {
  if (g_inTimer.fetch_add(1) != 0) {
    g_inTimer.fetch_sub(1);
    return;
  }
  {
    std::lock_guard<std::mutex> hold(g_lock);
    for (Stream* s = g_streams; s; s = s->next)
      if (s->playing) Advance(s);
  }
  g_inTimer.fetch_sub(1);
}

// The stream marks its blocks done by the cursor and sets no one-shot
// marks; the export only ends the one-shot timer that called it.
void donemarker(uint32_t id, uint32_t, uintptr_t, uintptr_t, uintptr_t) { TimerKillEvent(id); }

// Sets the window that owns the sound; this platform has no cooperative
// levels, so there is nothing to set.
void SetDirectSoundHWND(void*) {}

}  // extern "C"
