// The system, environment and program commands, run as the real program:
// SYSTEMDATETIME against date -u, EXECUTE with a test program that writes
// its environment and open descriptors, WinExec's error numbers, and the
// SYSTEM... answers against uname and the program's own file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using convtest::Shell;
using convtest::WriteText;

class ScriptSystem : public convtest::ToolTest {
 protected:
  // Runs the script text as t.fs through sh with the environment settings
  // given; its FILEWRITE lines go to res.txt, which is returned.
  std::string RunScript(const std::string& text, const std::string& env = "", const std::string& args = "") {
    WriteText(P("t.fs"), "FILECREATE res \"res.txt\"\n" + text + "FILECLOSE res\n");
    const auto r = Run("/bin/sh", {"-c", env + " exec " FLIVOSCW " t.fs " + args});
    EXPECT_EQ(r.code, 0) << r.err;
    return Shell("cat '" + P("res.txt") + "'");
  }
  std::string InDir(const std::string& command) { return Shell("cd '" + dir_ + "' && " + command); }
  // The "fd" lines of the probe's report.
  static std::string Descriptors(const std::string& report) {
    std::string fds;
    for (size_t at = 0, end; (end = report.find('\n', at)) != std::string::npos; at = end + 1)
      if (report.compare(at, 3, "fd ") == 0) fds += report.substr(at, end - at + 1);
    return fds;
  }
};

TEST_F(ScriptSystem, DateTimeInTheCLocaleAndTz) {
  const std::string format = "+%Y-%m-%d %H:%M:%S %a %b %j";
  const long before = std::stol(Shell("date +%s"));
  const std::string got = RunScript("SYSTEMDATETIME d \"^Y-^m-^d ^H:^M:^S ^a ^b ^j\"\nFILEWRITE res d\n", "TZ=UTC LC_ALL=C.UTF-8");
  const long after = std::stol(Shell("date +%s"));
  // date -u gives the same text for one of the seconds the run took.
  bool seen = false;
  for (long t = before; t <= after && !seen; ++t)
    seen = got == Shell("date -u -d @" + std::to_string(t) + " '" + format + "' | tr -d '\\n'") + "\r\n";
  EXPECT_TRUE(seen) << got;
}

TEST_F(ScriptSystem, ExecuteSeesTheEnvironmentAndNoDescriptorsOfOurs) {
  InDir("printf 'x' > plain.txt && head -c 64 /dev/urandom > garbage && chmod +x garbage"
        " && printf 'FILECREATE f \"child.txt\"\\n' > child.fs");
  const std::string result = RunScript(
      "ENVSET \"probe_value\" \"two words\"\n"
      "ENVSET \"HOME\" \"\"\n"        // an empty value unsets
      "ENVSET \"A=B\" \"x\"\n"        // a name with '=' changes nothing
      "ENVGET back \"PROBE_VALUE\"\n"
      "FILEOPEN held \"t.fs\"\n"       // open files stay ours
      "EXECUTE pid '" ENV_PROBE " \"out file.txt\" second'\n"
      "EXECUTE own \"flivoscw.exe child.fs\"\n"  // the player's own folder, .exe dropped
      "EXECUTE e1 \"no_such_program_anywhere\"\n"
      "EXECUTE e2 \"no\\such\\dir\\prog\"\n"
      "EXECUTE e3 \"./plain.txt\"\n"
      "EXECUTE e4 \"./garbage\"\n"
      // Until both started programs have written their files (%NAME% is
      // expanded in quoted text only).
      ":wait\n"
      "DELAY 20\n"
      "FILEEXISTS a \"out file.txt\"\n"
      "FILEEXISTS b \"child.txt\"\n"
      "IF \"%a%%b%\" <> \"11\" GOTO wait\n"
      // Reaped once it ended: its /proc entry goes (a zombie would keep it).
      // The real clock: a loaded machine may take a while to end the probe;
      // the minute is only a guard against a hang.
      "VARSET turns 0\n"
      ":reap\n"
      "DELAY 50\n"
      "DIREXISTS zombie \"/proc/%pid%\"\n"
      "COMPUTE turns = turns + 1\n"
      "IF zombie = 1 IF turns < 1200 GOTO reap\n"
      "COMPUTE big = pid - 31\n"
      "IF big > 0 VARSET big 1\n"
      "FILEWRITE res \"%back%|%big%|%e1% %e2% %e3% %e4%|%zombie%\"\n",
      "unset FLIVO_TEST_CLOCK;");
  EXPECT_EQ(result, "two words|1|2 3 5 11|0\r\n");
  const std::string probe = InDir("cat 'out file.txt'");
  EXPECT_NE(probe.find("arg 1=out file.txt\narg 2=second\n"), std::string::npos) << probe;
  EXPECT_NE(probe.find("\nenv PROBE_VALUE=two words\n"), std::string::npos) << probe;
  EXPECT_EQ(probe.find("\nenv HOME="), std::string::npos) << probe;
  EXPECT_EQ(probe.find("\nenv A=B"), std::string::npos) << probe;
  // The child has the descriptors a program started the same way without
  // the player has (standard input, output and error, and whatever the
  // test's own parent passed down), and none of the player's.
  EXPECT_EQ(Run(ENV_PROBE, {"base.txt"}).code, 0);
  EXPECT_EQ(Descriptors(probe), Descriptors(InDir("cat base.txt"))) << probe;
  EXPECT_TRUE(fs::exists(P("child.txt")));
}

TEST_F(ScriptSystem, SystemAnswers) {
  const std::string bin = fs::path(FLIVOSCW).parent_path().string();
  const std::string got = RunScript(
      "SYSTEMPLATFORM p\nSYSTEMOSMAJOR ma\nSYSTEMOSMINOR mi\nSYSTEMCURRENTEXE exe\nSYSTEMCURRENTSCRIPT sc\n"
      "SYSTEMCOMMANDLINE cl\nSYSTEMCOLORS co\nSYSTEMMEMORY me\nSYSTEMTIMER ti\n"
      "IF me > 0 VARSET me \"positive\"\n"
      "IF ti > 0 VARSET ti \"positive\"\n"
      "FILEWRITE res \"%p%|%ma%.%mi%|%exe%|%sc%|%cl%|%co%|%me%|%ti%\"\n",
      "FLIVO_HEADLESS=1 PATH='" + bin + "':$PATH; cd '" + dir_ + "' &&", "one 'two words'");
  const std::string release = Shell("uname -r");
  const std::string version = release.substr(0, release.find('.', release.find('.') + 1));
  EXPECT_EQ(got, "Win32|" + version + "|" + fs::canonical(FLIVOSCW).string() + "|" + P("t.fs") +
                     "|one \"two words\"|16777216|positive|positive\r\n");
}

}  // namespace
