// A stand-in workbench for the program tests of the player and the script
// player: a notify listener that answers the caption query and the hello
// and keeps every request it gets.
#pragma once
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "notify/notify.h"

class FrontEnd {
 public:
  FrontEnd(std::string dir, std::string caption, uint32_t helloReply)
      : dir_(std::move(dir)), caption_(std::move(caption)), helloReply_(helloReply) {
    setenv("FLIVO_NOTIFY_DIR", dir_.c_str(), 1);
    id_ = 5000 + uint32_t(getpid() % 1000);
    ok_ = listener_.Open(id_);
    server_ = std::thread([this] {
      while (!stop_)
        listener_.Serve(100, [this](const NotifyMessage& m) {
          std::lock_guard<std::mutex> lock(mu_);
          got_.push_back(m);
          NotifyReply r;
          if (m.kind == kNotifyCaption) r.payload = caption_;
          if (m.kind == kNotifyHello) r.param = helloReply_;
          return r;
        });
    });
  }
  ~FrontEnd() {
    stop_ = true;
    server_.join();
    listener_.Close();
    unsetenv("FLIVO_NOTIFY_DIR");
  }
  bool ok() const { return ok_; }
  uint32_t id() const { return id_; }
  std::vector<NotifyMessage> Received() {
    std::lock_guard<std::mutex> lock(mu_);
    return got_;
  }

 private:
  std::string dir_, caption_;
  uint32_t helloReply_;
  uint32_t id_ = 0;
  bool ok_ = false;
  NotifyListener listener_;
  std::thread server_;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::vector<NotifyMessage> got_;
};

// The text of the first WM_COPYDATA report (dwData 0x1234), "(none)" without one.
inline std::string FrontEndReport(const std::vector<NotifyMessage>& got) {
  for (const auto& m : got)
    if (m.kind == kNotifyCopyData && m.param == 0x1234) return std::string(m.payload.begin(), m.payload.end());
  return "(none)";
}
