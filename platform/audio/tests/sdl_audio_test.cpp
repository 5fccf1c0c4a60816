// The SDL back end end to end, without a sound card: SDL's disk driver writes
// exactly what reached the device to a file (at real-time pace, so these
// play a fraction of a second), the dummy driver runs the callbacks without
// output, and a driver that does not exist stands for a machine without sound.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "audio/audio.h"
#include "test_block.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits until cond() holds; the minute is only a guard against a hang (a
// loaded machine may run the device thread late, never this late).
constexpr auto kHangGuard = std::chrono::seconds(60);
template <class Cond>
bool WaitFor(Cond cond) {
  const auto end = Clock::now() + kHangGuard;
  while (!cond()) {
    if (Clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

Bytes NonZeroPattern(size_t n, uint8_t seed) {
  Bytes b(n, 0);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(1 + (seed + i * 13) % 255);
  return b;
}

void Put16(Bytes& b, size_t at, int16_t v) {
  b[at] = static_cast<uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
int16_t Get16(const Bytes& b, size_t at) { return static_cast<int16_t>(b[at] | (b[at + 1] << 8)); }


// Each test picks its SDL driver through the environment before opening.
class SdlAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    AudioUseFakeDevices(false);
    char name[] = "/tmp/flivo_disk_audio_XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    file_ = name;
  }
  void TearDown() override {
    std::remove(file_.c_str());
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
  }
  void UseDiskDriver() {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file_.c_str(), 1);
  }
  Bytes Captured() const {
    std::ifstream in(file_, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  std::string file_;
};

TEST_F(SdlAudio, DiskDriverCapturesExactlyTheBlocksInOrder) {
  UseDiskDriver();
  WaveOutDevice* dev = WaveOutOpen(PcmFormat{2, 44100, 16});
  ASSERT_NE(dev, nullptr);
  // b ends inside a frame that c completes.
  Block probe(NonZeroPattern(4, 1)), a(NonZeroPattern(44100, 2)), b(NonZeroPattern(4413, 3)), c(NonZeroPattern(3, 4));
  WaveOutWrite(dev, &probe.hdr);
  ASSERT_TRUE(WaitFor([&] { return probe.Done(); }));
  WaveOutWrite(dev, &a.hdr);
  WaveOutWrite(dev, &b.hdr);
  WaveOutWrite(dev, &c.hdr);
  ASSERT_TRUE(WaitFor([&] {
    WaveOutPoll(dev);
    return a.Done() && b.Done() && c.Done();
  }));
  WaveOutClose(dev);
  const Bytes captured = Captured();
  // What is not ours is silence (zeros, and the blocks hold no zero byte),
  // between whole frames.
  Bytes ours;
  for (uint8_t c : captured)
    if (c) ours.push_back(c);
  EXPECT_EQ(ours, probe.data + a.data + b.data + c.data);
  EXPECT_EQ(captured.size() % 4, 0u);
  // a (a quarter second), b and c were queued together: no gap between them.
  EXPECT_NE(captured.find(a.data + b.data + c.data), Bytes::npos);
}

TEST_F(SdlAudio, MonoGoesToBothSidesWithTheirOwnVolume) {
  UseDiskDriver();
  WaveOutDevice* dev = WaveOutOpen(PcmFormat{1, 22050, 8});
  ASSERT_NE(dev, nullptr);
  WaveOutSetVolume(dev, 0x8000u << 16 | 0xFFFF);  // right at half
  Block blk(Bytes(2205, 0xC0));
  WaveOutWrite(dev, &blk.hdr);
  ASSERT_TRUE(WaitFor([&] { return blk.Done(); }));
  WaveOutClose(dev);
  const Bytes captured = Captured();
  ASSERT_EQ(captured.size() % 2, 0u);
  size_t frames = 0;
  for (size_t i = 0; i < captured.size(); i += 2) {
    if (captured[i] == 0x80 && captured[i + 1] == 0x80) continue;  // 8-bit silence
    ASSERT_EQ(captured[i], 0xC0) << i;
    ASSERT_EQ(captured[i + 1], 0xA0) << i;
    ++frames;
  }
  EXPECT_EQ(frames, 2205u);
}

TEST_F(SdlAudio, ResetDropsQueuedBlocksAndMarksThemDone) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  WaveOutDevice* dev = WaveOutOpen(PcmFormat{2, 8000, 16});
  ASSERT_NE(dev, nullptr);
  Block a(Bytes(32000, 1)), b(Bytes(32000, 2));  // a second each
  WaveOutWrite(dev, &a.hdr);
  WaveOutWrite(dev, &b.hdr);
  WaveOutReset(dev);
  EXPECT_TRUE(a.Done());
  EXPECT_TRUE(b.Done());
  Block c(Bytes(32000, 3));
  WaveOutWrite(dev, &c.hdr);
  EXPECT_FALSE(c.Done());
  WaveOutClose(dev);
  EXPECT_TRUE(c.Done());
}

// The cursor goes round and round; what it played turns to silence, so the
// ring written once is heard once, and the rest is silence.
TEST_F(SdlAudio, DiskDriverCapturesTheLoopingBufferOnceUnlessWrittenAgain) {
  UseDiskDriver();
  ASSERT_TRUE(LoopAudioAvailable());
  LoopDevice* obj = LoopDeviceCreate();
  ASSERT_NE(obj, nullptr);
  LoopBuffer* buf = LoopBufferCreate(obj, PcmFormat{2, 44100, 16}, 8000, kLoopGlobalFocus);
  ASSERT_NE(buf, nullptr);
  const Bytes ring = NonZeroPattern(8000, 4);
  uint8_t *p1, *p2;
  uint32_t n1, n2;
  // Two locks, the second wrapping round the end.
  ASSERT_TRUE(LoopBufferLock(buf, 0, 6000, &p1, &n1, &p2, &n2));
  EXPECT_EQ(n1, 6000u);
  EXPECT_EQ(n2, 0u);
  std::copy(ring.begin(), ring.begin() + 6000, p1);
  std::fill(p1, p1 + 2000, 0x55);  // overwritten by the wrapped lock below
  LoopBufferUnlock(buf);
  ASSERT_TRUE(LoopBufferLock(buf, 6000, 4000, &p1, &n1, &p2, &n2));
  ASSERT_EQ(n1, 2000u);
  ASSERT_EQ(n2, 2000u);
  std::copy(ring.begin() + 6000, ring.end(), p1);
  std::copy(ring.begin(), ring.begin() + 2000, p2);
  LoopBufferUnlock(buf);
  LoopBufferPlay(buf);
  // Until the cursor has been round once and is a little past the start.
  uint32_t prev = 0;
  bool wrapped = false;
  ASSERT_TRUE(WaitFor([&] {
    uint32_t p = 0;
    LoopBufferGetPosition(buf, &p);
    wrapped = wrapped || p < prev;
    prev = p;
    return wrapped && p >= 2000;
  }));
  LoopBufferStop(buf);
  LoopBufferRelease(buf);
  LoopDeviceRelease(obj);
  const Bytes captured = Captured();
  const size_t first = captured.find_first_not_of(uint8_t{0});
  const size_t last = captured.find_last_not_of(uint8_t{0});
  ASSERT_NE(first, Bytes::npos);
  EXPECT_EQ(captured.substr(first, last + 1 - first), ring);
}

TEST_F(SdlAudio, LoopingBufferVolumeAndPanShapeTheOutput) {
  UseDiskDriver();
  LoopDevice* obj = LoopDeviceCreate();
  ASSERT_NE(obj, nullptr);
  LoopBuffer* buf = LoopBufferCreate(obj, PcmFormat{2, 22050, 16}, 4000, kLoopCtrlVolume | kLoopCtrlPan);
  ASSERT_NE(buf, nullptr);
  uint8_t *p1, *p2;
  uint32_t n1, n2;
  ASSERT_TRUE(LoopBufferLock(buf, 0, 4000, &p1, &n1, &p2, &n2));
  Bytes ring(4000, 0);
  for (size_t i = 0; i < 4000; i += 2) Put16(ring, i, 16000);
  std::copy(ring.begin(), ring.end(), p1);
  LoopBufferUnlock(buf);
  LoopBufferSetVolume(buf, -600);  // about half
  LoopBufferSetPan(buf, -10000);   // full left: right silent
  LoopBufferPlay(buf);
  uint32_t p = 0;
  ASSERT_TRUE(WaitFor([&] {
    LoopBufferGetPosition(buf, &p);
    return p >= 2000;
  }));
  LoopBufferRelease(buf);
  LoopDeviceRelease(obj);
  const Bytes captured = Captured();
  size_t frames = 0;
  for (size_t i = 0; i + 4 <= captured.size(); i += 4) {
    if (Get16(captured, i) == 0 && Get16(captured, i + 2) == 0) continue;
    ASSERT_EQ(Get16(captured, i), 8018) << i;  // 16000 x 32845 / 65535
    ASSERT_EQ(Get16(captured, i + 2), 0) << i;
    ++frames;
  }
  EXPECT_GE(frames, 500u);
}

TEST_F(SdlAudio, NoUsableDriverMeansOpensFailCleanlyAndALaterDriverStillWorks) {
  setenv("SDL_AUDIODRIVER", "flivo-no-such-driver", 1);
  EXPECT_EQ(WaveOutOpen(PcmFormat{2, 22050, 16}), nullptr);
  EXPECT_FALSE(LoopAudioAvailable());
  EXPECT_EQ(LoopDeviceCreate(), nullptr);
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  EXPECT_TRUE(LoopAudioAvailable());
  WaveOutDevice* dev = WaveOutOpen(PcmFormat{2, 22050, 16});
  ASSERT_NE(dev, nullptr);
  Block probe(Bytes(4, 0));
  WaveOutWrite(dev, &probe.hdr);
  EXPECT_TRUE(WaitFor([&] { return probe.Done(); }));
  WaveOutClose(dev);
}

TEST_F(SdlAudio, NoLoopAudioSwitchWinsOverAWorkingDriver) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  setenv("FLIVO_NO_LOOP_AUDIO", "1", 1);
  EXPECT_FALSE(LoopAudioAvailable());
  unsetenv("FLIVO_NO_LOOP_AUDIO");
  EXPECT_TRUE(LoopAudioAvailable());
}

// SDL's disk and dummy drivers open one output device at a time, so the
// threads tests below take one device each. Both run under ThreadSanitizer too.

// The device thread against a caller refilling blocks as they come back done.
TEST_F(SdlAudio, DeviceThreadAgainstACallerRefillingBlocks) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  WaveOutDevice* dev = WaveOutOpen(PcmFormat{2, 44100, 16});
  ASSERT_NE(dev, nullptr);
  Block blocks[2] = {Block(Bytes(1764, 7)), Block(Bytes(1764, 9))};
  blocks[0].hdr.dwFlags = kBlockDone;
  blocks[1].hdr.dwFlags = kBlockDone;
  // Until a dozen blocks have come back and gone out again.
  int written = 0;
  const auto end = Clock::now() + kHangGuard;
  while (written < 12 && Clock::now() < end) {
    WaveOutPoll(dev);
    for (Block& b : blocks) {
      if (!b.Done()) continue;
      b.data[0] = static_cast<uint8_t>(written);  // the caller reuses a done block
      b.hdr.dwFlags.fetch_and(~kBlockDone);
      WaveOutWrite(dev, &b.hdr);
      ++written;
    }
    WaveOutSetVolume(dev, written & 1 ? 0xFFFFFFFFu : 0x80008000u);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(written, 12);
  WaveOutClose(dev);
  EXPECT_TRUE(blocks[0].Done() && blocks[1].Done());
}

// The device thread and a timer-like thread filling the looping buffer ahead
// of its cursor, against the caller changing pan and reading the cursor.
TEST_F(SdlAudio, DeviceThreadAgainstATickerFillingTheLoopingBuffer) {
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  LoopDevice* obj = LoopDeviceCreate();
  ASSERT_NE(obj, nullptr);
  LoopBuffer* buf = LoopBufferCreate(obj, PcmFormat{1, 22050, 16}, 2756, kLoopCtrlVolume | kLoopCtrlPan);
  ASSERT_NE(buf, nullptr);
  LoopBufferPlay(buf);
  std::atomic<bool> stop{false};
  std::atomic<int> fills{0};
  std::thread ticker([&] {
    uint32_t f = 0;
    while (!stop.load()) {
      uint32_t p;
      LoopBufferGetPosition(buf, &p);
      uint8_t *p1, *p2;
      uint32_t n1, n2;
      if ((f >= p || f + 1378 <= p) && LoopBufferLock(buf, f, 1378, &p1, &n1, &p2, &n2)) {
        std::fill(p1, p1 + n1, static_cast<uint8_t>(f / 1378 + 1));
        LoopBufferUnlock(buf);
        f = f ? 0 : 1378;
        fills.fetch_add(1);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
  });
  // Until the cursor has moved and the ticker filled a few times each.
  uint32_t moves = 0, prev = 0;
  const auto end = Clock::now() + kHangGuard;
  for (int i = 0; (moves <= 5 || fills.load() <= 5) && Clock::now() < end; ++i) {
    uint32_t p = 0;
    ASSERT_TRUE(LoopBufferGetPosition(buf, &p));
    ASSERT_LT(p, 2756u);
    moves += p != prev;
    prev = p;
    LoopBufferSetPan(buf, i % 2 ? 5000 : -5000);
    LoopBufferSetVolume(buf, -(i % 10) * 100);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop = true;
  ticker.join();
  EXPECT_GT(moves, 5u);
  EXPECT_GT(fills.load(), 5);
  LoopBufferStop(buf);
  LoopBufferRelease(buf);
  LoopDeviceRelease(obj);
}

}  // namespace
