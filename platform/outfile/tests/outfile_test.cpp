// Temporary output files: where they are made, the modes the finished file
// gets, and their removal however the process ends (run in child processes).
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "file/file.h"
#include "outfile/outfile.h"

namespace {

namespace fs = std::filesystem;

struct Scratch {
  std::string dir;
  Scratch() {
    char pattern[] = "/tmp/outfile_test_XXXXXX";
    dir = mkdtemp(pattern);
    dir += "/";
  }
  ~Scratch() { fs::remove_all(dir); }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  stat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Makes a temporary beside target, writes text, puts it in place.
bool WriteThrough(const std::string& dir, const std::string& target, const std::string& text) {
  char temp[4096];
  int error = 0;
  const int fd = PlatformTempCreate(dir.c_str(), "tst", "", temp, sizeof temp, &error);
  if (fd == kNoFile) return false;
  EXPECT_EQ(ModeOf(temp), 0600u);
  EXPECT_EQ(fs::path(temp).parent_path(), fs::path(dir).parent_path());
  PlatformFileWrite(fd, text.data(), uint32_t(text.size()));
  PlatformFileClose(fd);
  return PlatformTempCommit(temp, target.c_str(), &error);
}

TEST(OutFile, NewFilesFollowTheUmaskReplacedFilesKeepTheirMode) {
  const mode_t saved = umask(022);
  for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
    Scratch s;
    umask(mask);
    ASSERT_TRUE(WriteThrough(s.dir, s.dir + "new", "one"));
    EXPECT_EQ(ModeOf(s.dir + "new"), 0666 & ~mask) << std::oct << mask;
    chmod((s.dir + "new").c_str(), 0640);
    ASSERT_TRUE(WriteThrough(s.dir, s.dir + "new", "two"));
    EXPECT_EQ(ModeOf(s.dir + "new"), 0640u) << std::oct << mask;
    std::ifstream in(s.dir + "new");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "two");
    EXPECT_EQ(s.Names(), std::vector<std::string>{"new"});
  }
  umask(saved);
}

TEST(OutFile, FailuresGiveTheSystemsReason) {
  Scratch s;
  char temp[4096];
  int error = 0;
  EXPECT_EQ(PlatformTempCreate((s.dir + "missing/").c_str(), "tst", "", temp, sizeof temp, &error), kNoFile);
  EXPECT_EQ(error, ENOENT);
  EXPECT_STREQ(PlatformErrorText(error), "No such file or directory");
  // Renaming into a missing folder fails and takes the temporary with it.
  const int fd = PlatformTempCreate(s.dir.c_str(), "tst", ".flc", temp, sizeof temp, &error);
  ASSERT_NE(fd, kNoFile);
  EXPECT_EQ(fs::path(temp).extension(), ".flc");
  PlatformFileClose(fd);
  EXPECT_FALSE(PlatformTempCommit(temp, (s.dir + "missing/x").c_str(), &error));
  EXPECT_EQ(error, ENOENT);
  EXPECT_TRUE(s.Names().empty());
}

// Without replace the commit refuses whatever is under the name by then (a
// file another run put there meanwhile, a folder, a dangling link), keeps it
// as it was and removes the temporary; a name ending in '/' is a folder's.
TEST(OutFile, CommitWithoutReplaceNeverReplaces) {
  Scratch s;
  std::ofstream(s.dir + "other") << "theirs";
  fs::create_directory(s.dir + "dir");
  fs::create_symlink(s.dir + "nowhere", s.dir + "link");
  for (const char* name : {"other", "dir", "link"}) {
    char temp[4096];
    int error = 0;
    const int fd = PlatformTempCreate(s.dir.c_str(), "tst", "", temp, sizeof temp, &error);
    ASSERT_NE(fd, kNoFile);
    PlatformFileClose(fd);
    EXPECT_FALSE(PlatformTempCommit(temp, (s.dir + name).c_str(), &error, false)) << name;
    EXPECT_EQ(error, std::string(name) == "dir" ? EISDIR : EEXIST) << name;
  }
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"dir", "link", "other"}));
  std::ifstream in(s.dir + "other");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "theirs");
  EXPECT_EQ(PlatformOutputProblem((s.dir + "dir/").c_str()), EISDIR);
  EXPECT_EQ(PlatformOutputProblem((s.dir + "new/").c_str()), ENOENT);
  EXPECT_EQ(PlatformOutputProblem((s.dir + "new").c_str()), 0);
}

// A child that makes a temporary file and then ends as `end` says; the
// parent sees how it ended and what is left.
TEST(OutFile, EveryWayAProgramEndsRemovesItsTemporaries) {
  enum End { kSignalTerm, kSignalInt, kSignalHup, kExit };
  for (const End end : {kSignalTerm, kSignalInt, kSignalHup, kExit}) {
    Scratch s;
    const pid_t pid = fork();
    if (pid == 0) {
      for (int sig : {SIGTERM, SIGINT, SIGHUP}) signal(sig, SIG_DFL);  // as a program started in the foreground
      PlatformSignalsSetUp(true);
      char temp[4096];
      if (PlatformTempCreate(s.dir.c_str(), "fvo", "", temp, sizeof temp) == kNoFile) _exit(10);
      // A private folder with a socket-like file in it, remembered folder
      // first: the file goes, then the folder.
      const std::string own = s.dir + "own", sock = own + "/123";
      if (mkdir(own.c_str(), 0700) != 0 || !PlatformRemoveAtEnd(own.c_str())) _exit(12);
      std::ofstream(sock) << "x";
      if (!PlatformRemoveAtEnd(sock.c_str())) _exit(13);
      // A series written aside: the folder goes with every file in it.
      char aside[4096];
      if (!PlatformTempFolderCreate(s.dir.c_str(), "ser", aside, sizeof aside)) _exit(14);
      for (int i = 0; i < 300; ++i) std::ofstream(std::string(aside) + "/s" + std::to_string(i) + ".bmp") << i;
      switch (end) {
        case kSignalTerm: raise(SIGTERM); break;
        case kSignalInt: raise(SIGINT); break;
        case kSignalHup: raise(SIGHUP); break;
        case kExit: std::exit(7);
      }
      _exit(11);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (end == kExit) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7);
    } else {
      // Ended by the signal itself, as without the clean-up.
      ASSERT_TRUE(WIFSIGNALED(status)) << end;
      EXPECT_EQ(WTERMSIG(status), end == kSignalTerm ? SIGTERM : end == kSignalInt ? SIGINT : SIGHUP);
    }
    EXPECT_TRUE(s.Names().empty()) << end;
  }
}

std::string Text(const std::string& path) {
  std::ifstream in(path);
  std::string text;
  in >> text;
  return text;
}

// A group of three files written aside in a private folder, for s.dir + a,
// b and c, where old a and c are; the third one's item as third says.
struct Group {
  std::string aside, temps[3], targets[3];
  PlatformCommitItem items[3];
  Group(const Scratch& s, const std::string& third, bool replaceThird) {
    std::ofstream(s.dir + "a") << "oldA";
    std::ofstream(s.dir + "c") << "oldC";
    char folder[4096];
    EXPECT_TRUE(PlatformTempFolderCreate(s.dir.c_str(), "ser", folder, sizeof folder));
    aside = folder;
    const std::string names[3] = {"a", "b", third};
    for (int i = 0; i < 3; ++i) {
      temps[i] = aside + "/" + std::to_string(i);
      std::ofstream(temps[i]) << "new" << i;
      targets[i] = s.dir + names[i];
      items[i] = {temps[i].c_str(), targets[i].c_str(), i < 2 || replaceThird};
    }
  }
};

// A group goes in place whole, the old files then aside; a move that fails
// puts back the ones before it: a target in a missing folder, one that
// may not be replaced, one that is a folder (found before anything moves).
TEST(OutFile, AGroupIsPutInPlaceAllOrNothing) {
  const struct {
    const char* third;
    bool replace;
    int error;
  } cases[] = {{"c", true, 0}, {"missing/c", true, ENOENT}, {"c", false, EEXIST}, {"dir", true, EISDIR}};
  for (const auto& c : cases) {
    Scratch s;
    fs::create_directory(s.dir + "dir");
    Group g(s, c.third, c.replace);
    size_t failed = 9;
    int error = -1;
    EXPECT_EQ(PlatformTempCommitAll(g.items, 3, &failed, &error), c.error == 0) << c.third;
    EXPECT_EQ(error, c.error) << c.third;
    if (c.error) {
      EXPECT_EQ(failed, 2u) << c.third;
      EXPECT_EQ(s.Names(), (std::vector<std::string>{"a", "c", "dir", fs::path(g.aside).filename().string()}));
      EXPECT_EQ(Text(s.dir + "a"), "oldA");
      EXPECT_EQ(Text(s.dir + "c"), "oldC");
      for (int i = 0; i < 3; ++i) EXPECT_EQ(Text(g.temps[i]), "new" + std::to_string(i)) << c.third;
    } else {
      for (int i = 0; i < 3; ++i) EXPECT_EQ(Text(g.targets[i]), "new" + std::to_string(i));
      EXPECT_EQ(Text(g.temps[0]), "oldA");
      EXPECT_FALSE(fs::exists(g.temps[1]));
      EXPECT_EQ(Text(g.temps[2]), "oldC");
    }
    PlatformTempFolderRemove(g.aside.c_str());
  }
}

// A termination that comes while a group moves waits until all of it is in
// place (the child is traced and signalled as its first file moves), then
// removes the old files aside and ends the process as before.
TEST(OutFile, ATerminationWaitsUntilTheGroupIsInPlace) {
  Scratch s;
  const pid_t pid = fork();
  if (pid == 0) {
    signal(SIGTERM, SIG_DFL);
    PlatformSignalsSetUp(true);
    Group g(s, "c", true);
    if (ptrace(PTRACE_TRACEME, 0, 0, 0) != 0 || raise(SIGSTOP) != 0) _exit(10);
    size_t failed = 0;
    if (!PlatformTempCommitAll(g.items, 3, &failed)) _exit(11);
    _exit(12);  // the termination came before this
  }
  int status = 0, pass = 0;
  waitpid(pid, &status, 0);
  ptrace(PTRACE_SETOPTIONS, pid, 0, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  bool sent = false;
  uint64_t call = 0;
  while (ptrace(PTRACE_SYSCALL, pid, 0, pass) == 0 && waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    pass = WSTOPSIG(status) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(status);
    if (pass) continue;
    __ptrace_syscall_info info{};
    ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
    if (info.op == PTRACE_SYSCALL_INFO_ENTRY) call = info.entry.nr;
    else if (!sent && call == SYS_renameat2 && info.exit.rval == 0) sent = kill(pid, SIGTERM) == 0;
  }
  EXPECT_TRUE(sent);
  ASSERT_TRUE(WIFSIGNALED(status)) << "exit " << WEXITSTATUS(status);
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  EXPECT_EQ(s.Names(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(Text(s.dir + "a") + Text(s.dir + "b") + Text(s.dir + "c"), "new0new1new2");
}

// Makes this process's file system look like one without the no-replace
// rename or exchange (renameat2 with flags: EINVAL) and without hard links
// (link, linkat: linkError), as FUSE mounts are.
bool LikeAFileSystemWithoutLinks(int linkError) {
  const auto nr = offsetof(struct seccomp_data, nr), flags = offsetof(struct seccomp_data, args[4]);
  sock_filter code[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, nr),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 2),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, flags),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, 0, 2, 3),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_link, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_linkat, 2, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EINVAL),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (linkError & SECCOMP_RET_DATA)),
  };
  sock_fprog program{sizeof code / sizeof code[0], code};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Where neither the no-replace rename nor a hard link can be had, a new
// output is still put in place, and without replace a file already there
// is still refused and kept.
TEST(OutFile, CommitWorksWithoutHardLinks) {
  for (const int linkError : {EPERM, EOPNOTSUPP, ENOSYS}) {
    Scratch s;
    std::ofstream(s.dir + "other") << "theirs";
    const pid_t pid = fork();
    if (pid == 0) {
      if (!LikeAFileSystemWithoutLinks(linkError)) _exit(10);
      if (link((s.dir + "other").c_str(), (s.dir + "twin").c_str()) == 0 || errno != linkError) _exit(11);
      int error = 0;
      const auto commit = [&](const char* name, bool replace) {
        char temp[4096];
        const int fd = PlatformTempCreate(s.dir.c_str(), "tst", "", temp, sizeof temp, &error);
        PlatformFileWrite(fd, "mine", 4);
        PlatformFileClose(fd);
        return PlatformTempCommit(temp, (s.dir + name).c_str(), &error, replace);
      };
      if (!commit("new", false)) _exit(20 + error);
      if (commit("other", false) || error != EEXIST) _exit(12);
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << linkError;
    EXPECT_EQ(WEXITSTATUS(status), 0) << linkError;
    EXPECT_EQ(s.Names(), (std::vector<std::string>{"new", "other"})) << linkError;
    std::ifstream in(s.dir + "other");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "theirs");
  }
}

// A closed pipe and a file-size limit make writes fail instead of killing.
TEST(OutFile, BrokenPipesAndFileSizeLimitsAreWriteErrors) {
  Scratch s;
  const pid_t pid = fork();
  if (pid == 0) {
    PlatformSignalsSetUp(false);
    int fds[2];
    if (pipe(fds) != 0) _exit(10);
    close(fds[0]);
    if (PlatformFileWrite(fds[1], "x", 1) != 0 || errno != EPIPE) _exit(11);
    struct rlimit limit = {1000, 1000};
    setrlimit(RLIMIT_FSIZE, &limit);
    char temp[4096];
    const int fd = PlatformTempCreate(s.dir.c_str(), "tst", "", temp, sizeof temp);
    std::vector<char> data(5000, 'x');
    const uint32_t n = PlatformFileWrite(fd, data.data(), uint32_t(data.size()));
    if (n != 1000 || errno != EFBIG) _exit(12);
    PlatformTempRemove(temp);
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(s.Names().empty());
}

}  // namespace
