// Multimedia-timer stand-in: periodic and one-shot callbacks on one timer
// thread, run one at a time; a callback may kill its own or another timer.
//
// Due times are measured on PlatformTimeMs (platform/clock), so while the test
// clock is enabled timers fire as the test advances it (the timer thread
// looks at the test clock every millisecond of real time); TimerTestSettle
// then waits until everything due has run. Switch the clock only while no
// timer is set. The thread starts with the first timer and ends when none is
// left.
#pragma once
#include <cstdint>

// The callback signature of the original multimedia timers.
using TimerCallback = void (*)(uint32_t id, uint32_t msg, uintptr_t user, uintptr_t dw1, uintptr_t dw2);

// Starts a timer; 0 on failure. Periodic timers fire every delayMs.
uint32_t TimerSetEvent(uint32_t delayMs, uint32_t resolutionMs, TimerCallback callback, uintptr_t user,
                       bool periodic);
// Stops a timer; safe from inside any callback. After it returns (outside a
// callback) the timer's callback is not running and will not run again.
void TimerKillEvent(uint32_t id);
// Resolution requests (kept for symmetry; the timer thread is always precise).
void TimerBeginPeriod(uint32_t ms);
void TimerEndPeriod(uint32_t ms);

// For tests: returns once no callback is running and none is due at the
// current PlatformTimeMs. Returns at once when called from a callback.
void TimerTestSettle();
