/*
 * Carries one framed request and one framed reply over a Unix-domain stream socket, for both ends.
 * NotifyRequest is the calling end: it checks the directory and the socket, then connects, sends
 * and receives under one deadline. The listening end begins with Open and then runs through Step,
 * which HandleReady and Serve share: it accepts peers, lets Advance move ready connections on,
 * drops expired ones and sets the timer again. Both ends rely on EncodeFrame and DecodeHeader, so
 * a change to the frame layout must be made in those two together.
 */
#include "notify/notify.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "bytes/bytes.h"
#include "outfile/outfile.h"

namespace {

using Clock = std::chrono::steady_clock;

// Clamps a passed deadline to 0, because poll takes a negative timeout as a wait without end.
int RemainingMs(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left < 0 ? 0 : static_cast<int>(left);
}

// A hangup or error counts as ready, so that the caller's next read or send meets it and fails
// there. After a signal the remaining time is worked out afresh, so interruptions don't stretch
// the wait.
bool WaitFor(int fd, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int r = poll(&p, 1, RemainingMs(deadline));
    if (r > 0) return (p.revents & (events | POLLHUP | POLLERR)) != 0;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Reads first and waits only when nothing is there, so bytes that have already arrived are taken
// even after the deadline. The deadline holds only for a non-blocking fd.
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
    // MSG_NOSIGNAL turns a write to a closed peer into an EPIPE error; without it SIGPIPE could
    // end the program.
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

// Lays out magic at 0, kind at 4, param at 8, sender at 12 and the payload size at 16, then the
// payload: 15 bytes of data make a frame of 20 + 15 = 35. Callers keep size within
// kNotifyMaxPayload.
std::vector<uint8_t> EncodeFrame(uint32_t kind, uint32_t param, uint32_t sender, const void* data,
                                 uint32_t size) {
  std::vector<uint8_t> frame(kNotifyHeaderSize + size);
  PutLE32(frame.data(), kNotifyMagic);
  PutLE32(frame.data() + 4, kind);
  PutLE32(frame.data() + 8, param);
  PutLE32(frame.data() + 12, sender);
  PutLE32(frame.data() + 16, size);
  if (size > 0) std::memcpy(frame.data() + kNotifyHeaderSize, data, size);
  return frame;
}

bool SendFrame(int fd, uint32_t kind, uint32_t param, uint32_t sender, const void* data, uint32_t size,
               Clock::time_point deadline) {
  if (size > kNotifyMaxPayload) return false;
  std::vector<uint8_t> frame = EncodeFrame(kind, param, sender, data, size);
  return WriteAll(fd, frame.data(), frame.size(), deadline);
}

// Fills msg's fields from a header and returns the payload size it announces;
// false for a wrong magic or a payload over the limit.
bool DecodeHeader(const uint8_t* header, NotifyMessage* msg, uint32_t* size) {
  if (GetLE32(header) != kNotifyMagic) return false;
  *size = GetLE32(header + 16);
  if (*size > kNotifyMaxPayload) return false;
  msg->kind = GetLE32(header + 4);
  msg->param = GetLE32(header + 8);
  msg->sender = GetLE32(header + 12);
  return true;
}

// Reads one frame; refuses a wrong magic or a payload over the limit before
// reading any of it.
bool ReceiveFrame(int fd, NotifyMessage* msg, Clock::time_point deadline) {
  uint8_t header[kNotifyHeaderSize];
  if (!ReadAll(fd, header, sizeof header, deadline)) return false;
  uint32_t size = 0;
  if (!DecodeHeader(header, msg, &size)) return false;
  msg->payload.resize(size);
  return size == 0 || ReadAll(fd, msg->payload.data(), size, deadline);
}

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void Watch(int set, int op, int fd, uint32_t events) {
  epoll_event ev{};
  ev.events = events;
  ev.data.fd = fd;
  epoll_ctl(set, op, fd, &ev);
}

// The kernel records these credentials, at connect for the caller and at listen for the listener,
// so the check works from either end and needs nothing from the frame.
bool PeerIsUs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == geteuid();
}

bool FillAddress(const std::string& path, sockaddr_un* addr) {
  std::memset(addr, 0, sizeof *addr);
  addr->sun_family = AF_UNIX;
  // One byte must stay free for the terminating zero that is copied along: sun_path holds 108
  // bytes on Linux, so 107 characters are the longest path.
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
  // The mask covers the group and other bits: 0700 & 077 is 0 and passes, 0755 & 077 is 055 and is
  // refused. As lstat doesn't follow links, a link to a good directory fails S_ISDIR.
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

std::string NotifyUsePrivateDirectory() {
  const char* forced = std::getenv("FLIVO_NOTIFY_DIR");
  if (forced && forced[0] == '/') return "";
  const char* tmp = std::getenv("TMPDIR");
  std::string dir = tmp && tmp[0] == '/' ? tmp : "/tmp";
  if (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::string name = dir + "/flivoer-" + std::to_string(geteuid()) + "-XXXXXX";
  if (!mkdtemp(name.data()) || !NotifyCheckDirectory(name, false)) return "";
  // From here on NotifyDirectory returns the new folder, and another call of this function stops
  // at its first check and returns an empty string.
  setenv("FLIVO_NOTIFY_DIR", name.c_str(), 1);
  PlatformRemoveAtEnd(name.c_str());
  return name;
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
      // A non-blocking connect to a Unix socket with a full backlog fails at once and leaves
      // nothing to poll for, hence the short sleep.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      continue;
    }
    break;
  }
  // Checked before the first byte goes out, so the payload doesn't reach a listener of another
  // user.
  if (ok) ok = PeerIsUs(fd);
  if (ok) ok = SendFrame(fd, kind, param, static_cast<uint32_t>(getpid()), data, size, deadline);
  NotifyMessage answer;
  // The reply must carry the request's kind with the top bit set: 0x2723 is answered by
  // 0x80002723. Any other frame fails the call, and reply is then left untouched.
  if (ok) ok = ReceiveFrame(fd, &answer, deadline) && answer.kind == (kind | kNotifyReplyBit);
  ::close(fd);
  if (ok && reply) {
    reply->param = answer.param;
    reply->payload.assign(answer.payload.begin(), answer.payload.end());
  }
  return ok;
}

NotifyListener::~NotifyListener() { Close(); }

// Closes first, so an open listener can be opened again under another number. A failure before the
// socket is listening leaves the object closed, with only error_ set.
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
  // A signal that ends the program removes the socket too.
  PlatformRemoveAtEnd(path.c_str());
  // Set before the epoll set and the timer are made, so that Close can undo the socket and its
  // file if either of those fails. Close leaves error_ alone, so the reason survives.
  fd_ = fd;
  path_ = path;
  events_ = epoll_create1(EPOLL_CLOEXEC);
  timer_ = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (events_ < 0 || timer_ < 0) {
    error_ = std::string("epoll/timerfd: ") + std::strerror(errno);
    Close();
    return false;
  }
  Watch(events_, EPOLL_CTL_ADD, fd_, EPOLLIN);
  Watch(events_, EPOLL_CTL_ADD, timer_, EPOLLIN);
  id_ = id;
  error_.clear();
  return true;
}

int NotifyListener::HandleReady(const Handler& handler) { return Step(handler).handled; }

bool NotifyListener::Serve(int timeoutMs, const Handler& handler) {
  if (fd_ < 0) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    // Comes before the first wait, so a timeout of 0 still serves what is ready. A step that only
    // accepts a peer or reads part of a frame counts as neither handled nor dropped, and the loop
    // goes on.
    Progress progress = Step(handler);
    if (progress.handled > 0) return true;
    if (progress.dropped > 0) return false;
    if (!WaitFor(events_, POLLIN, deadline)) return false;
  }
}

NotifyListener::Progress NotifyListener::Step(const Handler& handler) {
  Progress progress;
  if (events_ < 0) return progress;
  epoll_event ready[32];
  // At most 16 connections, the listening socket and the timer are in the set, 18 in all, so 32
  // entries take everything that is ready. On an error n is -1 and only the expiry work below is
  // done.
  int n = epoll_wait(events_, ready, 32, 0);
  for (int i = 0; i < n; ++i) {
    int fd = ready[i].data.fd;
    if (fd == fd_) {
      Accept(&progress);
    } else if (fd == timer_) {
      // The count is not used; reading it makes the timer unreadable again. Otherwise the set
      // would stay ready and a caller's loop would spin.
      uint64_t expirations;
      while (::read(timer_, &expirations, sizeof expirations) > 0) {
      }
    } else {
      // Looked up by descriptor, since Accept and Drop change the vector and would leave a kept
      // pointer or index stale.
      auto it = std::find_if(connections_.begin(), connections_.end(),
                             [fd](const Connection& c) { return c.fd == fd; });
      if (it != connections_.end() && !Advance(*it, handler, &progress)) Drop(fd);
    }
  }
  DropExpired(&progress);
  ArmTimer();
  return progress;
}

void NotifyListener::Accept(Progress* progress) {
  // Bounds what peers that connect and stay silent can hold.
  constexpr size_t kMaxConnections = 16;
  for (;;) {
    int conn = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (conn < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Past the limit a peer is accepted and closed at once, so it sees the end without waiting and
    // the listening socket doesn't stay ready because of it.
    if (!PeerIsUs(conn) || connections_.size() >= kMaxConnections) {
      ::close(conn);
      ++progress->dropped;
      continue;
    }
    Connection c;
    c.fd = conn;
    // One exchange may take at most the default timeout, whatever the peer does.
    c.deadlineMs = NowMs() + kNotifyTimeoutMs;
    connections_.push_back(std::move(c));
    Watch(events_, EPOLL_CTL_ADD, conn, EPOLLIN);
  }
}

// Takes one connection as far as it goes without blocking. An empty out means the request is still
// being read; an encoded reply has at least its 20-byte header, so a filled out marks the sending
// phase. The progress is kept in conn, so a frame may arrive in any number of pieces.
bool NotifyListener::Advance(Connection& conn, const Handler& handler, Progress* progress) {
  if (conn.out.empty()) {
    // Reads no further than the frame: the header first, then what it announces.
    NotifyMessage msg;
    uint32_t size = 0;
    for (;;) {
      size_t want = kNotifyHeaderSize;
      if (conn.in.size() >= kNotifyHeaderSize) {
        if (!DecodeHeader(conn.in.data(), &msg, &size) || (msg.kind & kNotifyReplyBit) != 0) {
          ++progress->dropped;
          return false;
        }
        want += size;
        if (conn.in.size() == want) break;
      }
      size_t have = conn.in.size();
      // Grows the buffer to the wanted size and then cuts it back to what arrived. For a 15-byte
      // payload want is 20 at first and 35 once the header is decoded. The size is checked before
      // this growth, so in stays within 20 + 65536 bytes.
      conn.in.resize(want);
      ssize_t got = ::read(conn.fd, conn.in.data() + have, want - have);
      conn.in.resize(have + (got > 0 ? static_cast<size_t>(got) : 0));
      if (got > 0) continue;
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
      ++progress->dropped;  // closed or broken before the request was complete
      return false;
    }
    msg.payload.assign(conn.in.begin() + kNotifyHeaderSize, conn.in.end());
    NotifyReply reply = handler ? handler(msg) : NotifyReply{};
    ++progress->handled;
    // Cut to the limit, since DecodeHeader at the other end would refuse the whole frame.
    if (reply.payload.size() > kNotifyMaxPayload) reply.payload.resize(kNotifyMaxPayload);
    conn.out = EncodeFrame(msg.kind | kNotifyReplyBit, reply.param, 0, reply.payload.data(),
                           static_cast<uint32_t>(reply.payload.size()));
    // Input is no longer watched, as further bytes from the peer would keep waking the loop. The
    // first send is tried right away, without waiting for an event.
    Watch(events_, EPOLL_CTL_MOD, conn.fd, EPOLLOUT);
  }
  while (conn.sent < conn.out.size()) {
    ssize_t n = ::send(conn.fd, conn.out.data() + conn.sent, conn.out.size() - conn.sent, MSG_NOSIGNAL);
    if (n > 0) {
      conn.sent += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    // A full socket buffer keeps the connection for a later event. Any other failure ends it
    // without counting as dropped, since the request was handled.
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
  return false;  // the reply is out: the exchange is over
}

void NotifyListener::Drop(int fd) {
  auto it = std::find_if(connections_.begin(), connections_.end(),
                         [fd](const Connection& c) { return c.fd == fd; });
  if (it == connections_.end()) return;
  epoll_ctl(events_, EPOLL_CTL_DEL, fd, nullptr);
  ::close(fd);
  connections_.erase(it);
}

void NotifyListener::DropExpired(Progress* progress) {
  const int64_t now = NowMs();
  // Goes from the back, so that erasing an entry shifts only those already visited.
  for (size_t i = connections_.size(); i-- > 0;) {
    if (connections_[i].deadlineMs > now) continue;
    if (connections_[i].out.empty()) ++progress->dropped;
    Drop(connections_[i].fd);
  }
}

void NotifyListener::ArmTimer() {
  if (timer_ < 0) return;
  itimerspec when{};
  if (!connections_.empty()) {
    int64_t first = connections_.front().deadlineMs;
    for (const Connection& c : connections_) first = std::min(first, c.deadlineMs);
    // At least 1 ms, as a time of zero would disarm the timer instead of firing it. 1500 ms left
    // become tv_sec 1 and tv_nsec 500000000.
    int64_t left = std::max<int64_t>(first - NowMs(), 1);
    when.it_value.tv_sec = left / 1000;
    when.it_value.tv_nsec = (left % 1000) * 1000000;
  }
  timerfd_settime(timer_, 0, &when, nullptr);  // all zero disarms it
}

// May be called in any state and more than once. The socket file is removed only while this object
// holds the listening socket, so a refused Open doesn't unlink another listener's file.
void NotifyListener::Close() {
  for (Connection& c : connections_) ::close(c.fd);
  connections_.clear();
  if (timer_ >= 0) ::close(timer_);
  if (events_ >= 0) ::close(events_);
  timer_ = events_ = -1;
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    if (!path_.empty()) {
      PlatformForgetAtEnd(path_.c_str());
      ::unlink(path_.c_str());
    }
  }
  path_.clear();
  id_ = 0;
}
