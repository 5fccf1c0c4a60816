// Millisecond clock standing in for timeGetTime, plus a test clock.
//
// PlatformTimeMs returns monotonic milliseconds since the program started plus
// one, so it is never 0 at start-up; it wraps at 32 bits like the original.
// Tests switch to a test clock whose time they set and advance themselves;
// PlatformSleepMs then advances the test clock instead of sleeping.
//
// FLIVO_TEST_CLOCK=1 in the environment asks a whole program to run on the
// test clock (PlatformTestClockFromEnvironment, called once at start-up):
// time then passes only when the program sleeps, so long waits cost no real
// time and timings repeat exactly from run to run.
#pragma once
#include <cstdint>

uint32_t PlatformTimeMs();
void PlatformSleepMs(uint32_t ms);

// Test clock: while enabled, PlatformTimeMs returns the value set here.
void PlatformTestClockEnable(bool enabled, uint32_t startMs = 1);
void PlatformTestClockSet(uint32_t ms);
void PlatformTestClockAdvance(uint32_t ms);
bool PlatformTestClockEnabled();
// Switches to the test clock (starting at 1 ms) when FLIVO_TEST_CLOCK is "1";
// true when it did. The caller also moves sound to the fake devices.
bool PlatformTestClockFromEnvironment();
