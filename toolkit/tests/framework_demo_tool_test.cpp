// The framework's start-up order end to end: the demo tool is started as a
// separate process, the way the workbench or a shell starts a tool, with a
// notify listener standing in for the workbench.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "framework.h"
#include "notify/notify.h"
#include "recording_listener.h"
#include "support/pty_child.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kHead = "DemoTool - Demo tool 1.0 for the framework tests\r\n  ";

struct Child {
  pid_t pid = -1;
  int stdinFd = -1;
  std::string errPath;
};

class DemoTool : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/demo_tool_XXXXXX";
    dir_ = mkdtemp(templ);
    notifyDir_ = dir_ + "/notify";
    work_ = dir_ + "/work dir";
    fs::create_directory(work_);
    input_ = work_ + "/in.txt";
    output_ = work_ + "/out.txt";
    std::ofstream(input_) << "input";
    setenv("FLIVO_NOTIFY_DIR", notifyDir_.c_str(), 1);
    listener_ = std::make_unique<RecordingListener>();
    ASSERT_TRUE(listener_->Start(static_cast<uint32_t>(getpid())));
  }
  void TearDown() override {
    listener_.reset();
    unsetenv("FLIVO_NOTIFY_DIR");
    fs::remove_all(dir_);
  }

  std::string Front(bool noWait = false) {
    return "/#" + std::to_string(listener_->id()) + (noWait ? "/#" : "");
  }

  // Starts the demo tool with argv and extra environment entries; stdin is a
  // pipe kept open until the child is reaped, stderr goes to a file.
  Child Start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    Child c;
    c.errPath = dir_ + "/stderr" + std::to_string(runs_++);
    int in[2];
    EXPECT_EQ(pipe(in), 0);
    std::vector<std::string> all{TOOLKIT_DEMO_TOOL};
    all.insert(all.end(), args.begin(), args.end());
    c.pid = fork();
    if (c.pid == 0) {
      dup2(in[0], 0);
      int err = open(c.errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(err, 2);
      close(in[1]);
      chdir(work_.c_str());
      for (const auto& e : env) putenv(strdup(e.c_str()));
      std::vector<char*> argv;
      for (auto& a : all) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(in[0]);
    c.stdinFd = in[1];
    return c;
  }

  // Waits for the child; -1 when it has not ended within the time (it is
  // killed then). The default only guards against a hang: a loaded machine
  // (or a sanitizer build) starts SDL slowly.
  int Finish(Child& c, std::chrono::milliseconds limit = 120s) {
    int status = 0;
    auto end = std::chrono::steady_clock::now() + limit;
    while (waitpid(c.pid, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        kill(c.pid, SIGKILL);
        waitpid(c.pid, &status, 0);
        close(c.stdinFd);
        return -1;
      }
      std::this_thread::sleep_for(5ms);
    }
    close(c.stdinFd);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  int Run(const std::vector<std::string>& args, const std::vector<std::string>& env, std::string* err = nullptr) {
    Child c = Start(args, env);
    int rc = Finish(c);
    if (err) {
      std::ifstream f(c.errPath);
      std::stringstream ss;
      ss << f.rdbuf();
      *err = ss.str();
    }
    return rc;
  }

  std::vector<std::string> Reports() {
    std::vector<std::string> out;
    for (const auto& m : listener_->Messages()) {
      EXPECT_EQ(m.kind, kNotifyCopyData);
      EXPECT_EQ(m.param, StatusReportId);
      EXPECT_FALSE(m.payload.empty());
      if (m.payload.empty()) continue;
      EXPECT_EQ(m.payload.back(), 0) << "the report carries its terminating NUL";
      out.emplace_back(m.payload.begin(), m.payload.end() - 1);
    }
    return out;
  }

  // Waits until the listener holds count messages.
  bool WaitForReports(size_t count, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (listener_->Messages().size() >= count) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  }

  std::vector<std::string> WorkFiles() {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(work_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  std::string dir_, notifyDir_, work_, input_, output_;
  std::unique_ptr<RecordingListener> listener_;
  int runs_ = 0;
};

const std::vector<std::string> kPlain{"FLIVO_STATUS=plain"};

TEST_F(DemoTool, ReportsItsExactTextAndSucceeds) {
  // Absolute names with blanks, as a shell passes them: rejoined and quoted.
  EXPECT_EQ(Run({Front(true), "/F3", "/T\"a b/c\"", input_, output_}, kPlain), kExitSuccess);
  ASSERT_EQ(Reports(), std::vector<std::string>{kHead + "Converted 3 frames (a b/c)."});
  EXPECT_EQ(WorkFiles(), (std::vector<std::string>{"in.txt", "out.txt"}));  // no temporary file left
}

TEST_F(DemoTool, NumberWithoutListenerIsIgnored) {
  EXPECT_EQ(Run({"/#1", "/F2", "in.txt", "out.txt"}, kPlain), kExitSuccess);
  EXPECT_TRUE(fs::exists(output_));
  EXPECT_TRUE(Reports().empty());
}

TEST_F(DemoTool, SyntaxErrorsExitWithTheirCode) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"/Z", "in.txt", "out.txt"}, "Usage:"},
      {{"/N-", "in.txt", "out.txt"}, "Usage:"},
      {{"in.txt"}, "Usage:"},
      {{"in.txt", "out.txt", "extra"}, "Usage:"},
      {{"/T" + std::string(40, 'x'), "in.txt", "out.txt"},
       "Error: the text of switch /T is longer than 31 characters."},
      {{"in.txt", std::string(kMaxPath + 10, 'o')}, "Error: a file name or argument is longer than"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(Run(c.args, kPlain, &err), kExitSyntax) << c.args[0];
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
  EXPECT_FALSE(fs::exists(output_));
}

TEST_F(DemoTool, FailureIsReportedAndExitsNonZero) {
  EXPECT_EQ(Run({Front(true), "missing.txt", "out.txt"}, kPlain), kExitFailure);
  // The error box text reached the user; the report carries the last status
  // and the error box's first line.
  EXPECT_EQ(Reports(), std::vector<std::string>{kHead + "Loading...\r\n  Error: cannot open missing.txt"});
}

TEST_F(DemoTool, OverwriteQuestionTakesScriptedAnswers) {
  std::ofstream(output_) << "keep";
  std::string err;
  EXPECT_EQ(Run({"in.txt", "out.txt"}, {"FLIVO_STATUS=plain", "FLIVO_TEST_ANSWERS=no"}, &err), kExitFailure);
  EXPECT_NE(err.find("File out.txt exists, overwrite? No."), std::string::npos) << err;
  std::ifstream kept(output_);
  std::string body;
  kept >> body;
  EXPECT_EQ(body, "keep");
  EXPECT_EQ(Run({"/F2", "in.txt", "out.txt"}, {"FLIVO_STATUS=plain", "FLIVO_TEST_ANSWERS=yes"}), kExitSuccess);
  std::ifstream written(output_);
  std::getline(written, body);
  EXPECT_EQ(body, "frames 2");
}

TEST_F(DemoTool, CancelYesStopsTheWorkAndRemovesTemporaryFiles) {
  // Ctrl-C at frame 3 on a terminal back end raises the question; "yes" cancels.
  std::vector<std::string> env{"FLIVO_STATUS=terminal", "FLIVO_TEST_ANSWERS=yes"};
  EXPECT_EQ(Run({Front(true), "/F400", "/W5", "/I3", "in.txt", "out.txt"}, env), kExitCancelled);
  auto reports = Reports();
  ASSERT_EQ(reports.size(), 1u);
  std::smatch m;
  ASSERT_TRUE(std::regex_match(reports[0], m, std::regex(std::regex_replace(kHead, std::regex("\\r"), "\\r") +
                                                         "Cancelled after ([0-9]+) frames\\.")))
      << reports[0];
  EXPECT_LT(std::stoi(m[1]), 400);  // stopped at a cancel test, not at the end
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"in.txt"});

  // "no" lets the work run to its end.
  std::vector<std::string> keepOn{"FLIVO_STATUS=terminal", "FLIVO_TEST_ANSWERS=no"};
  std::string err;
  EXPECT_EQ(Run({"/F40", "/W10", "/I3", "in.txt", "out.txt"}, keepOn, &err), kExitSuccess);
  EXPECT_NE(err.find("Do you want to cancel?"), std::string::npos) << err;
  EXPECT_TRUE(fs::exists(output_));
}

TEST_F(DemoTool, TerminationWithNobodyToAskCancelsAndCleansUp) {
  struct Case {
    const char* backend;
    int signal;
  } cases[] = {
      {"FLIVO_STATUS=plain", SIGTERM},
      {"FLIVO_STATUS=plain", SIGINT},
      {"FLIVO_STATUS=terminal", SIGHUP},  // the terminal is gone: nobody to ask
      {"FLIVO_STATUS=terminal", SIGTERM},  // a service or a script stops the tool
  };
  for (const auto& k : cases) {
    size_t before = Reports().size();
    Child c = Start({Front(true), "/F100000", "/W5", "in.txt", "out.txt"}, {k.backend});
    // Wait until the work has made its temporary file.
    auto end = std::chrono::steady_clock::now() + 60s;
    while (WorkFiles().size() < 2 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(5ms);
    ASSERT_EQ(WorkFiles().size(), 2u);
    kill(c.pid, k.signal);
    EXPECT_EQ(Finish(c), kExitCancelled) << k.backend << " " << k.signal;
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{"in.txt"});
    auto reports = Reports();
    ASSERT_EQ(reports.size(), before + 1);
    EXPECT_NE(reports.back().find("Cancelled after"), std::string::npos);
  }
}

// The window back end on SDL's offscreen driver: it waits for "&Done" after
// success unless the second "/#" is given.
TEST_F(DemoTool, WindowWaitsForDoneUnlessNoWaitIsGiven) {
  // SDL's video subsystem keeps some allocations of its own after SDL_Quit;
  // the leak check of a sanitizer build would count them against the tool.
  std::vector<std::string> env{"FLIVO_STATUS=window", "SDL_VIDEODRIVER=offscreen", "ASAN_OPTIONS=detect_leaks=0"};
  EXPECT_EQ(Run({Front(true), "/F2", "in.txt", "out.txt"}, env), kExitSuccess);
  ASSERT_TRUE(WaitForReports(1, 60s));
  ASSERT_EQ(Reports().size(), 1u);

  Child c = Start({Front(false), "/F2", "in.txt", "out2.txt"}, env);
  ASSERT_TRUE(WaitForReports(2, 60s));
  std::this_thread::sleep_for(300ms);
  int status;
  EXPECT_EQ(waitpid(c.pid, &status, WNOHANG), 0) << "still waiting for Done";
  kill(c.pid, SIGTERM);  // any user action ends the wait
  EXPECT_EQ(Finish(c), kExitSuccess);
  EXPECT_EQ(Reports().size(), 2u);
}

// The terminal back end in a real pseudo-terminal (script(1)): the status
// line is redrawn in place and the question is answered by typing.
TEST_F(DemoTool, TerminalBackEndInAPseudoTerminal) {
  if (system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) not installed";
  std::string log = dir_ + "/typescript";
  std::string cmd = std::string("cd '") + work_ + "' && printf 'y\\n' | FLIVO_STATUS= script -qec '" +
                    TOOLKIT_DEMO_TOOL + " /F40 /W10 /I2 in.txt out.txt' /dev/null > '" + log + "' 2>&1";
  int rc = system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(rc));
  std::ifstream f(log);
  std::stringstream ss;
  ss << f.rdbuf();
  std::string screen = ss.str();
  EXPECT_NE(screen.find("\r\x1b[KFrame 1 of 40"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Do you want to cancel? [y/N] "), std::string::npos) << screen;
  EXPECT_NE(screen.find("\r\x1b[KDo you want to cancel? Yes."), std::string::npos) << screen;
  EXPECT_NE(screen.find("\r\x1b[KCancelled after"), std::string::npos) << screen;
  EXPECT_EQ(WorkFiles(), std::vector<std::string>{"in.txt"});
}

// Signals and Ctrl-C in a real terminal, mid-run: SIGTERM and SIGHUP end
// the run at once without a question; Ctrl-C asks "Do you want to cancel?",
// and at that question a signal or a second Ctrl-C ends the run, while "n"
// lets it go on. Every ending is a cancel: exit 3, temporaries removed.
TEST_F(DemoTool, SignalsAndCtrlCInATerminalMidRun) {
  struct Case {
    const char* what;
    int signal;         // sent mid-run (0: Ctrl-C typed, which asks)
    std::string reply;  // typed at the question ("" when a signal is sent there)
    int replySignal;
    const char* shown;  // the question's line afterwards ("" none)
  } cases[] = {
      {"SIGTERM", SIGTERM, "", 0, ""},
      {"SIGHUP", SIGHUP, "", 0, ""},
      {"Ctrl-C, y", 0, "y\r", 0, "Do you want to cancel? Yes."},
      {"Ctrl-C, Ctrl-C", 0, "\x03", 0, ""},
      {"Ctrl-C, SIGTERM", 0, "", SIGTERM, ""},
      {"Ctrl-C, SIGHUP", 0, "", SIGHUP, ""},
      {"Ctrl-C, n, then SIGTERM", 0, "n\r", SIGTERM, "Do you want to cancel? No."},
  };
  for (const auto& k : cases) {
    testsupport::PtyChild child;
    ASSERT_TRUE(child.Start({TOOLKIT_DEMO_TOOL, "/F100000", "/W5", "in.txt", "out.txt"}, work_,
                            {"FLIVO_STATUS=", "FLIVO_TEST_ANSWERS=", "FLIVO_HEADLESS=1"}));
    ASSERT_TRUE(child.WaitFor("Frame 1 of")) << k.what << "\n" << child.Screen();
    ASSERT_EQ(WorkFiles().size(), 2u) << k.what << ": the temporary file is there";
    const std::string question = "Do you want to cancel? [y/N] ";
    if (k.signal) {
      child.Signal(k.signal);
    } else {
      child.Type("\x03");
      ASSERT_TRUE(child.WaitFor(question)) << k.what << "\n" << child.Screen();
      const size_t asked = child.Screen().find(question) + question.size();
      if (!k.reply.empty()) child.Type(k.reply);
      if (k.reply == "n\r") {
        // The work goes on: a later frame's text appears after the answer.
        ASSERT_TRUE(child.WaitFor("\r\x1b[KFrame ", asked)) << k.what << "\n" << child.Screen();
      }
      if (k.replySignal) child.Signal(k.replySignal);
    }
    EXPECT_EQ(child.Finish(), kExitCancelled) << k.what << "\n" << child.Screen();
    const std::string& screen = child.Screen();
    if (*k.shown) {
      EXPECT_NE(screen.find(k.shown), std::string::npos) << k.what << "\n" << screen;
    }
    if (!k.signal) {
      // One question only: the second Ctrl-C or the signal did not ask again.
      EXPECT_EQ(screen.find(question), screen.rfind(question)) << k.what << "\n" << screen;
    } else {
      EXPECT_EQ(screen.find(question), std::string::npos) << k.what << "\n" << screen;
    }
    EXPECT_NE(screen.find("Cancelled after"), std::string::npos) << k.what << "\n" << screen;
    EXPECT_EQ(WorkFiles(), std::vector<std::string>{"in.txt"}) << k.what;
  }
}

}  // namespace
