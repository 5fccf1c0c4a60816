// Clock timing of FlivoWait on the test clock, the frame-rate override and
// the statistics summary.
#include <gtest/gtest.h>


#include "clock/clock.h"
#include "flivo.h"
#include "support/movie_util.h"
#include "waittime.h"

using namespace fvotest;

namespace {

// A small movie with the given frame rate code.
Bytes MovieBytes(int32_t frameRateCode, uint32_t frames = 4) {
  Rng rng(11);
  SimpleMovie sm;
  sm.width = 32;
  sm.height = 16;
  sm.frameRateCode = frameRateCode;
  sm.pictures.push_back(MixedPicture(32, 16, rng));
  for (uint32_t i = 1; i < frames; ++i) sm.pictures.push_back(ChangedPicture(sm.pictures.back(), rng, 20));
  return WriteMovie(BuildPlan(sm)).bytes;
}

class ClockTiming : public testing::Test {
 protected:
  void SetUp() override { PlatformTestClockEnable(true, 1000); }
  void TearDown() override {
    PlatformTestClockEnable(false);
    FlivoFrameRate(0);
  }
};

TEST_F(ClockTiming, FramesAreDueOnePeriodApartAndALateMovieRestartsItsSchedule) {
  MoviePtr movie = OpenBytes(MovieBytes(50));  // 50 ms per frame
  ASSERT_TRUE(movie);
  FlivoMovie* m = movie.get();
  EXPECT_EQ(FlivoWait(m), 1u);  // sets the first due time: now + 50 ms
  PlatformTestClockAdvance(49);
  EXPECT_EQ(FlivoWait(m), 1u);
  PlatformTestClockAdvance(1);
  EXPECT_EQ(FlivoWait(m), 0u);  // due; the frame is released until the next unpack
  EXPECT_EQ(FlivoWait(m), 0u);
  FlivoNextFrame(m);
  EXPECT_EQ(FlivoWait(m), 1u);  // next due 50 ms after the previous one
  PlatformTestClockAdvance(50);
  EXPECT_EQ(FlivoWait(m), 0u);
  FlivoNextFrame(m);
  // Over two periods behind (due at 1150, now 1260): not hurried, the next
  // frame is due a period from now instead of at once.
  PlatformTestClockAdvance(160);
  EXPECT_EQ(FlivoWait(m), 0u);
  FlivoNextFrame(m);
  PlatformTestClockAdvance(49);
  EXPECT_EQ(FlivoWait(m), 1u);
  PlatformTestClockAdvance(1);
  EXPECT_EQ(FlivoWait(m), 0u);
}

TEST_F(ClockTiming, WaitTimeIsWhatIsLeftOfThePeriod) {
  MoviePtr movie = OpenBytes(MovieBytes(50), FlivoOpenPreload);
  ASSERT_TRUE(movie);
  FlivoMovie* m = movie.get();
  EXPECT_EQ(FlivoWaitTime(m), 0u);  // no due time yet
  EXPECT_EQ(FlivoWait(m), 1u);
  EXPECT_EQ(FlivoWaitTime(m), 50u);
  PlatformTestClockAdvance(20);
  EXPECT_EQ(FlivoWaitTime(m), 30u);
  PlatformTestClockAdvance(30);
  EXPECT_EQ(FlivoWaitTime(m), 0u);
  EXPECT_EQ(FlivoWait(m), 0u);
  EXPECT_EQ(FlivoWaitTime(m), 0u);  // released
  FlivoNextFrame(m);
  EXPECT_EQ(FlivoWait(m), 1u);
  EXPECT_EQ(FlivoWaitTime(m), 50u);
  EXPECT_EQ(FlivoWaitTime(nullptr), 0u);
}

TEST_F(ClockTiming, WaitTimeIsZeroOnlyWhileTheReadAheadHasWork) {
  // Played through a small ring: each FlivoWait reads a block while the ring
  // has room; once the file is all read the wait is the time left, not 0
  // again and again.
  Rng rng(12);
  SimpleMovie sm;
  sm.width = 128;
  sm.height = 64;
  sm.frameRateCode = 50;
  sm.pictures.push_back(MixedPicture(128, 64, rng));
  for (int i = 1; i < 30; ++i) sm.pictures.push_back(ChangedPicture(sm.pictures.back(), rng, 60));
  MoviePtr movie = OpenBytes(WriteMovie(BuildPlan(sm)).bytes, 0, 8192);
  ASSERT_TRUE(movie);
  FlivoMovie* m = movie.get();
  uint32_t slept = 0;
  for (int frame = 0; frame < 29; ++frame) {
    FlivoDoFrame(m);
    FlivoNextFrame(m);
    // The player's wait: sleep what FlivoWaitTime says until the frame is due.
    for (int round = 0; FlivoWait(m) == 1;) {
      const uint32_t t = FlivoWaitTime(m);
      if (t == 0) {
        ASSERT_LT(++round, 100) << "frame " << frame;
      }
      PlatformTestClockAdvance(t);
      slept += t;
    }
  }
  EXPECT_EQ(slept, 29u * 50);
}

TEST_F(ClockTiming, PeriodZeroWaitsOnceAfterOpen) {
  MoviePtr movie = OpenBytes(MovieBytes(0));
  ASSERT_TRUE(movie);
  FlivoMovie* m = movie.get();
  EXPECT_EQ(FlivoWait(m), 1u);
  EXPECT_EQ(FlivoWait(m), 0u);
  FlivoNextFrame(m);
  EXPECT_EQ(FlivoWait(m), 0u);
}

TEST_F(ClockTiming, FrameRateOverrideAppliesToOpensWithTheFlag) {
  const Bytes bytes = MovieBytes(50);
  struct {
    int32_t rate;
    uint32_t period;
  } cases[] = {{15, 6666}, {-5000, 5000}, {0, 0}};
  for (auto c : cases) {
    FlivoFrameRate(c.rate);
    MoviePtr m = OpenBytes(bytes, FlivoOpenUseFrameRate);
    ASSERT_TRUE(m);
    FlivoSummaryData d;
    FlivoSummary(m.get(), &d);
    EXPECT_EQ(d.FramePeriod, c.period) << c.rate;
    m = OpenBytes(bytes);  // without the flag the file's own rate holds
    ASSERT_TRUE(m);
    FlivoSummary(m.get(), &d);
    EXPECT_EQ(d.FramePeriod, 5000u);
  }
}

TEST_F(ClockTiming, SummaryCountsFramesAndReportsPreloadAsNoRing) {
  MoviePtr movie = OpenBytes(MovieBytes(50, 6), FlivoOpenPreload);
  ASSERT_TRUE(movie);
  FlivoMovie* m = movie.get();
  std::vector<uint8_t> buf(32 * 16);
  FlivoToBuffer(m, 0, 0, 32, 16, buf.data(), 0);
  for (int i = 0; i < 3; ++i) {
    FlivoDoFrame(m);
    PlatformTestClockAdvance(i == 1 ? 30 : 10);  // frame 2 is the slowest
    FlivoNextFrame(m);
  }
  FlivoSummaryData d;
  FlivoSummary(m, &d);
  EXPECT_EQ(d.FramesPlayed, 3u);
  EXPECT_EQ(d.FramesSkipped, 0u);
  EXPECT_EQ(d.SlowestFrame, 2u);
  EXPECT_EQ(d.SlowestFrameTime, 30u);
  EXPECT_EQ(d.TotalTime, 50u);
  EXPECT_EQ(d.ExtraBufferSize, 0u);
  EXPECT_GT(d.MemoryUsed, 29800u);
}

}  // namespace
