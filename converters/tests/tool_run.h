// Test helpers of the converters: a scratch directory per test, running a
// tool as its own process (headless, stderr captured, scripted answers, or
// traced to act at the moment it puts its output in place),
// shell commands of the outside producers (ImageMagick, sox) and a parser
// of the Flivoer container that splits every frame into its pieces.
#pragma once
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bytes/bytes.h"
#include "../../library/tests/support/movie_check.h"

namespace convtest {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct RunResult {
  int code = -1;
  std::string err;
};

inline Bytes ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

inline void WriteAll(const std::string& path, const Bytes& data) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

inline void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// Output of a shell command (the outside producers); fails the test when
// the command fails.
inline std::string Shell(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) {
    ADD_FAILURE() << "cannot run " << command;
    return out;
  }
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int status = pclose(p);
  EXPECT_EQ(status, 0) << command;
  return out;
}

inline Bytes ShellBytes(const std::string& command) {
  const std::string s = Shell(command);
  return Bytes(s.begin(), s.end());
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/conv_XXXXXX";
    dir_ = mkdtemp(templ);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string P(const std::string& name) const { return dir_ + "/" + name; }

  // Runs the tool in the scratch directory, headless; answers: scripted
  // replies to questions ("y", "n", ...), none for the default (No).
  RunResult Run(const char* tool, const std::vector<std::string>& args, const std::string& answers = "") {
    return Finish(Start(tool, args, answers, false));
  }

  // Runs the tool as Run does, traced: at(pid, call, exit) runs just before
  // (exit false) and just after (exit true) each call of two kinds, call
  // being "put <name>" for a rename or link that puts a file under that name
  // (as the tool spells it) and "say <text>" for a write to stderr. Where a
  // run and what happens beside it meet is so met every time, not by a
  // chance of timing.
  using TraceHook = std::function<void(pid_t pid, const std::string& call, bool exit)>;
  RunResult RunTraced(const char* tool, const std::vector<std::string>& args, const TraceHook& at) {
    const pid_t pid = Start(tool, args, "", true);
    int status = 0;
    waitpid(pid, &status, 0);  // stopped before its exec
    ptrace(PTRACE_SETOPTIONS, pid, 0, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
    int pass = 0;
    std::string call;
    for (;;) {
      if (ptrace(PTRACE_SYSCALL, pid, 0, pass) != 0) break;
      pass = 0;
      if (waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) break;
      if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
        pass = WSTOPSIG(status) == SIGTRAP ? 0 : WSTOPSIG(status);  // the exec's own trap stays ours
        continue;
      }
      __ptrace_syscall_info info{};
      ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof info, &info);
      if (info.op == PTRACE_SYSCALL_INFO_ENTRY) {
        call = Call(pid, info.entry.nr, info.entry.args);
        if (!call.empty()) at(pid, call, false);
      } else if (info.op == PTRACE_SYSCALL_INFO_EXIT && !call.empty()) {
        at(pid, call, true);
        call.clear();
      }
    }
    return Collect(status);
  }

  // The call as RunTraced names it; "" for calls of other kinds.
  static std::string Call(pid_t pid, uint64_t nr, const uint64_t* args) {
    if (nr == SYS_write && args[0] == 2) return "say " + Memory(pid, args[1], std::min<uint64_t>(args[2], 4095));
    uint64_t at = 0;
    if (nr == SYS_renameat2 || nr == SYS_renameat || nr == SYS_linkat) at = args[3];
#ifdef SYS_rename
    if (nr == SYS_rename || nr == SYS_link) at = args[1];
#endif
    return at ? "put " + std::string(Memory(pid, at, 4095).c_str()) : "";
  }

  // Up to n bytes of the traced process's memory at address at.
  static std::string Memory(pid_t pid, uint64_t at, uint64_t n) {
    std::string bytes(n, '\0');
    const std::string mem = "/proc/" + std::to_string(pid) + "/mem";
    FILE* f = fopen(mem.c_str(), "rb");
    if (!f) return "";
    if (fseeko(f, off_t(at), SEEK_SET) != 0) n = 0;
    else n = fread(&bytes[0], 1, n, f);
    fclose(f);
    bytes.resize(n);
    return bytes;
  }

  pid_t Start(const char* tool, const std::vector<std::string>& args, const std::string& answers, bool traced) {
    // The movies of the scratch folder are noted before the first of the
    // runs under way starts; when the last ends, every movie written
    // meanwhile must read whole.
    if (running_++ == 0) movies_ = std::make_unique<fvotest::WrittenMovies>(std::vector<std::string>{dir_});
    const std::string errPath = dir_ + "/.stderr";
    const pid_t pid = fork();
    if (pid == 0) {
      if (!freopen(errPath.c_str(), "w", stderr)) _exit(126);
      if (chdir(dir_.c_str()) != 0) _exit(126);
      setenv("FLIVO_HEADLESS", "1", 1);
      alarm(120);  // a run that hangs (a FIFO read, say) ends by SIGALRM, exit 142
      if (umask_ >= 0) umask(mode_t(umask_));
      if (answers.empty()) unsetenv("FLIVO_TEST_ANSWERS");
      else setenv("FLIVO_TEST_ANSWERS", answers.c_str(), 1);
      std::vector<char*> argv{const_cast<char*>(tool)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      if (traced) {
        // The leak check of a sanitizer build cannot run under a tracer.
        const char* asan = getenv("ASAN_OPTIONS");
        setenv("ASAN_OPTIONS", ((asan && *asan ? std::string(asan) + ":" : "") + "detect_leaks=0").c_str(), 1);
        if (ptrace(PTRACE_TRACEME, 0, 0, 0) != 0 || raise(SIGSTOP) != 0) _exit(125);
      }
      execv(tool, argv.data());
      _exit(127);
    }
    return pid;
  }

  RunResult Finish(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return Collect(status);
  }

  RunResult Collect(int status) {
    if (running_ > 0 && --running_ == 0 && movies_) movies_->Check("a tool");
    RunResult r;
    const std::string errPath = dir_ + "/.stderr";
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    const Bytes e = ReadAll(errPath);
    r.err.assign(e.begin(), e.end());
    fs::remove(errPath);
    return r;
  }

  // Names in the scratch directory (hidden files left out).
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_))
      if (e.path().filename().string()[0] != '.') names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Every file under the scratch directory, as paths relative to it
  // ("v/t2.wav"); folders are left out, hidden files too.
  std::vector<std::string> Tree() const {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(dir_)) {
      const std::string rel = fs::relative(e.path(), dir_).string();
      if (!e.is_directory() && rel[0] != '.') names.push_back(rel);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The scratch folder of the command-line tables: folders "v", "a/b",
  // "sub dir" and "pals", a GIF picture in.gif, three JPEG pictures
  // photo01.jpg to photo03.jpg (what a glob of *.jpg gives), and a palette
  // picture pals/pal.bmp, all made by ImageMagick.
  void MakeShellFixtures() {
    for (const char* d : {"v", "a/b", "sub dir", "pals"}) fs::create_directories(P(d));
    Shell("convert -size 32x24 gradient:red-blue '" + P("in.gif") + "'");
    for (int i = 1; i <= 3; ++i)
      Shell("convert -size 32x24 xc:'rgb(" + std::to_string(60 * i) + ",20,90)' '" + P("photo0" + std::to_string(i) + ".jpg") + "'");
    Shell("convert -size 8x8 xc:green '" + P("pals/pal.bmp") + "'");
  }

  // Inputs for every converting tool: a picture in.gif (ImageMagick), a
  // sound in.wav (sox) and a movie movie.fvo that the compressor given makes
  // from in.gif.
  void MakeToolInputs(const char* compressor) {
    Shell("convert -size 24x16 plasma:fractal -colors 40 '" + P("in.gif") + "' 2>&1");
    Shell("sox -n -r 8000 -b 8 -c 1 '" + P("in.wav") + "' synth 0.5 sine 440 2>&1");
    ASSERT_EQ(Run(compressor, {"in.gif", "movie.fvo", "/O"}).code, 0);
  }

  // The bytes of a regular file; a FIFO or a device is never read (a FIFO
  // would wait for a writer), only that it is still one.
  Bytes Contents(const std::string& name) const {
    struct stat st;
    if (lstat(P(name).c_str(), &st) != 0) return {};
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) return ReadAll(P(name));
    return {'t', 'y', 'p', 'e', uint8_t(st.st_mode >> 12)};
  }

  // One command line of a table, run in the scratch directory: "$D" in an
  // argument stands for the scratch directory's absolute path.
  struct CommandCase {
    std::vector<std::string> args;
    int code;                        // exit status
    std::vector<std::string> made;   // files it must add, and none other
    std::string err;                 // a text stderr must hold ("" none)
  };
  // Runs each case of the table and checks its exit status, that the files
  // it made are exactly `made` (so nothing was written under a name the user
  // did not give), that the files there before, ones it must not replace
  // among them, are untouched, and what stderr says. The files made are
  // removed again before the next case.
  void RunTable(const char* tool, const std::vector<CommandCase>& cases) {
    for (const CommandCase& c : cases) {
      std::vector<std::string> args;
      std::string shown;
      for (std::string a : c.args) {
        for (size_t at; (at = a.find("$D")) != std::string::npos;) a.replace(at, 2, dir_);
        shown += " [" + a + "]";
        args.push_back(a);
      }
      std::vector<std::pair<std::string, Bytes>> before;
      for (const std::string& f : Tree()) before.push_back({f, Contents(f)});
      const RunResult r = Run(tool, args);
      EXPECT_EQ(r.code, c.code) << shown << "\n" << r.err;
      if (!c.err.empty()) {
        EXPECT_NE(r.err.find(c.err), std::string::npos) << shown << "\n" << r.err;
      }
      // A syntax error names what was wrong on its first line; other runs
      // never show the help.
      if (c.code == 2) {
        EXPECT_EQ(r.err.find(c.err), 0u) << shown << "\n" << r.err;
      } else if (c.code != 0) {
        EXPECT_EQ(r.err.find("yntax"), std::string::npos) << shown << "\n" << r.err;
      }
      std::vector<std::string> want;
      for (const auto& [f, data] : before) {
        want.push_back(f);
        EXPECT_EQ(Contents(f), data) << shown << ": " << f << " changed";
      }
      want.insert(want.end(), c.made.begin(), c.made.end());
      std::sort(want.begin(), want.end());
      EXPECT_EQ(Tree(), want) << shown;
      for (const std::string& f : c.made) fs::remove(P(f));
    }
  }

  std::string dir_;
  int umask_ = -1;  // the tools' umask when set (else the test's own)
  int running_ = 0;  // runs started and not yet collected
  std::unique_ptr<fvotest::WrittenMovies> movies_;
};

// ---- the Flivoer container, split as a reader splits it


struct Frame {
  uint8_t type = 0;
  Bytes palette;
  Bytes chunks[7];  // whole chunks, length word included
  Bytes video;
};

struct Movie {
  Bytes header;  // 104 bytes
  uint32_t FrameCount() const { return GetLE32(&header[12]); }
  int32_t FrameRateCode() const { return int32_t(GetLE32(&header[16])); }
  uint32_t Flags() const { return GetLE32(&header[20]); }
  uint32_t ChunkMax(int t) const { return GetLE32(&header[24 + 4 * t]); }
  uint32_t TrackFormat(int t) const { return GetLE32(&header[72 + 4 * t]); }
  std::vector<uint32_t> sizes;
  Bytes types;
  Bytes trees;
  std::vector<Frame> frames;
  bool ok = false;
};

inline Movie Parse(const Bytes& b) {
  Movie m;
  if (b.size() < 104) return m;
  m.header.assign(b.begin(), b.begin() + 104);
  const uint64_t n = uint64_t(m.FrameCount()) + (m.Flags() & 1);
  uint64_t p = 104;
  if (p + 5 * n > b.size()) return m;
  for (uint64_t i = 0; i < n; ++i) m.sizes.push_back(GetLE32(&b[p + 4 * i]));
  p += 4 * n;
  m.types.assign(b.begin() + p, b.begin() + p + n);
  p += n;
  const uint32_t treeBytes = GetLE32(&m.header[52]);
  if (p + treeBytes > b.size()) return m;
  m.trees.assign(b.begin() + p, b.begin() + p + treeBytes);
  p += treeBytes;
  for (uint64_t i = 0; i < n; ++i) {
    Frame f;
    f.type = m.types[i];
    const uint64_t end = p + m.sizes[i];
    if (end > b.size()) return m;
    if (f.type & 1) {
      const uint64_t len = 4 * uint64_t(b[p]);
      if (p + len > end) return m;
      f.palette.assign(b.begin() + p, b.begin() + p + len);
      p += len;
    }
    for (int t = 0; t < 7; ++t) {
      if (!(f.type & (2 << t))) continue;
      if (p + 4 > end) return m;
      const uint32_t len = GetLE32(&b[p]);
      if (len < 4 || p + len > end) return m;
      f.chunks[t].assign(b.begin() + p, b.begin() + p + len);
      p += len;
    }
    f.video.assign(b.begin() + p, b.begin() + end);
    p = end;
    m.frames.push_back(std::move(f));
  }
  m.ok = p == b.size();
  return m;
}

}  // namespace convtest
