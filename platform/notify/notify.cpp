#include "notify/notify.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, RemainingMs(deadline));
    if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool ReadAll(int fd, void* dest, size_t count, Clock::time_point deadline) {
  auto* p = static_cast<uint8_t*>(dest);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::read(fd, p + done, count - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!WaitFor(fd, POLLIN, deadline)) return false;
  }
  return true;
}

bool WriteAll(int fd, const void* src, size_t count, Clock::time_point deadline) {
  auto* p = static_cast<const uint8_t*>(src);
  size_t done = 0;
  while (done < count) {
    ssize_t n = ::send(fd, p + done, count - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd, POLLOUT, deadline)) return false;
      continue;
    }
    return false;
  }
  return true;
}

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

uint32_t GetU32(const uint8_t* p) {
  return p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool SendFrame(int fd, uint32_t kind, uint32_t param, uint32_t sender, const void* data, uint32_t size,
               Clock::time_point deadline) {
  if (size > kNotifyMaxPayload) return false;
  uint8_t header[kNotifyHeaderSize];
  PutU32(header, kNotifyMagic);
  PutU32(header + 4, kind);
  PutU32(header + 8, param);
  PutU32(header + 12, sender);
  PutU32(header + 16, size);
  if (!WriteAll(fd, header, sizeof header, deadline)) return false;
  return size == 0 || WriteAll(fd, data, size, deadline);
}

// Reads one frame; refuses a wrong magic or a payload over the limit before
// reading any of it.
bool ReceiveFrame(int fd, NotifyMessage* msg, Clock::time_point deadline) {
  uint8_t header[kNotifyHeaderSize];
  if (!ReadAll(fd, header, sizeof header, deadline)) return false;
  if (GetU32(header) != kNotifyMagic) return false;
  uint32_t size = GetU32(header + 16);
  if (size > kNotifyMaxPayload) return false;
  msg->kind = GetU32(header + 4);
  msg->param = GetU32(header + 8);
  msg->sender = GetU32(header + 12);
  msg->payload.resize(size);
  return size == 0 || ReadAll(fd, msg->payload.data(), size, deadline);
}

bool PeerIsUs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == geteuid();
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr->sun_path) return false;
  std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
  return true;
}

// True when something accepts connections on the socket (nothing is sent).
bool Answers(const sockaddr_un& addr) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  ::close(fd);
  return ok;
}

bool IsOurSocket(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == geteuid();
}

}  // namespace

std::string NotifyDirectory() {
  const char* forced = std::getenv("FLIVO_NOTIFY_DIR");
  if (forced && forced[0] == '/') return forced;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') return std::string(runtime) + "/flivoer";
  return "/tmp/flivoer-" + std::to_string(geteuid());
}

std::string NotifySocketPath(uint32_t id) {
  std::string path = NotifyDirectory() + "/" + std::to_string(id);
  sockaddr_un addr;
  return FillAddress(path, &addr) ? path : std::string();
}

bool NotifyCheckDirectory(const std::string& dir, bool create) {
  if (dir.empty()) return false;
  if (create && mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

bool NotifyRequest(uint32_t id, uint32_t kind, uint32_t param, const void* data, uint32_t size,
                   NotifyReply* reply, int timeoutMs) {
  if (id == 0 || size > kNotifyMaxPayload || (size > 0 && !data)) return false;
  std::string path = NotifySocketPath(id);
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) return false;
  if (!NotifyCheckDirectory(NotifyDirectory(), false) || !IsOurSocket(path)) return false;

  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  bool ok = false;
  for (;;) {
    if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      ok = true;
      break;
    }
    if (errno == EINTR) continue;
    // A full backlog: the listener is busy with another request.
    if (errno == EAGAIN && RemainingMs(deadline) > 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    break;
  }
  if (ok) ok = PeerIsUs(fd);
  if (ok) ok = SendFrame(fd, kind, param, static_cast<uint32_t>(getpid()), data, size, deadline);
  NotifyMessage answer;
  if (ok) ok = ReceiveFrame(fd, &answer, deadline) && answer.kind == (kind | kNotifyReplyBit);
  ::close(fd);
  if (ok && reply) {
    reply->param = answer.param;
    reply->payload.assign(answer.payload.begin(), answer.payload.end());
  }
  return ok;
}

NotifyListener::~NotifyListener() { Close(); }

bool NotifyListener::Open(uint32_t id) {
  Close();
  if (id == 0) {
    error_ = "the number 0 names no listener";
    return false;
  }
  std::string dir = NotifyDirectory();
  if (!NotifyCheckDirectory(dir, true)) {
    error_ = "directory " + dir + " is missing, not ours, a link or open to others";
    return false;
  }
  std::string path = NotifySocketPath(id);
  sockaddr_un addr;
  if (!FillAddress(path, &addr)) {
    error_ = "socket path too long";
    return false;
  }
  struct stat st;
  if (lstat(path.c_str(), &st) == 0) {
    if (!IsOurSocket(path)) {
      error_ = path + " exists and is not our socket";
      return false;
    }
    // A live listener accepts connections; a stale socket of a dead one is replaced.
    if (Answers(addr)) {
      error_ = path + " is in use";
      return false;
    }
    ::unlink(path.c_str());
  }
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error_ = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    error_ = std::string("bind/listen: ") + std::strerror(errno);
    ::close(fd);
    return false;
  }
  ::chmod(path.c_str(), 0600);
  fd_ = fd;
  id_ = id;
  path_ = path;
  error_.clear();
  return true;
}

bool NotifyListener::Serve(int timeoutMs, const Handler& handler) {
  if (fd_ < 0) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  int conn = -1;
  for (;;) {
    conn = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (conn >= 0) break;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return false;
    if (!WaitFor(fd_, POLLIN, deadline)) return false;
  }
  bool handled = false;
  // One exchange may take at most the default timeout, whatever the peer does.
  const auto exchange = Clock::now() + std::chrono::milliseconds(kNotifyTimeoutMs);
  NotifyMessage msg;
  if (PeerIsUs(conn) && ReceiveFrame(conn, &msg, exchange) && (msg.kind & kNotifyReplyBit) == 0) {
    NotifyReply reply = handler ? handler(msg) : NotifyReply{};
    if (reply.payload.size() > kNotifyMaxPayload) reply.payload.resize(kNotifyMaxPayload);
    SendFrame(conn, msg.kind | kNotifyReplyBit, reply.param, 0, reply.payload.data(),
              static_cast<uint32_t>(reply.payload.size()), exchange);
    handled = true;
  }
  ::close(conn);
  return handled;
}

void NotifyListener::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  path_.clear();
  id_ = 0;
}
