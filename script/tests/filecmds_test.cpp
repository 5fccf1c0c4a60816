// The file, directory and drive commands, run in a scratch folder and
// checked against find, cmp, stat, ls and df.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "script_run.h"
#include "tool_run.h"

namespace {

namespace fs = std::filesystem;
using convtest::ReadAll;
using convtest::Shell;
using convtest::WriteText;

// Runs scripts in process with the scratch folder as the current one.
class ScriptFiles : public convtest::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    old_ = fs::current_path();
    fs::current_path(dir_);
  }
  void TearDown() override {
    fs::current_path(old_);
    ToolTest::TearDown();
  }
  std::string InDir(const std::string& command) { return Shell("cd '" + dir_ + "' && " + command); }

  fs::path old_;
};

TEST_F(ScriptFiles, TextFilesByNumber) {
  WriteText(P("long.txt"), std::string(300, 'x') + "\r\nnext\n");
  WriteText(P("old.txt"), "first\r\n");
  auto r = scripttest::RunText(
      "FILEAPPEND a \"new.txt\"\n"   // missing: created
      "FILEWRITE a \"one\"\n"
      "FILESIZE sa a\n"              // by number while open
      "FILECLOSE a\n"
      "FILEAPPEND b \"old.txt\"\n"   // existing: written at its end
      "FILEWRITE b \"second\"\n"
      "FILECLOSE b\n"
      "FILEOPEN c \"long.txt\"\n"
      "FILEREAD l1 c\nFILEREAD l2 c\nFILEREAD l3 c\nFILEEOF e1 c\nFILEREAD l4 c\nFILEEOF e2 c\n"
      "FILESIZE sn \"long.txt\"\nFILESIZE sm \"missing.txt\"\n"
      "FILEEXISTS x1 \"long.txt\"\nFILEEXISTS x2 \"missing.txt\"\nFILEEXISTS x3 \"C:\\long.txt\"\n"
      "FILEOPEN d \"missing.txt\"\n");
  ASSERT_FALSE(r->failed) << r->box;
  EXPECT_EQ(InDir("cat new.txt"), "one\r\n");
  EXPECT_EQ(InDir("cat old.txt"), "first\r\nsecond\r\n");
  EXPECT_EQ(r->Var("SA"), "5");
  EXPECT_EQ(r->Var("A"), "");  // FILECLOSE deletes the variable
  EXPECT_EQ(r->Var("C"), "5000");
  EXPECT_EQ(r->Var("L1"), std::string(255, 'x'));  // the rest of the line comes next
  EXPECT_EQ(r->Var("L2"), std::string(45, 'x'));
  EXPECT_EQ(r->Var("L3"), "next");
  EXPECT_EQ(r->Var("E1"), "1");
  EXPECT_EQ(r->Var("L4"), "");  // past the end: deleted
  EXPECT_EQ(r->Var("E2"), "1");
  EXPECT_EQ(r->Var("SN"), "307");
  EXPECT_EQ(r->Var("SM"), "0");
  EXPECT_EQ(r->Var("X1") + r->Var("X2") + r->Var("X3"), "100");
  EXPECT_EQ(r->Var("D"), "0");

  for (const char* bad : {"FILEREAD v 5000", "FILEWRITE 4999 \"x\"", "FILEEOF v 5064", "FILECLOSE v"}) {
    auto e = scripttest::RunText(bad);
    EXPECT_TRUE(e->failed) << bad;
    EXPECT_NE(e->box.find("Bad file parameter"), std::string::npos) << bad;
  }
}

// FILECOPY, FILERENAME and FILEDELETE with patterns on a tree made here,
// checked with find, cmp and stat.
TEST_F(ScriptFiles, WildcardCopyRenameDelete) {
  fs::create_directories(P("to dir"));
  InDir("head -c 70000 /dev/urandom > a.txt && printf 'b' > B.TXT && : > empty.txt && printf 'c' > c.dat"
        " && printf 'h' > .h.txt && mkfifo pipe.txt && mkdir d.txt"
        " && touch -d '2001-02-03 04:05:06.123456789' a.txt");
  auto r = scripttest::RunText(
      "FILECOPY c1 \"*.TXT\" \"to dir\"\n"
      "FILECOPY c2 \"*.none\" \"to dir\"\n"   // no match: 1
      "FILECOPY c3 \"a.txt\" \"A.txt\"\n"     // another name: a copy
      "FILECOPY c4 \"a.txt\" \"./a.txt\"\n"   // the same file: 0
      "FILECOPY c5 \"pipe.txt\" \"p2\"\n"     // no plain file: 0
      "FILECOPY c6 \"a.txt\" \"no dir\\x\"\n"
      "FILECOPY c7 \"C:\\a.txt\" \"x\"\n"
      "FILERENAME r1 \"c.dat\" \"*.BAK\"\n"
      "FILERENAME r2 \"B.TXT\" \"c.BAK\"\n");  // never over an existing file
  ASSERT_FALSE(r->failed) << r->box;
  EXPECT_EQ(r->Var("C1") + r->Var("C2") + r->Var("C3") + r->Var("C4") + r->Var("C5") + r->Var("C6") + r->Var("C7"),
            "1110000");
  EXPECT_EQ(r->Var("R1") + r->Var("R2"), "10");
  // The copies: every plain file matching *.TXT whatever its case, byte for
  // byte and with the source's modification time to the nanosecond.
  EXPECT_EQ(InDir("find 'to dir' | LC_ALL=C sort"), "to dir\nto dir/B.TXT\nto dir/a.txt\nto dir/empty.txt\n");
  InDir("cmp a.txt 'to dir/a.txt' && cmp a.txt A.txt && cmp B.TXT 'to dir/B.TXT'");
  EXPECT_EQ(InDir("stat -c %y 'to dir/a.txt'"), InDir("stat -c %y a.txt"));
  EXPECT_EQ(InDir("stat -c %y A.txt"), InDir("stat -c %y a.txt"));
  EXPECT_NE(InDir("stat -c %y a.txt").find("2001-02-03 04:05:06.123456789"), std::string::npos);
  EXPECT_EQ(InDir("find . -maxdepth 1 -name '*.BAK'"), "./c.BAK\n");
  EXPECT_EQ(InDir("cat B.TXT"), "b");
  EXPECT_EQ(InDir("find . -name 'cpy*'"), "");  // no temporary left behind

  r = scripttest::RunText("FILEDELETE d1 \"to dir\\*.TXT\"\nFILEDELETE d2 \"pipe.txt\"\nFILEDELETE d3 \"d.txt\"\n");
  // A folder's name stands for the plain files in it (none here).
  EXPECT_EQ(r->Var("D1") + r->Var("D2") + r->Var("D3"), "111");
  EXPECT_EQ(InDir("find 'to dir' d.txt | LC_ALL=C sort"), "d.txt\nto dir\n");
}

// A FIFO is never opened, not even to be refused: an open wakes a process
// waiting at its other end, which then meets the end of the file. Every
// command that takes a file name is tried on one, in a player of its own
// (a hang guard: an open that waits for a writer would wait for ever); the
// file system's own record of opens (inotify) must stay empty.
TEST_F(ScriptFiles, AFifoIsNeverOpened) {
  ASSERT_EQ(mkfifo(P("p.fs").c_str(), 0644), 0);
  WriteText(P("t.fs"),
            "FILECREATE res \"res.txt\"\n"
            "FILEOPEN a \"p.fs\"\nFILEAPPEND b \"p.fs\"\nFILECREATE c \"p.fs\"\nFILEEXISTS d \"p.fs\"\n"
            "FILESIZE e \"p.fs\"\nFILECOPY f \"p.fs\" \"copy.txt\"\nFILECOPY g \"t.fs\" \"p.fs\"\n"
            "MCISENDSTRING h \"open p.fs alias x\"\nANIMATIONOPEN i 0 \"p.fs\"\n"
            "DEBUGFILE \"p.fs\"\nPRINTBEGIN \"p.fs\"\nPRINTEND\n"
            "FILEWRITE res \"%a%%b%%c%%d%%e%%f%%g% %h% %i%\"\nFILECLOSE res\n"
            "CALL \"p.fs\"\n");
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, P("p.fs").c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY | IN_CLOSE), 0);
  const auto r = Run("/bin/sh", {"-c", "FLIVO_HEADLESS=1 FLIVO_TEST_CLOCK=1 exec timeout 60 " FLIVOSCW " t.fs"});
  char events[4096];
  const ssize_t got = read(watch, events, sizeof events);
  close(watch);
  EXPECT_EQ(r.code, 1) << r.err;  // CALL cannot open the script
  EXPECT_NE(r.err.find("Error opening script in command"), std::string::npos) << r.err;
  EXPECT_EQ(InDir("cat res.txt").substr(0, 8), "0000000 ");
  EXPECT_EQ(InDir("cat res.txt").find("Error: "), 8u);
  EXPECT_LE(got, 0) << "the FIFO was opened";
  EXPECT_FALSE(fs::exists(P("copy.txt")));
  EXPECT_TRUE(fs::is_fifo(P("p.fs")));
}

// Files of /proc say they are empty and still give text: FILEREAD, FILEEOF,
// FILECOPY and a script read them to their end (checked against cat).
TEST_F(ScriptFiles, ProcFilesAreReadToTheirEnd) {
  const std::string version = InDir("cat /proc/version");
  ASSERT_FALSE(version.empty());
  ASSERT_EQ(fs::file_size("/proc/version"), 0u);
  auto r = scripttest::RunText(
      "FILEOPEN f \"/proc/version\"\nFILEEOF e1 f\nFILEREAD l f\nFILEEOF e2 f\n"
      "FILECOPY c \"/proc/version\" \"version.txt\"\n"
      "FILECOPY w \"/proc/self/stat*\" \"*.txt\"\n");
  ASSERT_FALSE(r->failed) << r->box;
  EXPECT_EQ(r->Var("E1") + r->Var("L") + "\n" + r->Var("E2"), "0" + version + "1");
  EXPECT_EQ(r->Var("C") + r->Var("W"), "11");
  EXPECT_EQ(InDir("cat version.txt"), version);
  EXPECT_NE(InDir("cat status.txt").find("\nPid:\t"), std::string::npos);  // of this very process
  EXPECT_FALSE(InDir("cat stat.txt").empty());
}

TEST_F(ScriptFiles, CopyFailuresKeepTheTarget) {
  InDir("head -c 200000 /dev/urandom > big.bin && printf 'keep' > target.bin && printf 'old' > small.bin");
  // A file size limit makes the copy fail part-way.
  const convtest::RunResult limited = [&] {
    WriteText(P("t.fs"), "FILECOPY r \"big.bin\" \"target.bin\"\nDEBUGFILE \"r.txt\"\nDEBUGTEXT \"result %r%\"\n");
    return Run("/bin/sh", {"-c", "ulimit -f 64; exec " FLIVOSCW " t.fs"});
  }();
  EXPECT_EQ(limited.code, 0) << limited.err;
  EXPECT_NE(InDir("cat r.txt").find("result 0"), std::string::npos);
  EXPECT_EQ(InDir("cat target.bin"), "keep");
  EXPECT_EQ(InDir("ls | grep -c cpy || true"), "0\n");
  // A write-protected target is not replaced.
  chmod(P("small.bin").c_str(), 0444);
  auto r = scripttest::RunText("FILECOPY r \"target.bin\" \"small.bin\"\n");
  EXPECT_EQ(r->Var("R"), "0");
  EXPECT_EQ(InDir("cat small.bin"), "old");
}

TEST_F(ScriptFiles, FindListsInByteOrder) {
  fs::create_directories(P("d/sub"));
  InDir("cd d && touch B.txt a.txt .hid 'with blank.TXT' Z && mkfifo fifo");
  auto r = scripttest::RunText(
      "FILEFIND f \"d\\\"\n"
      "VARSET all \"\"\n"
      ":next\n"
      "IF f = \"\" GOTO done\n"
      "FILEPIECES n 0 0 1 1 f\n"
      "VARSET all \"%all%|%n%\"\n"
      "FILEFINDNEXT f\n"
      "GOTO next\n"
      ":done\n"
      "FILEFIND t \"d\\*.TXT\"\n"
      "FILEFIND none \"d\\*.xyz\"\n"
      // A file command with wildcards ends the search.
      "FILEFIND s1 \"d\\*.*\"\nFILEDELETE x \"d\\*.none\"\nFILEFINDNEXT s2\n");
  ASSERT_FALSE(r->failed) << r->box;
  // ls -a in byte order, the FIFO left out (FILEPIECES gives "" for the
  // folders "." and "..", "sub" too since it names a folder).
  const std::string ls = InDir("LC_ALL=C ls -a d | grep -v '^fifo$' | LC_ALL=C sort");
  std::string want;
  for (size_t at = 0, end; (end = ls.find('\n', at)) != std::string::npos; at = end + 1) {
    const std::string name = ls.substr(at, end - at);
    want += "|" + std::string(name == "." || name == ".." || name == "sub" ? "" : name);
  }
  EXPECT_EQ(r->Var("ALL"), want);
  EXPECT_EQ(r->Var("T"), P("d/B.txt"));
  EXPECT_EQ(r->Var("NONE"), "");
  EXPECT_EQ(r->Var("F"), "");
  EXPECT_EQ(r->Var("S1"), P("d/."));
  EXPECT_EQ(r->Var("X") + "[" + r->Var("S2") + "]", "1[]");
}

TEST_F(ScriptFiles, NamesAttributesFoldersAndDrives) {
  InDir("mkdir -p 'sub dir' && touch plain .hidden ro && chmod 444 ro && touch 'sub dir/abc_AAA' && mkfifo fifo");
  const std::string pid32 = [] {
    std::string d;
    for (uint32_t v = getpid(); v; v /= 32) d.insert(d.begin(), "0123456789ABCDEFGHIJKLMNOPQRSTUV"[v % 32]);
    return d;
  }();
  InDir("touch 'sub dir/abc_" + pid32 + ".AAA'");
  const auto avail = [&] { return std::stod(InDir("df -B1 --output=avail . | tail -1")); };
  const double availBefore = avail();
  auto r = scripttest::RunText(
      "FILEGETATTRIB a1 \"plain\"\nFILEGETATTRIB a2 \".hidden\"\nFILEGETATTRIB a3 \"ro\"\n"
      "FILEGETATTRIB a4 \"sub dir\"\nFILEGETATTRIB a5 \"missing\"\nFILEGETATTRIB a6 \"fifo\"\n"
      "FILESETATTRIB \"plain\" 1\nFILEGETATTRIB a7 \"plain\"\nFILESETATTRIB \"plain\" 32\nFILEGETATTRIB a8 \"plain\"\n"
      "FILETEMP t \"sub dir\\abcdef.txt\"\n"
      "FILEFULLPATH p1 \"sub dir\\..\\x.y\"\nFILEFULLPATH p2 \"C:\\x\"\n"
      "FILEPIECES p3 0 1 0 0 \"sub dir\\x.y\"\nFILEPIECES p4 0 0 1 1 \"sub dir\\x.y\"\n"
      "DIRMAKE m1 \"new\"\nDIRMAKE m2 \"new\"\nDIRMAKE m3 \"C:\\new\"\n"
      "DIREXISTS e1 \"new\"\nDIREXISTS e2 \"plain\"\n"
      "DIRCHANGE c1 \"new\"\nDIRCURRENT cur\nDIRCHANGE c2 \"..\"\nDIRCHANGE c3 \"nowhere\"\n"
      "DIRREMOVE r1 \"new\"\nDIRREMOVE r2 \"new\"\n"
      "DRIVESIZE size \"sub dir\\not yet\"\nDRIVEAVAIL avail \".\"\nDRIVEAVAIL none \"Q:\\\"\n"
      "FILECDROM k1 \".\"\nFILEREMOVABLE k2 \".\"\nFILEREMOTE k3 \".\"\nFILECDROM k4 \"/proc\"\n"
      "ENVGET env \"H19_SURELY_UNSET\"\n");
  ASSERT_FALSE(r->failed) << r->box;
  EXPECT_EQ(r->Var("A1"), "32");
  EXPECT_EQ(r->Var("A2"), "34");
  EXPECT_EQ(r->Var("A3"), "33");
  EXPECT_EQ(r->Var("A4"), "16");
  EXPECT_EQ(r->Var("A5") + r->Var("A6"), "00");
  EXPECT_EQ(r->Var("A7") + "/" + r->Var("A8"), "33/32");
  // The name AAA is taken in the path's own folder: the next one is given.
  EXPECT_EQ(r->Var("T"), P("sub dir/abc_" + pid32 + ".AAB"));
  EXPECT_EQ(r->Var("P1"), P("x.y"));
  EXPECT_EQ(r->Var("P2"), P("C:/x"));  // a drive letter is plain text here
  EXPECT_EQ(r->Var("P3"), P("sub dir/"));
  EXPECT_EQ(r->Var("P4"), "x.y");
  EXPECT_EQ(r->Var("M1") + r->Var("M2") + r->Var("M3"), "100");
  EXPECT_EQ(r->Var("E1") + r->Var("E2"), "10");
  EXPECT_EQ(r->Var("C1") + r->Var("C2") + r->Var("C3"), "110");
  EXPECT_EQ(r->Var("CUR"), P("new"));
  EXPECT_EQ(fs::current_path().string(), dir_);
  EXPECT_EQ(r->Var("R1") + r->Var("R2"), "10");
  EXPECT_EQ(r->Var("SIZE") + "\n", InDir("df -B1 --output=size . | tail -1 | tr -d ' '"));
  // Other programs write to the file system meanwhile (hundreds of
  // megabytes a second on a loaded machine): the figure lies between df's
  // before and after, give or take what may have come and gone in between,
  // far less than the blocks reserved for root that free space would count.
  const double availAfter = avail(), margin = 1024.0 * 1024 * 1024;
  EXPECT_GE(std::stod(r->Var("AVAIL")), std::min(availBefore, availAfter) - margin);
  EXPECT_LE(std::stod(r->Var("AVAIL")), std::max(availBefore, availAfter) + margin);
  EXPECT_EQ(r->Var("NONE"), "0");
  EXPECT_EQ(r->Var("K1") + r->Var("K2") + r->Var("K3") + r->Var("K4"), "0000");
  EXPECT_EQ(r->Var("ENV"), "");
}

}  // namespace

namespace {

TEST_F(ScriptFiles, FileListOnTheScreenOrIntoTheDebugFile) {
  const std::string longName = std::string(90, 'n') + ".txt";  // lines past 79 characters stay whole
  WriteText(P(longName), "x");
  auto r = scripttest::RunText("FILELIST\n");
  EXPECT_TRUE(r->failed);
  EXPECT_NE(r->box.find("A window hasn't been created yet"), std::string::npos) << r->box;

  r = scripttest::RunText(
      "SCREENGRAPHICS ok 640 480\n"
      "FILEOPEN a \"" + longName + "\"\n"
      "TEXTY before\n"
      "FILELIST\n"
      "TEXTY after\n"
      "DEBUGFILE \"debug.txt\"\n"
      "FILELIST\n");
  ASSERT_FALSE(r->failed) << r->box;
  // One line on the screen for the one open file (16 pixels a line).
  EXPECT_EQ(std::stoi(r->Var("AFTER")) - std::stoi(r->Var("BEFORE")), 16);
  const std::string debug = InDir("cat debug.txt");
  EXPECT_NE(debug.find("Number: 5000  File: " + longName + "\r\n"), std::string::npos) << debug;
  EXPECT_NE(debug.find("Number: 5001  File: debug.txt"), std::string::npos) << debug;
}

}  // namespace
