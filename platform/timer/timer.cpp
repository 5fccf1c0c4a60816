// One timer thread runs every callback, one at a time, at the due times
// measured on PlatformTimeMs. Timers are kept in a small map by id; the thread
// sleeps until the earliest due time (or polls the test clock every real
// millisecond) and runs the callback without holding the lock, so callbacks
// may set and kill timers.
#include "timer/timer.h"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <thread>

#include "clock/clock.h"

namespace {

constexpr uint32_t kMaxDelayMs = 1000000;  // the longest delay the original accepts

struct Timer {
  uint32_t due = 0;
  uint32_t period = 0;  // 0 for a one-shot timer
  TimerCallback callback = nullptr;
  uintptr_t user = 0;
};

// Signed distance from now to a due time; wrap-safe for delays below 2^31 ms.
int32_t Until(uint32_t due, uint32_t now) { return static_cast<int32_t>(due - now); }

struct State {
  std::mutex mu;
  std::condition_variable cv;  // timer set, callback finished, shutdown
  std::map<uint32_t, Timer> timers;
  uint32_t nextId = 1;
  uint32_t running = 0;  // id whose callback runs now, 0 for none
  bool threadRunning = false;
  bool shutdown = false;
  std::thread thread;
  std::thread::id threadId;

  // At exit: the thread stops and later calls find no timers (the state
  // itself stays, so calls from other exit-time code remain safe).
  void Shutdown() {
    std::unique_lock<std::mutex> lk(mu);
    timers.clear();
    shutdown = true;
    cv.notify_all();
    lk.unlock();
    if (thread.joinable()) {
      if (thread.get_id() == std::this_thread::get_id())
        thread.detach();  // the process ends from inside a callback
      else
        thread.join();
    }
  }

  bool OnTimerThread() const { return threadRunning && std::this_thread::get_id() == threadId; }

  // The earliest due timer, or end() when there is none.
  std::map<uint32_t, Timer>::iterator Earliest(uint32_t now) {
    auto best = timers.end();
    for (auto it = timers.begin(); it != timers.end(); ++it)
      if (best == timers.end() || Until(it->second.due, now) < Until(best->second.due, now)) best = it;
    return best;
  }

  void Run() {
    std::unique_lock<std::mutex> lk(mu);
    while (!shutdown && !timers.empty()) {
      const uint32_t now = PlatformTimeMs();
      auto it = Earliest(now);
      const int32_t wait = Until(it->second.due, now);
      if (wait > 0) {
        const bool testClock = PlatformTestClockEnabled();
        cv.wait_for(lk, std::chrono::milliseconds(testClock ? 1 : wait));
        continue;
      }
      const uint32_t id = it->first;
      const Timer t = it->second;
      if (t.period) {
        // The next tick keeps the period; ticks missed by a stall are
        // dropped rather than run in a burst.
        uint32_t next = t.due + t.period;
        if (Until(next, now) <= 0) next = now + t.period;
        it->second.due = next;
      } else {
        timers.erase(it);
      }
      running = id;
      lk.unlock();
      t.callback(id, 0, t.user, 0, 0);
      lk.lock();
      running = 0;
      cv.notify_all();
    }
    threadRunning = false;  // the next TimerSetEvent joins this thread and starts another
    cv.notify_all();
  }
};

State& S() {
  static State* const state = [] {
    auto* s = new State;
    std::atexit([] { S().Shutdown(); });
    return s;
  }();
  return *state;
}

}  // namespace

uint32_t TimerSetEvent(uint32_t delayMs, uint32_t, TimerCallback callback, uintptr_t user, bool periodic) {
  if (!callback || delayMs == 0 || delayMs > kMaxDelayMs) return 0;
  State& s = S();
  std::unique_lock<std::mutex> lk(s.mu);
  if (s.shutdown) return 0;
  uint32_t id = s.nextId;
  while (id == 0 || id == s.running || s.timers.count(id)) ++id;
  s.nextId = id + 1;
  s.timers[id] = Timer{PlatformTimeMs() + delayMs, periodic ? delayMs : 0, callback, user};
  if (!s.threadRunning) {
    if (s.thread.joinable()) s.thread.join();  // an idle thread that has already let go of the lock
    s.threadRunning = true;
    try {
      s.thread = std::thread([&s] { s.Run(); });
    } catch (const std::system_error&) {
      s.threadRunning = false;
      s.timers.erase(id);
      return 0;
    }
    s.threadId = s.thread.get_id();
  }
  s.cv.notify_all();
  return id;
}

void TimerKillEvent(uint32_t id) {
  if (id == 0) return;
  State& s = S();
  std::unique_lock<std::mutex> lk(s.mu);
  s.timers.erase(id);
  if (s.OnTimerThread()) return;  // callbacks run one at a time: only the caller's own may be running
  s.cv.wait(lk, [&] { return s.running != id; });
}

void TimerBeginPeriod(uint32_t) {}
void TimerEndPeriod(uint32_t) {}

void TimerTestSettle() {
  State& s = S();
  std::unique_lock<std::mutex> lk(s.mu);
  if (s.OnTimerThread()) return;
  for (;;) {
    const uint32_t now = PlatformTimeMs();
    auto it = s.Earliest(now);
    const bool due = it != s.timers.end() && Until(it->second.due, now) <= 0;
    if (!due && s.running == 0) return;
    s.cv.notify_all();
    s.cv.wait_for(lk, std::chrono::milliseconds(1));
  }
}
