#include "timer/timer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

#include "clock/clock.h"

namespace {

void SleepRealMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Waits on the real clock until cond() holds. A loaded machine runs the
// timer thread late; the minute is only a guard against a hang.
template <class Cond>
bool WaitFor(Cond cond) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    SleepRealMs(1);
  }
  return true;
}

// Counts calls; the user value points at the counter.
void Count(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  reinterpret_cast<std::atomic<int>*>(user)->fetch_add(1);
}

class TestClockTimers : public ::testing::Test {
 protected:
  void SetUp() override { PlatformTestClockEnable(true, 1000); }
  void TearDown() override { PlatformTestClockEnable(false); }
  // Advances the test clock one millisecond at a time, letting due timers run.
  static void Advance(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      PlatformTestClockAdvance(1);
      TimerTestSettle();
    }
  }
};

TEST_F(TestClockTimers, PeriodicFiresOncePerPeriodUntilKilled) {
  std::atomic<int> n{0};
  const uint32_t id = TimerSetEvent(10, 0, Count, reinterpret_cast<uintptr_t>(&n), true);
  ASSERT_NE(id, 0u);
  Advance(9);
  EXPECT_EQ(n.load(), 0);
  Advance(1);
  EXPECT_EQ(n.load(), 1);
  Advance(95);
  EXPECT_EQ(n.load(), 10);
  TimerKillEvent(id);
  Advance(50);
  EXPECT_EQ(n.load(), 10);
}

TEST_F(TestClockTimers, StalledClockDropsMissedTicksInsteadOfBursting) {
  std::atomic<int> n{0};
  const uint32_t id = TimerSetEvent(10, 0, Count, reinterpret_cast<uintptr_t>(&n), true);
  PlatformTestClockAdvance(100);
  TimerTestSettle();
  EXPECT_EQ(n.load(), 1);
  Advance(10);
  EXPECT_EQ(n.load(), 2);
  TimerKillEvent(id);
}

TEST_F(TestClockTimers, OneShotFiresOnceAndTheThreadComesBackForLaterTimers) {
  for (int round = 0; round < 2; ++round) {  // the thread ends when idle and restarts
    std::atomic<int> n{0};
    const uint32_t id = TimerSetEvent(50, 0, Count, reinterpret_cast<uintptr_t>(&n), false);
    ASSERT_NE(id, 0u);
    Advance(49);
    EXPECT_EQ(n.load(), 0);
    Advance(1);
    EXPECT_EQ(n.load(), 1);
    Advance(200);
    EXPECT_EQ(n.load(), 1);
    TimerKillEvent(id);  // killing a finished one-shot is harmless
    SleepRealMs(5);
  }
}

TEST_F(TestClockTimers, KillBeforeDueMeansNoCall) {
  std::atomic<int> n{0};
  const uint32_t a = TimerSetEvent(20, 0, Count, reinterpret_cast<uintptr_t>(&n), false);
  const uint32_t b = TimerSetEvent(20, 0, Count, reinterpret_cast<uintptr_t>(&n), true);
  EXPECT_NE(a, b);
  TimerKillEvent(a);
  TimerKillEvent(b);
  Advance(100);
  EXPECT_EQ(n.load(), 0);
}

TEST(Timers, RefusesBadArguments) {
  std::atomic<int> n{0};
  EXPECT_EQ(TimerSetEvent(0, 0, Count, reinterpret_cast<uintptr_t>(&n), true), 0u);
  EXPECT_EQ(TimerSetEvent(10, 0, nullptr, 0, true), 0u);
  EXPECT_EQ(TimerSetEvent(2000000, 0, Count, reinterpret_cast<uintptr_t>(&n), false), 0u);
  TimerKillEvent(0);
  TimerKillEvent(12345);  // unknown ids are ignored
}

// ---- kills and new timers from inside callbacks

struct SelfKill {
  std::atomic<int> calls{0};
  int killAt = 3;
};
void KillSelfOnThirdCall(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  auto* s = reinterpret_cast<SelfKill*>(user);
  if (s->calls.fetch_add(1) + 1 == s->killAt) TimerKillEvent(id);
}

TEST_F(TestClockTimers, PeriodicCallbackKillsItself) {
  SelfKill s;
  ASSERT_NE(TimerSetEvent(5, 0, KillSelfOnThirdCall, reinterpret_cast<uintptr_t>(&s), true), 0u);
  Advance(100);
  EXPECT_EQ(s.calls.load(), 3);
}

struct Chain {
  std::atomic<int> fired{0};
  uint32_t victim = 0;
  std::atomic<int> victimCalls{0};
};
// Kills the other timer and starts a one-shot follower, as the looping
// buffer's tick does with its done marks.
void KillOtherAndChain(uint32_t id, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  auto* c = reinterpret_cast<Chain*>(user);
  if (c->fired.fetch_add(1) == 0) {
    TimerKillEvent(c->victim);
    TimerTestSettle();  // returns at once inside a callback
    EXPECT_NE(TimerSetEvent(7, 0, KillOtherAndChain, user, false), 0u);
  }
  TimerKillEvent(id);
}

TEST_F(TestClockTimers, CallbackKillsAnotherTimerAndSetsANewOne) {
  Chain c;
  c.victim = TimerSetEvent(20, 0, Count, reinterpret_cast<uintptr_t>(&c.victimCalls), true);
  ASSERT_NE(TimerSetEvent(10, 0, KillOtherAndChain, reinterpret_cast<uintptr_t>(&c), false), 0u);
  Advance(16);
  EXPECT_EQ(c.fired.load(), 1);
  Advance(1);
  EXPECT_EQ(c.fired.load(), 2);  // the follower, 7 ms after the first
  Advance(100);
  EXPECT_EQ(c.fired.load(), 2);
  EXPECT_EQ(c.victimCalls.load(), 0);
}

// ---- real clock and real threads

struct Overlap {
  std::atomic<int> inside{0};
  std::atomic<int> maxInside{0};
  std::atomic<int> calls{0};
};
void Busy(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  auto* o = reinterpret_cast<Overlap*>(user);
  const int now = o->inside.fetch_add(1) + 1;
  int seen = o->maxInside.load();
  while (now > seen && !o->maxInside.compare_exchange_weak(seen, now)) {
  }
  std::this_thread::sleep_for(std::chrono::microseconds(300));
  o->calls.fetch_add(1);
  o->inside.fetch_sub(1);
}

TEST(RealClockTimers, CallbacksNeverOverlap) {
  Overlap o;
  std::vector<uint32_t> ids;
  for (int i = 0; i < 4; ++i) ids.push_back(TimerSetEvent(1, 0, Busy, reinterpret_cast<uintptr_t>(&o), true));
  for (int i = 0; i < 4; ++i) ids.push_back(TimerSetEvent(1 + i, 0, Busy, reinterpret_cast<uintptr_t>(&o), false));
  EXPECT_TRUE(WaitFor([&] { return o.calls.load() > 8; }));
  for (uint32_t id : ids) TimerKillEvent(id);
  EXPECT_EQ(o.maxInside.load(), 1);
  EXPECT_EQ(o.inside.load(), 0);
}

struct Killed {
  std::atomic<bool> inside{false};
  std::atomic<int> calls{0};
};
void SlowTick(uint32_t, uint32_t, uintptr_t user, uintptr_t, uintptr_t) {
  auto* k = reinterpret_cast<Killed*>(user);
  k->inside = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  k->calls.fetch_add(1);
  k->inside = false;
}

TEST(RealClockTimers, AfterKillReturnsTheCallbackIsNotRunningAndNeverRunsAgain) {
  for (int round = 0; round < 20; ++round) {
    Killed k;
    const uint32_t id = TimerSetEvent(1, 0, SlowTick, reinterpret_cast<uintptr_t>(&k), true);
    ASSERT_NE(id, 0u);
    while (k.calls.load() == 0 && !k.inside.load()) std::this_thread::yield();
    TimerKillEvent(id);
    EXPECT_FALSE(k.inside.load());
    const int calls = k.calls.load();
    SleepRealMs(5);
    EXPECT_EQ(k.calls.load(), calls);
  }
}

TEST(RealClockTimers, PeriodicKeepsItsRateOnTheRealClock) {
  std::atomic<int> n{0};
  const auto start = std::chrono::steady_clock::now();
  const uint32_t id = TimerSetEvent(5, 0, Count, reinterpret_cast<uintptr_t>(&n), true);
  EXPECT_TRUE(WaitFor([&] { return n.load() >= 5; }));
  SleepRealMs(50);
  TimerKillEvent(id);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  // One tick per 5 ms at most, however late the thread ran: no catching up
  // in a burst.
  EXPECT_LE(n.load(), ms.count() / 5 + 1);
}

[[maybe_unused]] void ExitNow(uint32_t, uint32_t, uintptr_t, uintptr_t, uintptr_t) { std::exit(3); }

// The process ends cleanly with timers still set, also from inside a callback.
TEST(RealClockTimers, ExitWithLiveTimers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  static std::atomic<int> n{0};
  EXPECT_EXIT(
      {
        TimerSetEvent(1, 0, Count, reinterpret_cast<uintptr_t>(&n), true);
        SleepRealMs(10);
        std::exit(2);
      },
      testing::ExitedWithCode(2), "");
#ifndef __SANITIZE_THREAD__  // under ThreadSanitizer exit() from another thread does not end the process
  EXPECT_EXIT(
      {
        TimerSetEvent(1, 0, Count, reinterpret_cast<uintptr_t>(&n), true);
        TimerSetEvent(3, 0, ExitNow, 0, false);
        // Until the callback ends the process (a minute only guards a hang).
        for (int i = 0; i < 600; ++i) SleepRealMs(100);
        std::exit(0);
      },
      testing::ExitedWithCode(3), "");
#endif
}

}  // namespace
