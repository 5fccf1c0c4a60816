// The looping-buffer back end: each block the block layer hands over is
// queued with the time at which it will have played, and a 31 ms periodic
// timer copies queued blocks into the looping buffer ahead of its play
// cursor. A block counts as done when its finish time has come (marked at
// once, or by a one-shot timer).
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "clock/clock.h"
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
  std::vector<WaveBlock*> blocks;  // every block ever submitted (the track's two)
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

void StreamSubmit(void* dev, WaveBlock* b) {
  auto* s = static_cast<Stream*>(dev);
  bool startTimer = false;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    b->reserved = 0;
    b->lpNext = nullptr;
    b->dwUser = 0;
    b->dwFlags.fetch_and(~kBlockDone);
    if (std::find(s->blocks.begin(), s->blocks.end(), b) == s->blocks.end()) s->blocks.push_back(b);
    const uint32_t now = PlatformTimeMs();
    const uint32_t duration = static_cast<uint32_t>(uint64_t{b->dwBufferLength} * 1000 / s->bytesPerSecond);
    if (!s->first) {
      b->dwBytesRecorded = now + duration;
      s->first = s->last = b;
    } else {
      const uint32_t prev = s->last->dwBytesRecorded;
      b->dwBytesRecorded = (static_cast<int32_t>(prev - now) > 0 ? prev : now) + duration;
      s->last->lpNext = b;
      s->last = b;
    }
    if (!s->playing) {
      LoopBufferPlay(s->buffer);
      s->playing = true;
      startTimer = ++g_timerUsers == 1;
    }
  }
  if (startTimer) {
    TimerBeginPeriod(kTickMs);
    uint32_t id = TimerSetEvent(kTickMs, 0, TimerFunc, 0, true);
    std::lock_guard<std::mutex> hold(g_lock);
    g_periodicId = id;
  }
}

// Marks a block that has left the queue done now or when its time comes.
// Called with the lock held.
void FinishBlock(WaveBlock* b, std::vector<std::pair<uint32_t, WaveBlock*>>& later) {
  const uint32_t now = PlatformTimeMs();
  const int32_t wait = static_cast<int32_t>(b->dwBytesRecorded - now);
  if (wait <= 0)
    b->dwFlags.fetch_or(kBlockDone);
  else
    later.push_back({static_cast<uint32_t>(wait), b});
}

void FillFromQueue(Stream* s, uint8_t* d, uint32_t n, std::vector<std::pair<uint32_t, WaveBlock*>>& later) {
  while (s->first && n > 0) {
    WaveBlock* b = s->first;
    const uint32_t k = std::min<uint32_t>(b->dwBufferLength - static_cast<uint32_t>(b->reserved), n);
    std::memcpy(d, b->lpData + b->reserved, k);
    d += k;
    n -= k;
    b->reserved += k;
    if (b->reserved >= b->dwBufferLength) {
      s->first = b->lpNext;
      if (!s->first) s->last = nullptr;
      FinishBlock(b, later);
    }
  }
  std::memset(d, s->silence, n);
}

// Stops a playing stream: every queued block is done at once. Returns the
// one-shot timers to kill (outside the lock) and whether the periodic timer
// lost its last user.
void StopStream(Stream* s, std::vector<uint32_t>& kill, bool& lastUser) {
  if (!s->playing) return;
  s->playing = false;
  LoopBufferStop(s->buffer);
  for (WaveBlock* b = s->first; b; b = b->lpNext) b->dwFlags.fetch_or(kBlockDone);
  s->first = s->last = nullptr;
  if (--g_timerUsers == 0) {
    lastUser = true;
    kill.push_back(g_periodicId);
    g_periodicId = 0;
  }
}

void KillAll(const std::vector<uint32_t>& ids, bool lastUser) {
  for (uint32_t id : ids)
    if (id) TimerKillEvent(id);
  if (lastUser) TimerEndPeriod(kTickMs);
}

// One-shot marks still pending, by timer id.
std::vector<std::pair<uint32_t, WaveBlock*>> g_pendingMarks;

// Takes the stream's pending marks: their blocks are done now and their
// timers are to be killed (outside the lock). Called with the lock held.
void TakeMarks(Stream* s, std::vector<uint32_t>& kill) {
  for (auto it = g_pendingMarks.begin(); it != g_pendingMarks.end();) {
    if (std::find(s->blocks.begin(), s->blocks.end(), it->second) != s->blocks.end()) {
      it->second->dwFlags.fetch_or(kBlockDone);
      it->second->dwUser = 0;
      kill.push_back(it->first);
      it = g_pendingMarks.erase(it);
    } else {
      ++it;
    }
  }
}

void StreamReset(void* dev) {
  auto* s = static_cast<Stream*>(dev);
  std::vector<uint32_t> kill;
  bool lastUser = false;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    StopStream(s, kill, lastUser);
    TakeMarks(s, kill);
  }
  KillAll(kill, lastUser);
}

void StreamPoll(void*) {}

void StreamClose(void* dev) {
  auto* s = static_cast<Stream*>(dev);
  std::vector<uint32_t> kill;
  bool lastUser = false;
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
    StopStream(s, kill, lastUser);
    TakeMarks(s, kill);
  }
  KillAll(kill, lastUser);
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
  std::vector<std::pair<uint32_t, WaveBlock*>> later;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    for (Stream* s = g_streams; s; s = s->next) {
      if (!s->playing) continue;
      uint32_t p;
      if (!LoopBufferGetPosition(s->buffer, &p)) continue;
      const uint32_t f = s->fill;
      if (!(f >= p || f + s->segment <= p)) continue;
      uint8_t *p1, *p2;
      uint32_t n1, n2;
      if (!LoopBufferLock(s->buffer, f, s->segment, &p1, &n1, &p2, &n2)) continue;
      FillFromQueue(s, p1, n1, later);
      if (p2 && n2) FillFromQueue(s, p2, n2, later);
      s->fill = f + s->segment >= s->bufferSize ? 0 : f + s->segment;
      LoopBufferUnlock(s->buffer);
    }
    for (auto& [wait, b] : later) {
      uint32_t id = TimerSetEvent(wait, 0, donemarker, reinterpret_cast<uintptr_t>(b), false);
      if (!id) {
        b->dwFlags.fetch_or(kBlockDone);
        continue;
      }
      b->dwUser = id;
      g_pendingMarks.push_back({id, b});
    }
  }
  g_inTimer.fetch_sub(1);
}

void donemarker(uint32_t id, uint32_t, uintptr_t block, uintptr_t, uintptr_t) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    auto* b = reinterpret_cast<WaveBlock*>(block);
    for (auto it = g_pendingMarks.begin(); it != g_pendingMarks.end(); ++it) {
      if (it->first == id) {
        if (b->dwUser == id) {
          b->dwFlags.fetch_or(kBlockDone);
          b->dwUser = 0;
        }
        g_pendingMarks.erase(it);
        break;
      }
    }
  }
  TimerKillEvent(id);
}

// Sets the window that owns the sound; this platform has no cooperative
// levels, so there is nothing to set.
void SetDirectSoundHWND(void*) {}

}  // extern "C"
