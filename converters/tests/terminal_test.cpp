// The converting tools in a terminal, as a user meets them: each runs in a
// pseudo-terminal with an output that already exists, so it stops at the
// overwrite question. The question and its answer stay on screen; SIGTERM,
// SIGHUP or Ctrl-C at the question end the run at once as a cancel does
// (exit 3, the old output kept, no temporary file left), never by asking.
#include <csignal>

#include "support/pty_child.h"
#include "tool_run.h"

namespace convtest {
namespace {

using testsupport::PtyChild;

class TerminalRun : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeToolInputs(FLIVOCW);
  }

  // Starts the tool in a terminal on the scratch folder, with no scripted
  // answers and no forced back end: what a user's shell gives it.
  void Start(PtyChild& child, const char* tool, const std::vector<std::string>& args) {
    std::vector<std::string> argv{tool};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_TRUE(child.Start(argv, dir_, {"FLIVO_TEST_ANSWERS=", "FLIVO_STATUS=", "FLIVO_HEADLESS=1"}));
  }
};

struct Tool {
  const char* program;
  std::vector<std::string> args;  // the last name is the output
};

std::vector<Tool> EveryTool() {
  return {{FLIVOCW, {"in.gif", "out.fvo"}},
          {PIXTOOLW, {"in.gif", "out.flc"}},
          {WAVTOOLW, {"in.wav", "out.wav"}},
          {FLIVOMIW, {"movie.fvo", "in.wav", "out.fvo"}}};
}

std::string Name(const Tool& t) { return fs::path(t.program).filename().string() + " " + t.args.back(); }

// What is typed or sent at the question, and how the run must end.
struct Action {
  const char* what;
  std::string keys;  // typed, when no signal is sent
  int signal;
  int code;
  const char* shown;  // what the screen holds after the question
};

TEST_F(TerminalRun, TheOverwriteQuestionShowsItsAnswerAndSignalsEndTheRun) {
  const Action actions[] = {
      {"n", "n\r", 0, 1, "exists, overwrite? No."},
      {"Enter", "\r", 0, 1, "exists, overwrite? No."},
      {"y", "y\r", 0, 0, "exists, overwrite? Yes."},
      {"SIGTERM", "", SIGTERM, 3, ""},
      {"SIGHUP", "", SIGHUP, 3, ""},
      {"Ctrl-C", "\x03", 0, 3, ""},
  };
  for (const Tool& t : EveryTool()) {
    for (const Action& a : actions) {
      const std::string what = Name(t) + ", " + a.what;
      const std::string output = t.args.back();
      WriteText(P(output), "old");
      std::vector<std::string> before = Files();
      PtyChild child;
      Start(child, t.program, t.args);
      const std::string question = "File " + output + " exists, overwrite? [y/N] ";
      ASSERT_TRUE(child.WaitFor(question)) << what << "\n" << child.Screen();
      const size_t asked = child.Screen().find(question) + question.size();
      if (a.signal) child.Signal(a.signal);
      else child.Type(a.keys);
      EXPECT_EQ(child.Finish(), a.code) << what << "\n" << child.Screen();
      const std::string after = child.Screen().substr(asked);
      if (*a.shown) {
        // The answer is written over the question's line, and the line
        // stays: what comes next (the banner, the prompt) starts on a new
        // line instead of moving back onto it or erasing it.
        const std::string& screen = child.Screen();
        const std::string line = "File " + output + " " + a.shown;
        const size_t at = screen.rfind(line);
        ASSERT_NE(at, std::string::npos) << what << "\n" << screen;
        const size_t end = at + line.size(), control = screen.find("\x1b[", end);
        if (control != std::string::npos) {
          EXPECT_NE(screen.substr(end, control - end).find('\n'), std::string::npos) << what << "\n" << screen;
        }
      }
      EXPECT_EQ(after.find("Do you want to cancel?"), std::string::npos) << what << "\n" << child.Screen();
      if (a.code == 0) {
        EXPECT_NE(ReadAll(P(output)), Bytes({'o', 'l', 'd'})) << what;
      } else {
        EXPECT_EQ(ReadAll(P(output)), Bytes({'o', 'l', 'd'})) << what;
        EXPECT_EQ(Files(), before) << what << ": temporary files left";
      }
      fs::remove(P(output));
    }
  }
}

}  // namespace
}  // namespace convtest
