// Fake devices for tests: they play at the format's byte rate (times the
// configured speed) by PlatformTimeMs, lazily, whenever a call on the device
// brings it up to now, and record the bytes they play up to a limit.
#include <algorithm>
#include <mutex>

#include "audio_internal.h"
#include "clock/clock.h"

namespace audio_detail {

namespace {

constexpr uint32_t kMaxSpeedPercent = 1000;

std::atomic<bool> g_fake{false};
std::atomic<bool> g_openFails{false};
std::atomic<bool> g_neverConsumes{false};
std::atomic<uint32_t> g_speedPercent{100};
std::atomic<uint64_t> g_keepBytes{UINT64_MAX};

std::mutex g_recordMu;  // taken after a device's own lock
std::basic_string<uint8_t> g_played;
FakeAudioLevels g_levels;

void Record(const uint8_t* p, uint32_t n) {
  std::lock_guard<std::mutex> hold(g_recordMu);
  const uint64_t keep = g_keepBytes.load();
  if (g_played.size() < keep) g_played.append(p, size_t(std::min<uint64_t>(n, keep - g_played.size())));
}

// Byte budget earned by the clock: bytes per second x speed, kept exactly
// with the remainder carried between calls.
struct Pace {
  uint32_t bytesPerSecond = 0;
  uint32_t lastMs = 0;
  uint64_t carry = 0;  // in byte-milliseconds x percent

  void Restart() {
    lastMs = PlatformTimeMs();
    carry = 0;
  }
  // Bytes played since the last call.
  uint64_t Take() {
    const uint32_t now = PlatformTimeMs();
    const int32_t elapsed = static_cast<int32_t>(now - lastMs);  // a clock set back counts as no time
    lastMs = now;
    if (g_neverConsumes.load()) {
      carry = 0;
      return 0;
    }
    const uint64_t speed = std::min(g_speedPercent.load(), kMaxSpeedPercent);
    carry += uint64_t(elapsed > 0 ? elapsed : 0) * bytesPerSecond * speed;
    const uint64_t bytes = carry / 100000;
    carry %= 100000;
    return bytes;
  }
};

struct FakeWaveOut final : WaveOutDevice {
  explicit FakeWaveOut(const PcmFormat& f) : WaveOutDevice(f) {
    pace.bytesPerSecond = f.BytesPerSecond();
    pace.Restart();
  }
  bool IsFake() const override { return true; }
  void AdvanceLocked() override {
    const uint64_t budget = pace.Take();
    PullLocked(budget, Record);
    if (queue.empty()) pace.carry = 0;  // idle time earns nothing
  }
  Pace pace;
};

struct FakeLoop final : LoopBuffer {
  FakeLoop(const PcmFormat& f, uint32_t bytes, uint32_t caps) : LoopBuffer(f, bytes, caps) {
    pace.bytesPerSecond = f.BytesPerSecond();
    pace.Restart();
  }
  bool IsFake() const override { return true; }
  void StartLocked() override { pace.Restart(); }
  void AdvanceLocked() override {
    if (!playing) return;
    uint64_t bytes = pace.Take();
    const uint64_t partial = bytes % frame;  // the cursor moves by whole frames
    pace.carry += partial * 100000;
    bytes -= partial;
    const uint32_t size = static_cast<uint32_t>(ring.size());
    while (bytes > 0) {
      const uint32_t k = static_cast<uint32_t>(std::min<uint64_t>(bytes, size - cursor));
      Record(ring.data() + cursor, k);
      SilencePlayedLocked(cursor, k);
      cursor = cursor + k == size ? 0 : cursor + k;
      playedTotal += k;
      bytes -= k;
    }
  }
  Pace pace;
};

}  // namespace

bool FakeDevicesOn() { return g_fake.load(); }

WaveOutDevice* FakeWaveOutOpen(const PcmFormat& format) {
  if (g_openFails.load()) return nullptr;
  return new FakeWaveOut(format);
}

LoopBuffer* FakeLoopBufferCreate(const PcmFormat& format, uint32_t bytes, uint32_t caps) {
  if (g_openFails.load()) return nullptr;
  return new FakeLoop(format, bytes, caps);
}

void FakeNoteWaveVolume(uint32_t leftRight) {
  std::lock_guard<std::mutex> hold(g_recordMu);
  g_levels.waveOutVolume = leftRight;
}
void FakeNoteLoopVolume(int32_t hundredthsDb) {
  std::lock_guard<std::mutex> hold(g_recordMu);
  g_levels.loopVolume = hundredthsDb;
}
void FakeNoteLoopPan(int32_t pan) {
  std::lock_guard<std::mutex> hold(g_recordMu);
  g_levels.loopPan = pan;
}

}  // namespace audio_detail

void AudioUseFakeDevices(bool fake, const FakeAudioConfig& config) {
  using namespace audio_detail;
  g_openFails.store(config.openFails);
  g_neverConsumes.store(config.neverConsumes);
  g_speedPercent.store(config.speedPercent);
  g_keepBytes.store(config.keepBytes);
  g_fake.store(fake);
}

std::basic_string<uint8_t> FakeAudioPlayed() {
  std::lock_guard<std::mutex> hold(audio_detail::g_recordMu);
  return audio_detail::g_played;
}

void FakeAudioClearPlayed() {
  std::lock_guard<std::mutex> hold(audio_detail::g_recordMu);
  audio_detail::g_played.clear();
  audio_detail::g_levels = FakeAudioLevels{};
}

FakeAudioLevels FakeAudioLastLevels() {
  std::lock_guard<std::mutex> hold(audio_detail::g_recordMu);
  return audio_detail::g_levels;
}
