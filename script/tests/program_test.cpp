// flivoscw as a program (headless, on the test clock): exit status, error
// texts on stderr, script names, nested scripts, the syntax box, the report
// to the workbench, and debug traces against hand-written expected files.
#include <gtest/gtest.h>

#include <map>

#include "support/front_end.h"
#include "tool_run.h"

namespace {

using convtest::ReadAll;
using convtest::WriteText;
namespace fs = std::filesystem;

class ScriptProgram : public convtest::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    setenv("FLIVO_TEST_CLOCK", "1", 1);
  }
  convtest::RunResult Script(const std::vector<std::string>& args) { return Run(FLIVOSCW, args); }
  void Files(const std::map<std::string, std::string>& files) {
    for (const auto& [name, text] : files) {
      fs::create_directories(fs::path(P(name)).parent_path());
      WriteText(P(name), text);
    }
  }
};

struct StatusCase {
  const char* what;
  std::map<std::string, std::string> files;
  std::vector<std::string> args;
  int status;
  const char* err;  // part of stderr ("" for nothing in particular)
};

// Stops with a label error unless SYSTEMCOMMANDLINE gave 767 characters.
const char* const kArgumentsLength = "SYSTEMCOMMANDLINE L\nSTRLENGTH N L\nIF N <> 767 GOTO Short\n";
// Stops with a label error unless SYSTEMCOMMANDLINE gave the path.
const char* const kArgumentIsPath = "SYSTEMCOMMANDLINE L\nIF L <> \"/tmp/x\" GOTO Wrong\n";
// Fills the variable pool with values of 700 characters until one does not
// fit: less room is left than 760 characters take.
const std::string kPoolFilled =
    "STRREPEAT V \"q\" 700\nVARSET N 0\n:L\nCOMPUTE N N + 1\nINTERPRET \"VARSET V%N% V\"\nIF N < 50 GOTO L\n";

TEST_F(ScriptProgram, ExitStatusNamesAndErrors) {
  const StatusCase cases[] = {
      {"runs to its end", {{"a.fs", "VARSET X 1\n"}}, {"a.fs"}, 0, ""},
      {"EXIT", {{"a.fs", "EXIT\nVARSET\n"}}, {"a.fs"}, 0, ""},
      {"top-level RETURN", {{"a.fs", "RETURN\nVARSET\n"}}, {"a.fs"}, 0, ""},
      {"END in a called script ends the caller", {{"a.fs", "CALL \"b\"\nVARSET\n"}, {"b.fs", "END"}}, {"a.fs"}, 0, ""},
      {"EXIT ends only the called script",
       {{"a.fs", "CALL \"b\"\nVARSET\n"}, {"b.fs", "EXIT"}},
       {"a.fs"},
       1,
       "Needed a variable in command:\n    VARSET \n  In script file: a.fs  At line number: 2.\n"},
      {"error in a called script", {{"a.fs", "\nCALL \"s/b\"\n"}, {"s/b.fs", "\n\nGOTO Away\n"}}, {"a.fs"}, 1,
       "Error\n Label not found:\n    Away\n  In script file: s/b.fs  At line number: 3.\n"},
      {"labels of the calling script are not seen", {{"a.fs", ":Top\nCALL \"b\"\n"}, {"b.fs", "GOTO Top\n"}}, {"a.fs"}, 1,
       "Label not found:\n    Top\n  In script file: b.fs  At line number: 1.\n"},
      {"an error chained behind a CALL", {{"a.fs", "\nCALL \"b\"; VARSET\n"}, {"b.fs", "\n\n\n"}}, {"a.fs"}, 1,
       "In script file: a.fs  At line number: 2.\n"},
      {"CALL of a missing script", {{"a.fs", "CALL \"gone\"\n"}}, {"a.fs"}, 1,
       "Error opening script in command:\n    CALL \"gone\"\n  In script file: a.fs  At line number: 1.\n"},
      {"a self-CALLing script", {{"a.fs", "CALL \"a\"\n"}}, {"a"}, 1,
       "Too many GOSUBs.  In script file: a.fs  At line number: 1.\n"},
      {"unknown keyword refuses the whole script", {{"a.fs", "CALL \"gone\"\nBOGUS 1\n"}}, {"a.fs"}, 1,
       "Bad script command:\n    BOGUS 1\n  In script file: a.fs  At line number: 2.\n"},
      {".fs added", {{"a.fs", "VARSET X 1\n"}}, {"a"}, 0, ""},
      {"a dot keeps its empty extension", {{"a.", "VARSET X 1\n"}}, {"a."}, 0, ""},
      {"backslash read as slash", {{"sub/a.fs", "CALL \"..\\b\"\n"}, {"b.fs", ""}}, {"sub\\a"}, 1,
       "Error opening script in command"},
      {"names relative to the current directory", {{"sub/a.fs", "CALL \"sub\\b\"\n"}, {"sub/b.fs", ""}}, {"sub/a"}, 0, ""},
      {"a name with blanks and arguments", {{"my script.fs", "VARSET X 1\n"}}, {"my script.fs", "one two", "3"}, 0, ""},
      {"missing script", {}, {"missing"}, 1, "Error\n Error opening:\n    missing.fs\n"},
      {"missing folder", {}, {"nodir/a.fs"}, 1, "Error opening:\n    nodir/a.fs\n"},
      {"no name, no autoexec.fs", {}, {}, 2, " Syntax:  FlivoScr  <Flivoer Script[.fs]>"},
      {"autoexec.fs", {{"autoexec.fs", "VARSET X 1\n"}}, {}, 0, ""},
      {"a switch", {{"a.fs", ""}}, {"/x"}, 2, "FlivoScript V1.0 - Runs FlivoScript presentations.\n Syntax:"},
      {"a switch after the name", {{"a.fs", ""}}, {"a.fs", "/x"}, 2, "Syntax:"},
      {"a path after the name is an argument", {{"a.fs", kArgumentIsPath}}, {"a.fs", "/tmp/x"}, 0, ""},
      {"the front end's switch alone", {{"a.fs", ""}}, {"/#", "a.fs"}, 0, ""},
      {"the front end's switches after the name", {{"a.fs", ""}}, {"a.fs", "/#7/#"}, 0, ""},
      {"a switch after the arguments", {{"a.fs", ""}}, {"a.fs", "one", "/#7/x"}, 2, "Syntax:"},
      // The arguments are one value of at most 767 characters; more, or no
      // room left among the variables, is an error rather than an empty value.
      {"767 characters of arguments", {{"a.fs", kArgumentsLength}}, {"a.fs", std::string(767, 'x')}, 0, ""},
      {"768 characters of arguments", {{"a.fs", kArgumentsLength}}, {"a.fs", std::string(768, 'x')}, 1,
       "Arguments do not fit in command:\n    SYSTEMCOMMANDLINE L\n  In script file: a.fs  At line number: 1.\n"},
      {"arguments and a full variable pool", {{"a.fs", kPoolFilled + "SYSTEMCOMMANDLINE L\n"}}, {"a.fs", std::string(760, 'x')}, 1,
       "Arguments do not fit in command:\n    SYSTEMCOMMANDLINE L\n"},
      {"a script saved with a byte-order mark", {{"a.fs", "\xEF\xBB\xBFVARSET X 1\n"}}, {"a.fs"}, 0, ""},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    Files(c.files);
    const auto r = Script(c.args);
    EXPECT_EQ(r.code, c.status) << c.what << "\n" << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << c.what << "\n" << r.err;
    if (c.status == 0) {
      EXPECT_EQ(r.err, "") << c.what;
    }
  }
}

// The workbench puts its "/#" switch last: it is no script argument.
TEST_F(ScriptProgram, FrontEndSwitchAfterTheArguments) {
  Files({{"a.fs", "SYSTEMCOMMANDLINE L\nDEBUGFILE \"t.dbg\"\nDEBUGTEXT \"[%L%]\"\n"}});
  const auto r = Script({"a.fs", "one", "two words", "/#7/#"});
  EXPECT_EQ(r.code, 0) << r.err;
  const auto trace = ReadAll(P("t.dbg"));
  EXPECT_NE(std::string(trace.begin(), trace.end()).find("[one \"two words\"]"), std::string::npos);
}

TEST_F(ScriptProgram, AbsolutePathsAreNames) {
  Files({{"dir with blank/a.fs", "DEBUGFILE \"" + P("t.dbg") + "\"\nEND\n"}});
  const auto r = Script({P("dir with blank/a")});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(fs::exists(P("t.dbg")));
}

// A script's trace in the debug file equals the expected file byte for byte.
TEST_F(ScriptProgram, DebugTracesMatchExpectedFiles) {
  const struct {
    const char* fixture;
    int status;
  } cases[] = {{"control", 0}, {"calls", 0}, {"error", 1}};
  for (const auto& c : cases) {
    fs::remove_all(dir_);
    fs::copy(std::string(SCRIPT_FIXTURES) + "/" + c.fixture, dir_, fs::copy_options::recursive);
    const auto r = Script({"main.fs"});
    EXPECT_EQ(r.code, c.status) << c.fixture << "\n" << r.err;
    EXPECT_EQ(ReadAll(P("trace.dbg")), ReadAll(P("expected.dbg"))) << c.fixture;
  }
}

// A called script that ends inside a GOSUB leaves the trace indent as it
// found it.
TEST_F(ScriptProgram, TraceIndentSurvivesAnOpenGosub) {
  Files({{"a.fs", "DEBUGFILE \"t.dbg\"\nCALL \"g\"\nVARSET Y 2\n"}, {"g.fs", "GOSUB S\n:S\nVARSET X 1\n"}});
  ASSERT_EQ(Script({"a.fs"}).code, 0);
  const auto trace = ReadAll(P("t.dbg"));
  const std::string text(trace.begin(), trace.end());
  EXPECT_NE(text.find("      3:     VARSET X 1"), std::string::npos) << text;
  EXPECT_NE(text.find("\r\n  3:     VARSET Y 2"), std::string::npos) << text;
}

TEST_F(ScriptProgram, ReportsToTheWorkbench) {
  Files({{"a.fs", "DELAY 60000\n"}, {"bad.fs", "GOTO Nowhere\n"}});
  const std::string text = std::string("FlivoScript - V1.0  Runs FlivoScript presentations.") + '\0';
  for (const char* script : {"a.fs", "bad.fs"}) {
    FrontEnd fe(P("notify"), "Flivoer for Windows", 0);
    ASSERT_TRUE(fe.ok());
    Script({"/#" + std::to_string(fe.id()), script});
    const auto got = fe.Received();
    ASSERT_EQ(got.size(), 3u) << script;
    EXPECT_EQ(got[0].kind, kNotifyCaption);
    EXPECT_EQ(got[1].kind, kNotifyHello);
    EXPECT_EQ(FrontEndReport(got), text);  // the text and one zero byte
  }
}

}  // namespace
