#include "clock/clock.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

class ClockEnvironment : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("FLIVO_TEST_CLOCK");
    PlatformTestClockEnable(false);
  }
};

// Only the exact value "1" switches a program to the virtual clock.
TEST_F(ClockEnvironment, OnlyOneSwitchesToTheTestClock) {
  for (const char* value : {"", "0", "yes", "11"}) {
    setenv("FLIVO_TEST_CLOCK", value, 1);
    EXPECT_FALSE(PlatformTestClockFromEnvironment()) << value;
    EXPECT_FALSE(PlatformTestClockEnabled()) << value;
  }
  unsetenv("FLIVO_TEST_CLOCK");
  EXPECT_FALSE(PlatformTestClockFromEnvironment());
}

// Under the virtual clock time passes only by sleeping, exactly, and long
// sleeps cost no real time; the 32-bit wrap is kept.
TEST_F(ClockEnvironment, VirtualTimeAdvancesOnlyBySleeping) {
  setenv("FLIVO_TEST_CLOCK", "1", 1);
  ASSERT_TRUE(PlatformTestClockFromEnvironment());
  EXPECT_EQ(PlatformTimeMs(), 1u);
  EXPECT_EQ(PlatformTimeMs(), 1u);
  PlatformSleepMs(60000);
  EXPECT_EQ(PlatformTimeMs(), 60001u);
  PlatformTestClockSet(0xFFFFFFFFu);
  PlatformSleepMs(2);
  EXPECT_EQ(PlatformTimeMs(), 1u);
}

}  // namespace
