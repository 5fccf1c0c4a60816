// A notify listener standing in for the workbench in the framework tests: it
// serves on its own thread and records every message it gets.
#pragma once
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "notify/notify.h"

class RecordingListener {
 public:
  // Listens as number id in the directory FLIVO_NOTIFY_DIR names now.
  bool Start(uint32_t id) {
    if (!listener_.Open(id)) return false;
    thread_ = std::thread([this] {
      while (!stop_)
        listener_.Serve(20, [this](const NotifyMessage& m) {
          std::lock_guard<std::mutex> lock(mutex_);
          got_.push_back(m);
          return NotifyReply{};
        });
    });
    return true;
  }
  ~RecordingListener() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  std::vector<NotifyMessage> Messages() {
    std::lock_guard<std::mutex> lock(mutex_);
    return got_;
  }
  uint32_t id() const { return listener_.id(); }

 private:
  NotifyListener listener_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::vector<NotifyMessage> got_;
};
