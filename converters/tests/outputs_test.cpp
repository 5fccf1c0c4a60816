// The outputs of every tool as a user meets them: the permission bits of new
// and replaced files under different umasks, an output folder that is
// missing or not writable and an output name that is a folder (a clear
// error naming the file, nothing written), another run's file that appears
// under the output name, and a termination once the output is in place.
#include <sys/stat.h>

#include <set>

#include "tool_run.h"

namespace convtest {
namespace {

class ToolOutputs : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    MakeToolInputs(FLIVOCW);
    inputs_ = {"in.gif", "in.wav", "movie.fvo"};
  }

  // Permission bits of the files the tool made (everything but the inputs).
  std::vector<std::pair<std::string, mode_t>> Made() const {
    std::vector<std::pair<std::string, mode_t>> made;
    for (const std::string& name : Files()) {
      if (inputs_.count(name)) continue;
      struct stat st {};
      stat(P(name).c_str(), &st);
      made.emplace_back(name, st.st_mode & 07777);
    }
    return made;
  }

  std::set<std::string> inputs_;
};

struct ToolCase {
  const char* tool;
  std::vector<std::string> args;
};

std::vector<ToolCase> EveryOutput() {
  return {{FLIVOCW, {"in.gif", "out.fvo", "/O"}},    {FLIVOCW, {"in.gif", "out.flc", "/O"}},
          {FLIVOCW, {"in.gif", "out.bmp", "/O"}},    {PIXTOOLW, {"in.gif", "out.flc", "/O"}},
          {PIXTOOLW, {"in.gif", "out.tga", "/O"}},   {WAVTOOLW, {"in.wav", "out.wav", "/O"}},
          {WAVTOOLW, {"in.wav", "out.raw", "/O"}},   {FLIVOMIW, {"movie.fvo", "in.wav", "out.fvo", "/O"}}};
}

std::string Describe(const ToolCase& c, int mask) {
  std::string text = fs::path(c.tool).filename().string();
  for (const auto& a : c.args) text += " " + a;
  char m[16];
  std::snprintf(m, sizeof m, " umask %03o", mask);
  return text + m;
}

// A new output gets 0666 less the umask; a replaced one keeps its mode; no
// temporary file stays beside it.
TEST_F(ToolOutputs, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
  for (const int mask : {022, 027}) {
    for (const ToolCase& c : EveryOutput()) {
      const std::string what = Describe(c, mask);
      umask_ = mask;
      RunResult r = Run(c.tool, c.args);
      ASSERT_EQ(r.code, 0) << what << "\n" << r.err;
      auto made = Made();
      ASSERT_EQ(made.size(), 1u) << what;
      EXPECT_EQ(made[0].second, mode_t(0666 & ~mask)) << what << " " << made[0].first;
      const std::string name = made[0].first;
      chmod(P(name).c_str(), 0604);
      r = Run(c.tool, c.args);
      ASSERT_EQ(r.code, 0) << what << "\n" << r.err;
      made = Made();
      ASSERT_EQ(made.size(), 1u) << what;
      EXPECT_EQ(made[0], std::make_pair(name, mode_t(0604))) << what;
      fs::remove(P(name));
    }
  }
}

// An output in a missing folder or one the tool may not write: exit 1, an
// error naming the output and the system's reason, nothing written.
TEST_F(ToolOutputs, AFolderThatCannotTakeTheOutputIsNamedWithTheReason) {
  fs::create_directory(P("locked"));
  chmod(P("locked").c_str(), 0555);
  inputs_.insert("locked");
  const bool rootIgnoresModes = access(P("locked").c_str(), W_OK) == 0;
  for (const char* folder : {"missing", "locked"}) {
    if (rootIgnoresModes && std::string(folder) == "locked") continue;
    const std::string reason = std::string(folder) == "missing" ? "No such file or directory" : "Permission denied";
    for (ToolCase c : EveryOutput()) {
      // Absolute names: how a relative one is told from switches is the
      // command line's business.
      std::string& out = c.args[c.args.size() - 2];
      out = P(std::string(folder) + "/" + out);
      const std::string what = Describe(c, 0);
      RunResult r = Run(c.tool, c.args);
      EXPECT_EQ(r.code, 1) << what << "\n" << r.err;
      const std::string expected = "Cannot write " + out.substr(0, out.rfind('.'));
      EXPECT_NE(r.err.find(expected), std::string::npos) << what << "\n" << r.err;
      EXPECT_NE(r.err.find(": " + reason), std::string::npos) << what << "\n" << r.err;
      EXPECT_TRUE(Made().empty() && fs::is_empty(P("locked"))) << what;
    }
  }
  chmod(P("locked").c_str(), 0755);
}

// An output name that is a folder, or ends in "/" as only a folder's does, is
// refused with the reason; nothing is written into the folder (no ".fvo").
TEST_F(ToolOutputs, AFolderIsNoOutputName) {
  fs::create_directory(P("adir"));
  for (const char* out : {"adir/", "adir", "nodir/"}) {
    const std::string reason =
        std::string("Cannot write ") + out + (out[0] == 'n' ? ": No such file or directory" : ": Is a directory");
    RunTable(FLIVOCW, {{{"in.gif", out, "/O"}, 1, {}, reason}});
    RunTable(PIXTOOLW, {{{"in.gif", out, "/O"}, 1, {}, reason}});
    RunTable(WAVTOOLW, {{{"in.wav", out, "/O"}, 1, {}, reason}});
    RunTable(FLIVOMIW, {{{"movie.fvo", "in.wav", out, "/O"}, 1, {}, reason}});
  }
  EXPECT_TRUE(fs::is_empty(P("adir")));
}

// A bare output name is only the stem of the output: a write-protected file
// or a FIFO under it is no reason to refuse the run, which writes the name
// with its default extension and leaves them as they were.
TEST_F(ToolOutputs, WhatIsUnderTheBareNameIsNoOutput) {
  WriteText(P("locked"), "mine");
  chmod(P("locked").c_str(), 0444);
  ASSERT_EQ(mkfifo(P("pipe").c_str(), 0644), 0);
  for (const std::string bare : {"locked", "pipe"}) {
    RunTable(FLIVOCW, {{{"in.gif", bare, "/O"}, 0, {bare + ".fvo"}, ""}});
    RunTable(PIXTOOLW, {{{"in.gif", bare, "/O"}, 0, {bare + ".flc"}, ""}});
    RunTable(WAVTOOLW, {{{"in.wav", bare, "/O"}, 0, {bare + ".wav"}, ""}});
    RunTable(FLIVOMIW, {{{"movie.fvo", "in.wav", bare, "/O"}, 0, {bare + ".fvo"}, ""}});
  }
}

// Without /O a run whose output name was free when it started must not
// replace what another run put there meanwhile: when a file appears under
// the name just before this run puts its output in place, the run fails with
// the "exists" error and that file stays as it was.
TEST_F(ToolOutputs, WithoutOverwriteAFileThatAppearedMeanwhileIsKept) {
  for (ToolCase c : EveryOutput()) {
    c.args.pop_back();  // no /O
    const std::string out = c.args.back(), what = Describe(c, 0);
    const RunResult r = RunTraced(c.tool, c.args, [&](pid_t, const std::string& call, bool exit) {
      if (!exit && call == "put " + out) WriteText(P(out), "theirs");
    });
    EXPECT_EQ(r.code, 1) << what << "\n" << r.err;
    EXPECT_NE(r.err.find(out + ": File exists"), std::string::npos) << what << "\n" << r.err;
    EXPECT_EQ(r.err.find("Error creating"), std::string::npos) << what << "\n" << r.err;  // it was written
    EXPECT_EQ(ReadAll(P(out)), Bytes({'t', 'h', 'e', 'i', 'r', 's'})) << what;
    EXPECT_EQ(Made().size(), 1u) << what;  // nothing written aside is left
    fs::remove(P(out));
  }
}

// Once the output is in place the run has succeeded: a termination that
// comes right after that ends it with exit 0, not as cancelled.
TEST_F(ToolOutputs, ATerminationOnceTheOutputIsInPlaceIsNoCancel) {
  for (const ToolCase& c : EveryOutput()) {
    const std::string out = c.args[c.args.size() - 2], what = Describe(c, 0);
    WriteText(P(out), "old");
    const RunResult r = RunTraced(c.tool, c.args, [&](pid_t pid, const std::string& call, bool exit) {
      if (exit && call == "put " + out) kill(pid, SIGTERM);
    });
    EXPECT_EQ(r.code, 0) << what << "\n" << r.err;
    EXPECT_GT(ReadAll(P(out)).size(), 3u) << what;
    EXPECT_EQ(Made().size(), 1u) << what;
    fs::remove(P(out));
  }
}

// Every name a series output will write is checked before anything is
// written, by both tools that write series: an unrelated s3.bmp among the
// names of six pictures is asked about by name, and without a terminal
// (answer No) nothing is written and it stays as it was. With /M the
// compressor writes each frame twice, so three frames reach s3.bmp too; a
// name that cannot take a file refuses the run even with /O.
TEST_F(ToolOutputs, ASeriesChecksEveryNameItWillWrite) {
  for (int i = 1; i <= 6; ++i)
    Shell("convert -size 16x12 xc:'rgb(" + std::to_string(40 * i) + ",20,90)' '" + P("p0" + std::to_string(i) + ".bmp") + "'");
  WriteText(P("s3.bmp"), "mine");
  const std::string asked = "File s3.bmp exists, overwrite? No.";
  for (const char* tool : {PIXTOOLW, FLIVOCW}) {
    RunTable(tool, {
        {{"p??.bmp*1-6", "s.bmp"}, 1, {}, asked},
        {{"p??.bmp*1-3", "s.bmp"}, 0, {"s0.bmp", "s1.bmp", "s2.bmp"}, ""},
    });
  }
  RunTable(FLIVOCW, {{{"p??.bmp*1-3", "s.bmp", "/M"}, 1, {}, asked}});
  WriteText(P("s5.bmp"), "mine too");
  RunTable(PIXTOOLW, {{{"p??.bmp*1-6", "s.bmp"}, 1, {}, "File s3.bmp and 1 more file of the series exist, overwrite? No."}});
  fs::create_directory(P("t4.bmp"));
  RunTable(PIXTOOLW, {{{"p??.bmp*1-6", "t.bmp", "/O"}, 1, {}, "Cannot write t4.bmp: Is a directory"}});
  RunTable(FLIVOCW, {{{"p??.bmp*1-6", "t.bmp", "/O"}, 1, {}, "Cannot write t4.bmp: Is a directory"}});
  // A yes replaces the files asked about; the rest are new.
  const RunResult r = Run(PIXTOOLW, {"p??.bmp*1-6", "s.bmp"}, "y");
  EXPECT_EQ(r.code, 0) << r.err;
  for (const char* name : {"s0.bmp", "s3.bmp", "s5.bmp"}) EXPECT_EQ(ReadAll(P(name))[0], 'B') << name;
  // A name that was free when asked is never replaced: a file another run
  // puts under the third name meanwhile stays, and the run adds nothing.
  for (const char* tool : {PIXTOOLW, FLIVOCW}) {
    const RunResult m = RunTraced(tool, {"p??.bmp*1-3", "n.bmp"}, [&](pid_t, const std::string& call, bool exit) {
      if (!exit && call == "put n2.bmp") WriteText(P("n2.bmp"), "theirs");
    });
    EXPECT_EQ(m.code, 1) << tool << "\n" << m.err;
    EXPECT_NE(m.err.find("Cannot write n2.bmp: File exists"), std::string::npos) << tool << "\n" << m.err;
    EXPECT_EQ(ReadAll(P("n2.bmp")), Bytes({'t', 'h', 'e', 'i', 'r', 's'})) << tool;
    EXPECT_FALSE(fs::exists(P("n0.bmp")) || fs::exists(P("n1.bmp"))) << tool;
    fs::remove(P("n2.bmp"));
  }
}

// A character device such as /dev/null takes the output of every tool as
// it is named: no extension added, no question (nothing of the user's is
// replaced), nothing created in /dev, in the scratch folder or in the
// temporary folder, and the report names the device.
TEST_F(ToolOutputs, ADeviceOutputIsWrittenIntoTheDevice) {
  fs::create_directory(P("tmp"));
  const char* old = getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", P("tmp").c_str(), 1);
  // What is under the names with an extension (nothing, unless another
  // program made it): the tools must neither make nor touch it.
  auto beside = [] {
    std::vector<std::string> seen;
    for (const char* ext : {".wav", ".flc", ".fvo"}) {
      const fs::path name = std::string("/dev/null") + ext;
      std::error_code e;
      seen.push_back(fs::exists(name, e) ? std::to_string(fs::last_write_time(name, e).time_since_epoch().count()) : "");
    }
    return seen;
  };
  const std::vector<std::string> before = beside();
  for (const bool overwrite : {false, true}) {
    const std::vector<std::string> o = overwrite ? std::vector<std::string>{"/O"} : std::vector<std::string>{};
    auto with = [&o](std::vector<std::string> args) {
      args.insert(args.end(), o.begin(), o.end());
      return args;
    };
    RunTable(WAVTOOLW, {{with({"in.wav", "/dev/null"}), 0, {}, "Created /dev/null"}});
    RunTable(PIXTOOLW, {{with({"in.gif", "/dev/null"}), 0, {}, "Created /dev/null"}});
    RunTable(FLIVOCW, {{with({"in.gif", "/dev/null"}), 0, {}, "Flivoed in"}});
    RunTable(FLIVOMIW, {{with({"movie.fvo", "in.wav", "/dev/null"}), 0, {}, "Successfully mixed"}});
  }
  EXPECT_EQ(beside(), before);
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
}

// A write that fails names the output and the system's reason in every
// tool (here a file-size limit: "File too large", never a guess at a full
// disk), and leaves nothing behind.
TEST_F(ToolOutputs, AFailedWriteNamesTheFileAndTheReason) {
  Shell("convert -size 160x120 plasma:fractal -colors 200 '" + P("big.gif") + "'");
  Shell("sox -n -r 22050 -b 16 -c 2 '" + P("long.wav") + "' synth 2 sine 440 2>&1");
  const struct {
    const char* tool;
    std::string args, text;
  } cases[] = {
      {WAVTOOLW, "long.wav out.wav", "Error writing to the output file."},
      {PIXTOOLW, "big.gif out.flc", "Error writing the output."},
      {PIXTOOLW, "big.gif out.bmp", "Error writing the output."},
      {FLIVOCW, "big.gif out.flc", "Error writing the output."},
      {FLIVOCW, "big.gif out.fvo /N0 /K0", "Error writing Flivoer file."},
      {FLIVOMIW, "movie.fvo long.wav out.fvo", "Error writing the output Flivoer file."},
  };
  for (const auto& c : cases) {
    const std::string out = c.args.substr(c.args.find("out."), 7);
    RunTable("/bin/sh", {{{"-c", std::string("ulimit -f 16; exec ") + c.tool + " " + c.args + " /O"}, 1, {},
                          c.text + "\nCannot write " + out + ": File too large"}});
  }
}

}  // namespace
}  // namespace convtest
