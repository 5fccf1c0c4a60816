/*
 * Time comes from the steady clock or from a settable counter, and one atomic flag, read at each
 * call, decides which for both reading and sleeping.
 */
#include "clock/clock.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <thread>

namespace {
using Steady = std::chrono::steady_clock;
const Steady::time_point g_start = Steady::now();
std::atomic<bool> g_testClock{false};
std::atomic<uint32_t> g_testNow{1};
}  // namespace

uint32_t PlatformTimeMs() {
  if (g_testClock.load()) return g_testNow.load();
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - g_start).count();
  return static_cast<uint32_t>(static_cast<uint64_t>(ms) + 1);
}

void PlatformSleepMs(uint32_t ms) {
  if (g_testClock.load()) {
    // Unsigned addition wraps: 0xFFFFFFFF plus 2 gives 1.
    g_testNow.fetch_add(ms);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void PlatformTestClockEnable(bool enabled, uint32_t startMs) {
  // The time is stored before the flag, so a thread that sees the test clock switched on also sees
  // its start time.
  g_testNow.store(startMs);
  g_testClock.store(enabled);
}
void PlatformTestClockSet(uint32_t ms) { g_testNow.store(ms); }
void PlatformTestClockAdvance(uint32_t ms) { g_testNow.fetch_add(ms); }
bool PlatformTestClockEnabled() { return g_testClock.load(); }

bool PlatformTestClockFromEnvironment() {
  const char* v = std::getenv("FLIVO_TEST_CLOCK");
  if (!v || std::strcmp(v, "1") != 0) return false;
  PlatformTestClockEnable(true, 1);
  return true;
}
