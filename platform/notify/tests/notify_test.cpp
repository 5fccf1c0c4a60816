/*
 * Runs the notify channel over real sockets, each test in a temporary directory that the fixture
 * names through FLIVO_NOTIFY_DIR. Well-formed traffic goes through NotifyRequest, while RawConnect
 * and PutHeader build the peers that it would not let through: bad headers, stalled senders,
 * another user. The listener is driven by a Server thread, by direct calls of Serve, or by a poll
 * loop around HandleReady. Forked children report the step that failed through their exit code.
 */
#include "notify/notify.h"
#include "outfile/outfile.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <mutex>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// Each test gets its own socket directory (not yet created).
class NotifyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/notify_test_XXXXXX";
    base_ = mkdtemp(templ);
    dir_ = base_ + "/sockets";
    // NotifyDirectory reads the environment at each call, so this reaches listeners and requests
    // alike without passing a path.
    setenv("FLIVO_NOTIFY_DIR", dir_.c_str(), 1);
  }
  void TearDown() override {
    unsetenv("FLIVO_NOTIFY_DIR");
    fs::remove_all(base_);
  }
  std::string base_, dir_;
};

// Serves requests on a thread until stopped.
class Server {
 public:
  // The listener is held by reference and must outlive the Server; the handler is copied. The 20
  // ms timeout bounds how long an idle Serve takes to notice stop_.
  explicit Server(NotifyListener& l, NotifyListener::Handler h) : thread_([&l, h, this] {
      while (!stop_) l.Serve(20, h);
    }) {}
  ~Server() {
    stop_ = true;
    thread_.join();
  }

 private:
  // Declared before thread_, because members are initialized in that order and the thread reads
  // stop_ as soon as it starts.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Connects without the checks of NotifyRequest and leaves the socket blocking. The caller closes
// the descriptor; -1 means the connection failed.
int RawConnect(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

void PutHeader(uint8_t* h, uint32_t magic, uint32_t kind, uint32_t param, uint32_t size) {
  uint32_t words[5] = {magic, kind, param, 0, size};
  std::memcpy(h, words, 20);  // the test machine is little-endian like the frames
}

}  // namespace

TEST_F(NotifyTest, EveryKindRoundTripsWithItsReply) {
  NotifyListener listener;
  ASSERT_TRUE(listener.Open(4242)) << listener.error();
  struct stat st;
  ASSERT_EQ(lstat(dir_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  std::vector<NotifyMessage> seen;
  std::mutex m;
  const char text[] = "report\r\n  text";
  {
    Server server(listener, [&](const NotifyMessage& msg) {
      std::lock_guard<std::mutex> lock(m);
      seen.push_back(msg);
      NotifyReply r;
      if (msg.kind == kNotifyCaption) r.payload = "Flivoer for Windows - batch";
      if (msg.kind == kNotifyHello) r.param = kNotifyForget;
      if (msg.kind == kNotifyCopyData) r.param = 1;
      return r;
    });
    NotifyReply reply;
    ASSERT_TRUE(NotifyRequest(4242, kNotifyCaption, 0, nullptr, 0, &reply));
    EXPECT_EQ(reply.payload, "Flivoer for Windows - batch");
    ASSERT_TRUE(NotifyRequest(4242, kNotifyHello, 0, nullptr, 0, &reply));
    EXPECT_EQ(reply.param, kNotifyForget);
    // sizeof counts the terminating zero too: 14 characters and the zero make 15 payload bytes,
    // and the comparison below uses the same length.
    ASSERT_TRUE(NotifyRequest(4242, kNotifyCopyData, 0x1234, text, sizeof text, &reply));
    EXPECT_EQ(reply.param, 1u);
    ASSERT_TRUE(NotifyRequest(4242, kNotifyRestore, 0, nullptr, 0, nullptr));
    std::vector<char> big(kNotifyMaxPayload, 'x');
    EXPECT_TRUE(NotifyRequest(4242, kNotifyCopyData, 7, big.data(), kNotifyMaxPayload, nullptr));
    EXPECT_FALSE(NotifyRequest(4242, kNotifyCopyData, 7, big.data(), kNotifyMaxPayload + 1, nullptr));
  }
  // The Server's destructor has joined its thread, so seen is read without the lock. There are
  // five entries, not six: the request one byte over the limit was refused before connecting.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[2].kind, kNotifyCopyData);
  EXPECT_EQ(seen[2].param, 0x1234u);
  EXPECT_EQ(seen[2].sender, static_cast<uint32_t>(getpid()));
  EXPECT_EQ(std::string(seen[2].payload.begin(), seen[2].payload.end()), std::string(text, sizeof text));
  EXPECT_EQ(seen[3].kind, kNotifyRestore);
  EXPECT_EQ(seen[4].payload.size(), kNotifyMaxPayload);
}

TEST_F(NotifyTest, MissingListenerAndNumberZeroFailQuietly) {
  EXPECT_FALSE(NotifyRequest(777, kNotifyRestore, 0, nullptr, 0, nullptr, 200));
  NotifyListener listener;
  EXPECT_FALSE(listener.Open(0));
  ASSERT_TRUE(listener.Open(5));
  listener.Close();
  EXPECT_FALSE(fs::exists(dir_ + "/5"));
  EXPECT_FALSE(NotifyRequest(5, kNotifyRestore, 0, nullptr, 0, nullptr, 200));
}

TEST_F(NotifyTest, DirectoryOpenToOthersOrALinkIsRefusedByBothSides) {
  NotifyListener listener;
  ASSERT_TRUE(listener.Open(9));
  // The listener is still running, yet the request fails: the caller checks the directory itself,
  // and 0755 leaves the bits 055 for others.
  chmod(dir_.c_str(), 0755);
  EXPECT_FALSE(NotifyRequest(9, kNotifyRestore, 0, nullptr, 0, nullptr, 200));
  NotifyListener other;
  EXPECT_FALSE(other.Open(10));
  chmod(dir_.c_str(), 0700);
  listener.Close();

  // The directory name is a link to a private directory elsewhere.
  fs::remove_all(dir_);
  std::string real = base_ + "/real";
  mkdir(real.c_str(), 0700);
  ASSERT_EQ(symlink(real.c_str(), dir_.c_str()), 0);
  // mkdir reports that the name exists, which is accepted, but lstat then sees the link and not
  // the private directory behind it.
  EXPECT_FALSE(listener.Open(9));
  EXPECT_FALSE(NotifyRequest(9, kNotifyRestore, 0, nullptr, 0, nullptr, 200));
}

// The shared folder is unusable (here: open to others, as one another user
// made first): a private folder of our own is made, named to the programs we
// start through FLIVO_NOTIFY_DIR; an ending signal removes the socket and it.
TEST_F(NotifyTest, PrivateFolderWhenTheSharedOneIsNotOurs) {
  const std::string runtime = base_ + "/runtime";
  mkdir(runtime.c_str(), 0700);
  mkdir((runtime + "/flivoer").c_str(), 0777);
  // mkdir's mode is reduced by the umask, so the open permissions are set again explicitly.
  chmod((runtime + "/flivoer").c_str(), 0777);
  // The signal has to end a whole process, so this runs in a child. _exit leaves without running
  // destructors or the test framework's own exit work, and each code from 10 to 16 names one step.
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGTERM, SIG_DFL);
    PlatformSignalsSetUp(true);
    unsetenv("FLIVO_NOTIFY_DIR");
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    // Places the private folder under base_, where the parent can look for it after the child's
    // death.
    setenv("TMPDIR", base_.c_str(), 1);
    NotifyListener listener;
    if (listener.Open(21)) _exit(10);  // refused: open to others
    const std::string own = NotifyUsePrivateDirectory();
    if (own.rfind(base_ + "/flivoer-" + std::to_string(geteuid()) + "-", 0) != 0) _exit(11);
    const char* named = std::getenv("FLIVO_NOTIFY_DIR");
    if (!named || own != named || NotifyDirectory() != own) _exit(12);
    struct stat st;
    if (lstat(own.c_str(), &st) != 0 || (st.st_mode & 0777) != 0700) _exit(13);
    if (!NotifyUsePrivateDirectory().empty()) _exit(14);  // one is enough
    if (!listener.Open(21) || !fs::exists(own + "/21")) _exit(15);
    raise(SIGTERM);
    _exit(16);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  // Looks only at the top level of base_, where the private folder was. The shared runtime/flivoer
  // lies one level down and is not visited.
  for (const auto& e : fs::directory_iterator(base_))
    EXPECT_NE(e.path().filename().string().rfind("flivoer-", 0), 0u) << e.path();
}

TEST_F(NotifyTest, SomethingElseUnderTheNumberIsNeitherReplacedNorUsed) {
  ASSERT_TRUE(NotifyCheckDirectory(dir_, true));
  std::string path = dir_ + "/12";
  { std::FILE* f = std::fopen(path.c_str(), "w"); std::fclose(f); }
  NotifyListener listener;
  EXPECT_FALSE(listener.Open(12));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_FALSE(NotifyRequest(12, kNotifyRestore, 0, nullptr, 0, nullptr, 200));
}

TEST_F(NotifyTest, StaleSocketIsReplacedButALiveOneIsNot) {
  NotifyListener first;
  ASSERT_TRUE(first.Open(30));
  NotifyListener second;
  {
    // A null handler gives an empty default reply. The probe from second.Open connects and closes
    // without a request, which first counts as a dropped connection; the Server just calls Serve
    // again.
    Server server(first, nullptr);
    EXPECT_FALSE(second.Open(30));  // answered: in use
  }
  // A socket file left by a listener that is gone.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  std::string path = dir_ + "/31";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // Closing doesn't remove the file, so a socket stays behind that refuses connections, as after a
  // listener that died.
  close(fd);
  EXPECT_TRUE(second.Open(31)) << second.error();
}

TEST_F(NotifyTest, MalformedFramesGetNoReply) {
  NotifyListener listener;
  ASSERT_TRUE(listener.Open(40));
  int handled = 0;
  auto handler = [&](const NotifyMessage&) {
    ++handled;
    return NotifyReply{};
  };
  struct Case {
    uint32_t magic, kind, size;
  } cases[] = {
      {0x12345678u, kNotifyRestore, 0},                  // wrong magic
      {kNotifyMagic, kNotifyRestore, kNotifyMaxPayload + 1},  // too large, refused before reading
      {kNotifyMagic, kNotifyRestore | kNotifyReplyBit, 0},    // a reply where a request belongs
  };
  for (const Case& c : cases) {
    // One thread is enough: connect succeeds as soon as the connection is in the backlog, and the
    // header waits in the socket buffer until Serve accepts.
    int fd = RawConnect(listener.path());
    ASSERT_GE(fd, 0);
    uint8_t h[20];
    PutHeader(h, c.magic, c.kind, 0, c.size);
    ASSERT_EQ(write(fd, h, sizeof h), 20);
    EXPECT_FALSE(listener.Serve(1000, handler));
    char byte;
    // Zero is a plain close and -1 a reset; both mean that no reply byte came.
    EXPECT_LE(read(fd, &byte, 1), 0);  // closed without a reply
    close(fd);
  }
  // A peer that sends half a header and stalls is dropped after the exchange timeout.
  int fd = RawConnect(listener.path());
  ASSERT_EQ(write(fd, "FVN", 3), 3);
  EXPECT_FALSE(listener.Serve(1000, handler));
  close(fd);
  EXPECT_EQ(handled, 0);
}

TEST_F(NotifyTest, ListenerThatNeverAnswersTimesOut) {
  ASSERT_TRUE(NotifyCheckDirectory(dir_, true));
  std::string path = dir_ + "/50";
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, path.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  // Nobody calls accept, but the backlog completes the connection and the buffer takes the
  // request. Only the wait for the reply runs into the 300 ms limit.
  EXPECT_FALSE(NotifyRequest(50, kNotifyHello, 0, nullptr, 0, nullptr, 300));
  close(fd);
}

TEST_F(NotifyTest, PeerOfAnotherUserIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  passwd* nobody = getpwnam("nobody");
  ASSERT_NE(nobody, nullptr);
  NotifyListener listener;
  ASSERT_TRUE(listener.Open(60));
  // Let the other user reach the socket so that only the uid check stands.
  chmod(base_.c_str(), 0755);
  // Has to come after Open, which would refuse such a directory; a listener that is already open
  // doesn't check it again.
  chmod(dir_.c_str(), 0755);
  chmod(listener.path().c_str(), 0666);
  pid_t child = fork();
  if (child == 0) {
    // The group goes first, since after setuid the process no longer has the right to change it.
    if (setgid(nobody->pw_gid) != 0 || setuid(nobody->pw_uid) != 0) _exit(10);
    int fd = RawConnect(listener.path());
    if (fd < 0) _exit(11);
    uint8_t h[20];
    PutHeader(h, kNotifyMagic, kNotifyHello, 0, 0);
    signal(SIGPIPE, SIG_IGN);
    if (write(fd, h, sizeof h) != 20) _exit(0);  // already dropped
    uint8_t reply[20];
    _exit(read(fd, reply, sizeof reply) <= 0 ? 0 : 13);  // closed (or reset) without a reply
  }
  int handled = 0;
  // Accept closes the foreign peer before reading from it and counts it as dropped, so Serve
  // returns false well before 3000 ms and the handler isn't called.
  bool served = listener.Serve(3000, [&](const NotifyMessage&) {
    ++handled;
    return NotifyReply{};
  });
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_FALSE(served);
  EXPECT_EQ(handled, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(NotifyTest, EventLoopServesWhatIsReadyWhileAPeerStalls) {
  NotifyListener listener;
  EXPECT_EQ(listener.fd(), -1);
  ASSERT_TRUE(listener.Open(70));
  ASSERT_GE(listener.fd(), 0);
  auto handler = [](const NotifyMessage& m) {
    NotifyReply r;
    // Ties each reply to its own request: the sender with i = 2 accepts only 102.
    r.param = m.param + 100;
    return r;
  };
  EXPECT_EQ(listener.HandleReady(handler), 0);  // nothing waiting: returns at once

  // Half a header, then silence: the other senders must still be answered.
  int stalled = RawConnect(listener.path());
  ASSERT_GE(stalled, 0);
  ASSERT_EQ(write(stalled, "FVN", 3), 3);
  std::atomic<int> answered{0};
  std::vector<std::thread> senders;
  for (uint32_t i = 0; i < 3; ++i)
    senders.emplace_back([&answered, i] {
      NotifyReply r;
      if (NotifyRequest(70, kNotifyCopyData, i, "x", 1, &r) && r.param == i + 100) ++answered;
    });
  int handled = 0;
  // The loop of a program that has other things to watch as well.
  auto loop = [&](auto done) {
    // Six seconds leave room for the 2000 ms after which a stalled connection expires. The 50 ms
    // poll below lets done be checked again even when nothing arrives.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (!done() && std::chrono::steady_clock::now() < until) {
      pollfd p{listener.fd(), POLLIN, 0};
      if (poll(&p, 1, 50) > 0) handled += listener.HandleReady(handler);
    }
  };
  loop([&] { return answered == 3; });
  for (std::thread& t : senders) t.join();
  EXPECT_EQ(answered, 3);
  // Changed only on this thread, unlike answered, which the senders share and which is therefore
  // atomic. The stalled peer adds nothing, as its request is incomplete.
  EXPECT_EQ(handled, 3);

  // Its time up, the stalled peer is closed without a reply: the descriptor
  // wakes the loop for that too.
  auto closed = [&] {
    pollfd p{stalled, POLLIN, 0};
    return poll(&p, 1, 0) > 0;
  };
  loop(closed);
  char byte;
  EXPECT_TRUE(closed());
  // The listener had already read the three bytes, so its close shows up as a plain end of stream;
  // unread data would have made it a reset.
  EXPECT_EQ(read(stalled, &byte, 1), 0);
  close(stalled);
  listener.Close();
  EXPECT_EQ(listener.fd(), -1);
  // A closed listener has no epoll set, so Step returns at once with nothing handled.
  EXPECT_EQ(listener.HandleReady(handler), 0);
}
