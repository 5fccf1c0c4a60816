// Notify channel between the tools and the workbench.
//
// Stands in for the window messages the programs exchange on Windows: the
// WM_COPYDATA report, the restore notice 0x900, the hello 0x2723 (reply
// 0x2323 = forget me) and the caption query behind GetWindowText. The number
// N of "/#N" names a Unix-domain socket N in a per-user directory. Each
// request is one connection: a framed request, a framed reply, close. The
// frame layout and limits are described in docs/notify-protocol.md.
//
// Both sides refuse a directory that is not a real directory owned by the
// user with no group/other access, and a peer whose uid differs (SO_PEERCRED).
// A number whose socket does not exist simply fails: callers ignore it, as a
// window handle that no longer names a window is ignored.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Message kinds (the Windows message numbers where there was one).
constexpr uint32_t kNotifyCaption = 0x000D;   // GetWindowText: reply payload = caption
constexpr uint32_t kNotifyCopyData = 0x004A;  // WM_COPYDATA: param = dwData, payload = bytes
constexpr uint32_t kNotifyRestore = 0x0900;   // tool's status window restored
constexpr uint32_t kNotifyHello = 0x2723;     // reply param 0x2323 = forget this window
constexpr uint32_t kNotifyForget = 0x2323;
constexpr uint32_t kNotifyReplyBit = 0x80000000u;  // set in the kind of every reply

constexpr uint32_t kNotifyMagic = 0x314E5646u;  // "FVN1" little-endian
constexpr size_t kNotifyHeaderSize = 20;
constexpr uint32_t kNotifyMaxPayload = 65536;   // bytes in one frame's payload
constexpr uint32_t kNotifyMaxCaption = 255;     // bytes of a caption reply
constexpr int kNotifyTimeoutMs = 2000;          // default wait for a reply

struct NotifyMessage {
  uint32_t kind = 0;
  uint32_t param = 0;
  uint32_t sender = 0;  // sender's process id (0 in replies)
  std::vector<uint8_t> payload;
};

struct NotifyReply {
  uint32_t param = 0;
  std::string payload;
};

// Directory that holds the sockets: $FLIVO_NOTIFY_DIR when set, else
// $XDG_RUNTIME_DIR/flivoer, else /tmp/flivoer-<uid>.
std::string NotifyDirectory();
// Socket path of number id; empty when it would not fit a socket address.
std::string NotifySocketPath(uint32_t id);

// Sends one request to listener id and waits up to timeoutMs for its reply.
// False when there is no such listener, it is not ours, the exchange broke
// or timed out, or the payload exceeds kNotifyMaxPayload. reply may be null.
bool NotifyRequest(uint32_t id, uint32_t kind, uint32_t param, const void* data, uint32_t size,
                   NotifyReply* reply, int timeoutMs = kNotifyTimeoutMs);

// The receiving side: one socket whose connections are served as their bytes
// arrive, so that it can live inside another program's event loop: watch fd()
// for reading and call HandleReady when it is readable. Serve does the same
// for a caller without an event loop.
class NotifyListener {
 public:
  using Handler = std::function<NotifyReply(const NotifyMessage&)>;
  NotifyListener() = default;
  ~NotifyListener();
  NotifyListener(const NotifyListener&) = delete;
  NotifyListener& operator=(const NotifyListener&) = delete;

  // Creates the directory when missing (0700), checks it, and listens on
  // socket id. A stale socket of ours under that number is replaced. False
  // (with error() telling why) when any step fails.
  bool Open(uint32_t id);
  // The descriptor to watch for reading: it becomes readable when a
  // connection arrives, a request's bytes or room for a reply come in, or a
  // connection outlives its time. -1 while closed.
  int fd() const { return events_; }
  // Accepts what is waiting, reads what has arrived, calls handler for every
  // request that is complete and sends its reply, all without blocking.
  // Peers of another user, malformed frames and connections older than
  // kNotifyTimeoutMs are closed without a reply. Returns the number of
  // requests handled. The handler must not Close or re-Open this listener.
  int HandleReady(const Handler& handler);
  // Waits up to timeoutMs, handling what arrives, until a request has been
  // handled (true) or a connection was refused or dropped (false); false on
  // timeout too.
  bool Serve(int timeoutMs, const Handler& handler);
  void Close();

  uint32_t id() const { return id_; }
  const std::string& path() const { return path_; }
  const std::string& error() const { return error_; }

 private:
  // One accepted connection: the request read so far, then the reply to send.
  struct Connection {
    int fd = -1;
    int64_t deadlineMs = 0;  // steady-clock time when it is dropped
    std::vector<uint8_t> in;
    std::vector<uint8_t> out;
    size_t sent = 0;
  };
  struct Progress {
    int handled = 0;
    int dropped = 0;
  };
  Progress Step(const Handler& handler);
  void Accept(Progress* progress);
  // Reads or writes what connection fd allows; false once it is finished.
  bool Advance(Connection& conn, const Handler& handler, Progress* progress);
  void Drop(int fd);
  void DropExpired(Progress* progress);
  void ArmTimer();

  int fd_ = -1;      // the listening socket
  int events_ = -1;  // epoll set: the socket, the connections and the timer
  int timer_ = -1;   // fires when the oldest connection runs out of time
  uint32_t id_ = 0;
  std::string path_;
  std::string error_;
  std::vector<Connection> connections_;
};

// Checks that dir is a directory (not a symbolic link) owned by this user
// with no access for group or others. Creates it first when create is set.
bool NotifyCheckDirectory(const std::string& dir, bool create);

// For the program that listens when the notify directory cannot be used
// (someone else made /tmp/flivoer-<uid> first, a link, open to others):
// makes a new private folder ($TMPDIR or /tmp, "flivoer-<uid>-" and six
// random characters, mode 0700, through mkdtemp) and sets FLIVO_NOTIFY_DIR
// to it, so that this program and every program it starts from now on use
// it. The folder is removed when the program ends. Does nothing when
// FLIVO_NOTIFY_DIR names a directory already. Returns the folder, "" when
// none was made.
std::string NotifyUsePrivateDirectory();
