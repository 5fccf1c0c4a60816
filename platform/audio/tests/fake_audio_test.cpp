// The fake devices on the test clock, and the sample scaling both back ends use.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "audio/audio.h"
#include "test_block.h"
#include "audio/audio_internal.h"
#include "clock/clock.h"

namespace {


Bytes Pattern(size_t n, uint8_t seed) {
  Bytes b(n, 0);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(1 + (seed + i * 7) % 251);
  return b;
}


class FakeAudio : public ::testing::Test {
 protected:
  void SetUp() override {
    PlatformTestClockEnable(true, 5000);
    AudioUseFakeDevices(true);
    FakeAudioClearPlayed();
  }
  void TearDown() override {
    AudioUseFakeDevices(false);
    PlatformTestClockEnable(false);
  }
  static constexpr PcmFormat k8k{1, 8000, 8};  // 8 bytes per millisecond
};

// A capture limit keeps the first bytes only; the device plays on at its
// rate (a long play on the test clock takes no memory for what it played).
TEST_F(FakeAudio, KeepsOnlyTheBytesAskedFor) {
  for (uint64_t keep : {uint64_t(0), uint64_t(50), uint64_t(120), uint64_t(1000)}) {
    SCOPED_TRACE(keep);
    FakeAudioConfig config;
    config.keepBytes = keep;
    AudioUseFakeDevices(true, config);
    FakeAudioClearPlayed();
    WaveOutDevice* dev = WaveOutOpen(k8k);
    ASSERT_NE(dev, nullptr);
    Block a(Pattern(80, 1)), b(Pattern(40, 2));
    WaveOutWrite(dev, &a.hdr);
    WaveOutWrite(dev, &b.hdr);
    PlatformTestClockAdvance(15);
    WaveOutPoll(dev);
    EXPECT_TRUE(a.Done());
    EXPECT_TRUE(b.Done());
    EXPECT_EQ(FakeAudioPlayed(), (a.data + b.data).substr(0, size_t(std::min<uint64_t>(keep, 120))));
    WaveOutClose(dev);
  }
}

TEST_F(FakeAudio, BlocksPlayInOrderAtTheByteRateAndAreDoneWhenConsumed) {
  WaveOutDevice* dev = WaveOutOpen(k8k);
  ASSERT_NE(dev, nullptr);
  Block a(Pattern(80, 1)), b(Pattern(40, 2));
  WaveOutWrite(dev, &a.hdr);
  WaveOutWrite(dev, &b.hdr);
  PlatformTestClockAdvance(5);
  EXPECT_FALSE(a.Done());  // flags move only in the device calls
  WaveOutPoll(dev);
  EXPECT_FALSE(a.Done());
  EXPECT_EQ(FakeAudioPlayed(), a.data.substr(0, 40));
  PlatformTestClockAdvance(5);
  WaveOutPoll(dev);
  EXPECT_TRUE(a.Done());
  EXPECT_FALSE(b.Done());
  PlatformTestClockAdvance(4);
  WaveOutPoll(dev);
  EXPECT_FALSE(b.Done());
  PlatformTestClockAdvance(1);
  WaveOutPoll(dev);
  EXPECT_TRUE(b.Done());
  EXPECT_EQ(FakeAudioPlayed(), a.data + b.data);
  WaveOutClose(dev);
}

TEST_F(FakeAudio, SpeedScalesConsumptionAndFractionsCarryOver) {
  struct Case {
    uint32_t speed, stepMs, steps;
    size_t played;
  };
  // 11025 Hz 8-bit mono: 11.025 bytes per ms.
  for (const Case& c : {Case{100, 1, 40, 441}, Case{50, 2, 20, 220}, Case{200, 10, 1, 220}, Case{100, 3, 7, 231}}) {
    SCOPED_TRACE(c.speed);
    AudioUseFakeDevices(true, FakeAudioConfig{false, false, c.speed});
    FakeAudioClearPlayed();
    WaveOutDevice* dev = WaveOutOpen(PcmFormat{1, 11025, 8});
    ASSERT_NE(dev, nullptr);
    Block blk(Pattern(2000, 3));
    WaveOutWrite(dev, &blk.hdr);
    for (uint32_t i = 0; i < c.steps; ++i) {
      PlatformTestClockAdvance(c.stepMs);
      WaveOutPoll(dev);
    }
    EXPECT_EQ(FakeAudioPlayed(), blk.data.substr(0, c.played));
    WaveOutClose(dev);
  }
}

TEST_F(FakeAudio, IdleTimeIsNotBankedAndEmptyBlocksFinishAtOnce) {
  WaveOutDevice* dev = WaveOutOpen(k8k);
  ASSERT_NE(dev, nullptr);
  PlatformTestClockAdvance(1000);
  WaveOutPoll(dev);
  Block empty(Bytes{}), a(Pattern(16, 4));
  WaveOutWrite(dev, &empty.hdr);
  WaveOutWrite(dev, &a.hdr);
  WaveOutPoll(dev);
  EXPECT_TRUE(empty.Done());
  EXPECT_FALSE(a.Done());
  EXPECT_TRUE(FakeAudioPlayed().empty());
  PlatformTestClockAdvance(2);
  WaveOutPoll(dev);
  EXPECT_TRUE(a.Done());
  // Writing the same queued block twice queues it once.
  Block c(Pattern(16, 5));
  WaveOutWrite(dev, &c.hdr);
  WaveOutWrite(dev, &c.hdr);
  PlatformTestClockAdvance(10);
  WaveOutPoll(dev);
  EXPECT_EQ(FakeAudioPlayed(), a.data + c.data);
  WaveOutClose(dev);
}

TEST_F(FakeAudio, ResetAndCloseMarkQueuedBlocksDoneAndDropTheirRest) {
  for (bool close : {false, true}) {
    SCOPED_TRACE(close ? "close" : "reset");
    FakeAudioClearPlayed();
    WaveOutDevice* dev = WaveOutOpen(k8k);
    ASSERT_NE(dev, nullptr);
    Block a(Pattern(80, 6)), b(Pattern(80, 7));
    WaveOutWrite(dev, &a.hdr);
    WaveOutWrite(dev, &b.hdr);
    PlatformTestClockAdvance(3);  // 24 bytes are played before the stop
    if (close) {
      WaveOutClose(dev);
    } else {
      WaveOutReset(dev);
    }
    EXPECT_TRUE(a.Done());
    EXPECT_TRUE(b.Done());
    EXPECT_EQ(FakeAudioPlayed(), a.data.substr(0, 24));
    if (close) continue;
    // After a reset the device plays again from the next block.
    Block c(Pattern(8, 8));
    WaveOutWrite(dev, &c.hdr);
    PlatformTestClockAdvance(1);
    WaveOutPoll(dev);
    EXPECT_TRUE(c.Done());
    EXPECT_EQ(FakeAudioPlayed(), a.data.substr(0, 24) + c.data);
    WaveOutClose(dev);
  }
}

TEST_F(FakeAudio, NeverConsumingDeviceNeverFinishesTheFourByteProbe) {
  AudioUseFakeDevices(true, FakeAudioConfig{false, true, 100});
  WaveOutDevice* dev = WaveOutOpen(PcmFormat{2, 22050, 16});
  ASSERT_NE(dev, nullptr);
  Block probe(Bytes(4, 0));
  WaveOutWrite(dev, &probe.hdr);
  for (int i = 0; i < 1500; ++i) {
    PlatformSleepMs(1);
    WaveOutPoll(dev);
  }
  EXPECT_FALSE(probe.Done());
  EXPECT_TRUE(FakeAudioPlayed().empty());
  // The switch is read as the device runs: consumption resumes.
  AudioUseFakeDevices(true);
  PlatformTestClockAdvance(1);
  WaveOutPoll(dev);
  EXPECT_TRUE(probe.Done());
  WaveOutClose(dev);
}

TEST_F(FakeAudio, OpenFailureAndBadFormatsGiveNull) {
  AudioUseFakeDevices(true, FakeAudioConfig{true, false, 100});
  EXPECT_EQ(WaveOutOpen(k8k), nullptr);
  LoopDevice* obj = LoopDeviceCreate();
  ASSERT_NE(obj, nullptr);  // the object is there; its buffers fail
  EXPECT_EQ(LoopBufferCreate(obj, k8k, 800, kLoopGlobalFocus), nullptr);
  LoopDeviceRelease(obj);

  AudioUseFakeDevices(true);
  obj = LoopDeviceCreate();
  for (const PcmFormat& f : {PcmFormat{0, 8000, 8}, PcmFormat{3, 8000, 8}, PcmFormat{1, 0, 8}, PcmFormat{1, 8000, 12},
                             PcmFormat{2, 8000, 0}, PcmFormat{2, 4000000, 16}}) {
    EXPECT_EQ(WaveOutOpen(f), nullptr);
    EXPECT_EQ(LoopBufferCreate(obj, f, 4000, 0), nullptr);
  }
  // The buffer size must be whole frames, neither 0 nor beyond the largest buffer.
  const PcmFormat stereo16{2, 8000, 16};
  EXPECT_EQ(LoopBufferCreate(obj, stereo16, 0, 0), nullptr);
  EXPECT_EQ(LoopBufferCreate(obj, stereo16, 4002, 0), nullptr);
  EXPECT_EQ(LoopBufferCreate(obj, stereo16, 0x10000000, 0), nullptr);
  EXPECT_EQ(LoopBufferCreate(nullptr, stereo16, 4000, 0), nullptr);
  LoopDeviceRelease(obj);
  // Null handles are ignored.
  WaveOutWrite(nullptr, nullptr);
  WaveOutPoll(nullptr);
  WaveOutReset(nullptr);
  WaveOutClose(nullptr);
  LoopBufferRelease(nullptr);
  uint32_t pos;
  EXPECT_FALSE(LoopBufferGetPosition(nullptr, &pos));
}

TEST_F(FakeAudio, NoLoopAudioSwitchHidesTheLoopingBuffers) {
  EXPECT_TRUE(LoopAudioAvailable());
  setenv("FLIVO_NO_LOOP_AUDIO", "1", 1);
  EXPECT_FALSE(LoopAudioAvailable());
  unsetenv("FLIVO_NO_LOOP_AUDIO");
}

// ---- looping buffer

class FakeLoop : public FakeAudio {
 protected:
  void SetUp() override {
    FakeAudio::SetUp();
    obj_ = LoopDeviceCreate();
    ASSERT_NE(obj_, nullptr);
  }
  void TearDown() override {
    LoopDeviceRelease(obj_);
    FakeAudio::TearDown();
  }
  // Writes data at offset through Lock/Unlock.
  static void Fill(LoopBuffer* buf, uint32_t offset, const Bytes& data) {
    uint8_t *p1, *p2;
    uint32_t n1, n2;
    ASSERT_TRUE(LoopBufferLock(buf, offset, static_cast<uint32_t>(data.size()), &p1, &n1, &p2, &n2));
    std::copy(data.begin(), data.begin() + n1, p1);
    std::copy(data.begin() + n1, data.end(), p2);
    LoopBufferUnlock(buf);
  }
  static uint32_t Position(LoopBuffer* buf) {
    uint32_t p = 0xFFFFFFFF;
    EXPECT_TRUE(LoopBufferGetPosition(buf, &p));
    return p;
  }
  LoopDevice* obj_ = nullptr;
};

// Locked, the cursor stands still however long its holder takes, and the
// played count keeps every lap the cursor made before.
TEST_F(FakeLoop, LockedPositionHoldsTheCursorAndCountsLaps) {
  const PcmFormat f{2, 8000, 16};  // 32 bytes per ms
  LoopBuffer* buf = LoopBufferCreate(obj_, f, 3200, 0);
  ASSERT_NE(buf, nullptr);
  uint32_t p = 0;
  uint64_t played = 0;
  EXPECT_FALSE(LoopBufferLockedPosition(buf, &p, &played));  // not locked
  LoopBufferPlay(buf);
  PlatformTestClockAdvance(250);  // 8000 bytes: two laps and a half
  uint8_t *p1, *p2;
  uint32_t n1, n2;
  ASSERT_TRUE(LoopBufferLock(buf, 0, 3200, &p1, &n1, &p2, &n2));
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(LoopBufferLockedPosition(buf, &p, &played));
    EXPECT_EQ(p, 1600u);
    EXPECT_EQ(played, 8000u);
    PlatformTestClockAdvance(50);
  }
  LoopBufferUnlock(buf);
  EXPECT_FALSE(LoopBufferLockedPosition(buf, &p, &played));
  LoopBufferRelease(buf);
}

TEST_F(FakeLoop, StartsSilentAndTheCursorMovesWithTheClockOnlyWhilePlaying) {
  const PcmFormat f{2, 8000, 16};  // 32 bytes per ms
  LoopBuffer* buf = LoopBufferCreate(obj_, f, 3200, kLoopGlobalFocus);
  ASSERT_NE(buf, nullptr);
  PlatformTestClockAdvance(50);
  EXPECT_EQ(Position(buf), 0u);
  LoopBufferPlay(buf);
  PlatformTestClockAdvance(40);
  EXPECT_EQ(Position(buf), 1280u);
  PlatformTestClockAdvance(70);  // 110 ms: 3520 bytes, once round
  EXPECT_EQ(Position(buf), 320u);
  LoopBufferStop(buf);
  PlatformTestClockAdvance(500);
  EXPECT_EQ(Position(buf), 320u);
  LoopBufferPlay(buf);
  PlatformTestClockAdvance(1);
  EXPECT_EQ(Position(buf), 352u);
  EXPECT_EQ(FakeAudioPlayed(), Bytes(3552, 0));  // 16-bit silence
  LoopBufferRelease(buf);
}

// The cursor goes round the ring; the bytes it played turn to silence, so a
// ring written once plays once and then silence.
TEST_F(FakeLoop, CursorMovesByWholeFramesAndPlayedBytesTurnToSilence) {
  const PcmFormat f{2, 11025, 16};  // 44.1 bytes per ms, frames of 4
  LoopBuffer* buf = LoopBufferCreate(obj_, f, 400, 0);
  ASSERT_NE(buf, nullptr);
  const Bytes ring = Pattern(400, 9);
  Fill(buf, 0, ring);
  LoopBufferPlay(buf);
  Bytes expected;
  uint64_t total = 0;
  for (int i = 0; i < 30; ++i) {
    PlatformTestClockAdvance(1);
    const uint32_t p = Position(buf);
    EXPECT_EQ(p % 4, 0u);
    total = total + ((p + 400 - (total % 400)) % 400);
  }
  EXPECT_EQ(total, 1320u);  // 30 ms x 44.1 = 1323 bytes, of which whole frames so far
  const Bytes played = FakeAudioPlayed();
  ASSERT_EQ(played.size(), 1320u);
  for (size_t i = 0; i < played.size(); ++i) ASSERT_EQ(played[i], i < 400 ? ring[i] : 0) << i;
  LoopBufferRelease(buf);
}

TEST_F(FakeLoop, LockWrapsIntoTwoPartsAndRefusesBadRangesAndSecondLocks) {
  const PcmFormat f{1, 8000, 8};
  LoopBuffer* buf = LoopBufferCreate(obj_, f, 100, 0);
  ASSERT_NE(buf, nullptr);
  struct Case {
    uint32_t offset, n;
    bool ok;
    uint32_t n1, n2;
  };
  for (const Case& c : {Case{0, 100, true, 100, 0}, Case{90, 20, true, 10, 10}, Case{99, 100, true, 1, 99},
                        Case{40, 60, true, 60, 0}, Case{100, 1, false, 0, 0}, Case{0, 0, false, 0, 0},
                        Case{0, 101, false, 0, 0}, Case{0xFFFFFFFF, 2, false, 0, 0}}) {
    SCOPED_TRACE(testing::Message() << c.offset << "+" << c.n);
    uint8_t *p1 = nullptr, *p2 = nullptr;
    uint32_t n1 = 0, n2 = 0;
    ASSERT_EQ(LoopBufferLock(buf, c.offset, c.n, &p1, &n1, &p2, &n2), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(n1, c.n1);
    EXPECT_EQ(n2, c.n2);
    EXPECT_EQ(p2 != nullptr, c.n2 != 0);
    uint8_t *q1, *q2;
    uint32_t m1, m2;
    EXPECT_FALSE(LoopBufferLock(buf, 0, 1, &q1, &m1, &q2, &m2));  // still locked
    for (uint32_t i = 0; i < n1; ++i) p1[i] = static_cast<uint8_t>(c.offset + i);
    for (uint32_t i = 0; i < n2; ++i) p2[i] = static_cast<uint8_t>(c.offset + n1 + i);
    LoopBufferUnlock(buf);
  }
  // The last wrapped lock wrote 99..198 round the ring: byte i holds i or
  // i+100; the bytes played turn to silence.
  LoopBufferPlay(buf);
  PlatformTestClockAdvance(13);  // 104 bytes
  EXPECT_TRUE(FakeAudioPlayed().empty());  // played lazily, in the calls on the buffer
  EXPECT_EQ(Position(buf), 4u);
  const Bytes played = FakeAudioPlayed();
  ASSERT_EQ(played.size(), 104u);
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(played[i] % 100, i) << i;
  for (size_t i = 100; i < played.size(); ++i) EXPECT_EQ(played[i], 0x80) << "the second lap is silent: " << i;
  LoopBufferRelease(buf);
}

TEST_F(FakeLoop, VolumeAndPanNeedTheirCapsAndAreClamped) {
  const PcmFormat f{2, 8000, 16};
  LoopBuffer* plain = LoopBufferCreate(obj_, f, 400, kLoopGlobalFocus);
  LoopBuffer* both = LoopBufferCreate(obj_, f, 400, kLoopCtrlVolume | kLoopCtrlPan);
  ASSERT_TRUE(plain && both);
  LoopBufferSetVolume(plain, -5000);
  LoopBufferSetPan(plain, 300);
  EXPECT_EQ(FakeAudioLastLevels().loopVolume, 0);
  EXPECT_EQ(FakeAudioLastLevels().loopPan, 0);
  LoopBufferSetVolume(both, -5000);
  LoopBufferSetPan(both, 300);
  EXPECT_EQ(FakeAudioLastLevels().loopVolume, -5000);
  EXPECT_EQ(FakeAudioLastLevels().loopPan, 300);
  LoopBufferSetVolume(both, 20);
  LoopBufferSetPan(both, -20000);
  EXPECT_EQ(FakeAudioLastLevels().loopVolume, 0);
  EXPECT_EQ(FakeAudioLastLevels().loopPan, -10000);
  WaveOutDevice* dev = WaveOutOpen(f);
  WaveOutSetVolume(dev, 0x1234FFFF);
  EXPECT_EQ(FakeAudioLastLevels().waveOutVolume, 0x1234FFFFu);
  WaveOutClose(dev);
  FakeAudioClearPlayed();
  EXPECT_EQ(FakeAudioLastLevels().waveOutVolume, 0xFFFFFFFFu);
  LoopBufferRelease(plain);
  LoopBufferRelease(both);
}

// A filler thread locking and writing segments while another thread reads
// the cursor (the looping-buffer tick against the caller); run under
// ThreadSanitizer too.
TEST_F(FakeLoop, LockFillAndCursorReadsFromTwoThreads) {
  PlatformTestClockEnable(false);  // real clock for the real threads
  LoopBuffer* buf = LoopBufferCreate(obj_, PcmFormat{2, 44100, 16}, 17640, 0);
  ASSERT_NE(buf, nullptr);
  LoopBufferPlay(buf);
  std::atomic<bool> stop{false};
  std::thread filler([&] {
    uint32_t f = 0;
    while (!stop.load()) {
      uint8_t *p1, *p2;
      uint32_t n1, n2;
      if (!LoopBufferLock(buf, f, 4410, &p1, &n1, &p2, &n2)) continue;
      std::fill(p1, p1 + n1, static_cast<uint8_t>(f / 4410 + 1));
      if (p2) std::fill(p2, p2 + n2, 0xEE);
      LoopBufferUnlock(buf);
      f = (f + 4410) % 17640;
    }
  });
  for (int i = 0; i < 2000; ++i) {
    uint32_t p;
    ASSERT_TRUE(LoopBufferGetPosition(buf, &p));
    ASSERT_LT(p, 17640u);
    ASSERT_EQ(p % 4, 0u);
    if (i % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  stop = true;
  filler.join();
  LoopBufferRelease(buf);
  for (uint8_t b : FakeAudioPlayed()) ASSERT_TRUE(b <= 4) << int(b);  // only whole fills or silence
}

// ---- the scaling both back ends apply on the way out

TEST(AudioRender, ScalesEachSideAndSpreadsMonoOverBoth) {
  using audio_detail::RenderStereo;
  {
    const uint8_t mono8[] = {0xC0, 0x00, 0x80, 0xFF};
    uint8_t out[8];
    RenderStereo(mono8, 4, PcmFormat{1, 8000, 8}, 0xFFFF, 0x8000, out);
    const uint8_t want[] = {0xC0, 0xA0, 0x00, 0x40, 0x80, 0x80, 0xFF, 0xBF};
    EXPECT_EQ(Bytes(out, 8), Bytes(want, 8));
  }
  {
    const int16_t s[] = {16000, -16000, -32768, 32767};
    uint8_t in[8], out[8];
    for (int i = 0; i < 4; ++i) {
      in[2 * i] = static_cast<uint8_t>(s[i] & 0xFF);
      in[2 * i + 1] = static_cast<uint8_t>((s[i] >> 8) & 0xFF);
    }
    RenderStereo(in, 2, PcmFormat{2, 8000, 16}, 0, 0x8000, out);
    auto at = [&](int i) { return static_cast<int16_t>(out[2 * i] | (out[2 * i + 1] << 8)); };
    EXPECT_EQ(at(0), 0);
    EXPECT_EQ(at(1), -8000);
    EXPECT_EQ(at(2), 0);
    EXPECT_EQ(at(3), 16383);  // truncated towards zero
    RenderStereo(in, 2, PcmFormat{2, 8000, 16}, 0xFFFF, 0xFFFF, out);
    EXPECT_EQ(Bytes(out, 8), Bytes(in, 8));
  }
}

TEST(AudioRender, DecibelGains) {
  using audio_detail::DbGain;
  EXPECT_EQ(DbGain(0), 0xFFFFu);
  EXPECT_EQ(DbGain(50), 0xFFFFu);
  EXPECT_EQ(DbGain(-10000), 0u);
  EXPECT_EQ(DbGain(-20000), 0u);
  EXPECT_EQ(DbGain(-600), 32845u);   // 10^(-0.3) of full
  EXPECT_EQ(DbGain(-2000), 6554u);   // a tenth
  EXPECT_EQ(DbGain(-9999), 1u);
}

}  // namespace
