// Scripts that once broke the player: memory used after it was freed,
// parameter lists read for ever, waits that never end, writes lost on a full
// disk, read-only files and links written through, text blocks opened by a
// word, bitmaps without a bound on their memory, sums that overflowed,
// output to pipes, traces lost and memory running short.
// One row per case; each runs on a fresh interpreter (headless, on the test
// clock, with a command budget so that a wait that does not end fails the
// row instead of hanging the test).
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <functional>

#include "animation.h"
#include "audio/audio.h"
#include "clock/clock.h"
#include "input.h"
#include "scratch_fixture.h"
#include "script_run.h"
#include "support/movie_util.h"
#include "text.h"
#include "tool_run.h"
#include "videowin.h"

namespace {

namespace fs = std::filesystem;
using namespace script;

struct Outcome {
  ScriptState& s;
  bool failed = false;
  bool budgetSpent = false;
  std::string box;
  std::string Var(const std::string& name) { return GetVarValue(s, name); }
};

struct Case {
  const char* name;
  std::function<void(const std::string& dir, ScriptState& s)> prepare;  // files, limits
  std::string script;                                                    // %D% stands for the scratch folder
  std::function<void(const std::string& dir, Outcome& r)> check;
};

class HostileScripts : public scripttest::ScratchScripts {
 protected:
  // A movie of the test writer's at dir/name.
  void MakeMovie(const std::string& name, uint32_t w, uint32_t h, uint32_t frames) {
    fvotest::SampleMovie m = fvotest::MakeSample(w, h, frames, false, frames * 7 + w);
    m.written = fvotest::WriteMovie(m.plan);
    std::ofstream(P(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(m.written.bytes.data()), std::streamsize(m.written.bytes.size()));
  }

  void RunCase(const Case& c) {
    SCOPED_TRACE(c.name);
    auto s = std::make_unique<ScriptState>();
    s->budget = 20000;
    if (c.prepare) c.prepare(dir_, *s);
    std::string text = c.script;
    for (size_t at; (at = text.find("%D%")) != std::string::npos;) text.replace(at, 3, dir_);
    Outcome r{*s};
    scripttest::LastBox().clear();
    PlatformVideoSetMessageHook(scripttest::KeepBox);
    try {
      RunScriptText(*s, "t.fs", text);
    } catch (const ScriptAbort&) {
      r.failed = true;
    } catch (const BudgetExhausted&) {
      r.budgetSpent = true;
    }
    PlatformVideoSetMessageHook(nullptr);
    r.box = scripttest::LastBox();
    c.check(dir_, r);
    CloseAllScriptFiles(*s);
    CloseAllAnimations(*s);
    FreeAllBitmaps(*s);
    VideoWindowClose();
  }
};

std::string Text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Write(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << text;
  chmod(path.c_str(), mode);
}

// A Unix-domain socket bound at path (the name stays after the socket is
// closed; a relative path keeps within the address's 108 bytes).
void MakeSocket(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  EXPECT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << path;
  close(fd);
}

const FlivoBuffer& Screen() { return *VideoState().buffer; }

uint8_t At(uint32_t x, uint32_t y) {
  const FlivoBuffer& b = Screen();
  const uint32_t row = b.BottomUp ? b.BufferHeight - 1 - y : y;
  return b.Pixels[size_t(row) * b.Pitch + x];
}

// A bitmap A of 6 x 5 with a different colour in every pixel, and B, C as
// copies of it; then the copy onto itself (A onto A) next to the same copy
// from the untouched B onto C. %OP% stands for the command and its
// bitmaps: "BITMAPTOBITMAP %T% %S%" and so on.
std::string SelfCopyScript(const std::string& self, const std::string& reference) {
  std::string text = "BITMAPALLOC A 6 5\nBITMAPALLOC B 6 5\nBITMAPALLOC C 6 5\n";
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 6; ++x)
      text += "BITMAPSETPIXEL 9000 " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(1 + x + 6 * y) + "\n";
  text += "BITMAPTOBITMAP 9001 9000 0 0\nBITMAPTOBITMAP 9002 9000 0 0\n";
  return text + self + "\n" + reference + "\n";
}

// The bitmaps of slots 0 (copied onto itself) and 2 (copied from a copy) are
// equal, and the copy changed something.
void ExpectSelfCopyAsFromACopy(const std::string&, Outcome& r) {
  ASSERT_FALSE(r.failed) << r.box;
  EXPECT_EQ(BitmapAt(r.s, 0).pixels, BitmapAt(r.s, 2).pixels);
  EXPECT_NE(BitmapAt(r.s, 0).pixels, BitmapAt(r.s, 1).pixels);
}

TEST_F(HostileScripts, EachCaseEndsAsItShould) {
  MakeMovie("clip.fvo", 256, 48, 3);
  MakeMovie("my.movie.fvo", 32, 24, 2);
  const Case cases[] = {
      // 1: a play whose frame does not fit leaves the slot decoding into its
      // own frame picture, not into the play's freed one: the second advance
      // after the play starts over with the key frame, as a play at 0, 0
      // that fits shows it.
      {"play that does not fit, then advance", nullptr,
       "SCREENGRAPHICS OK 320 240\nANIMATIONOPEN A 0 \"clip\"\nANIMATIONPLAY R 100 0 1 0 A\n"
       "ANIMATIONADVANCE A\nANIMATIONADVANCE A\n"
       "BITMAPALLOC B 220 48\nBITMAPFROMSCREEN B 100 0\n"
       "ANIMATIONOPEN K 0 \"clip\"\nANIMATIONTOSCREEN K 0 100\nANIMATIONADVANCE K\n"
       "BITMAPALLOC C 220 48\nBITMAPFROMSCREEN C 0 100\n",
       [](const std::string&, Outcome& r) {
         ASSERT_FALSE(r.failed) << r.box;
         ASSERT_FALSE(r.budgetSpent);
         const AnimationSlot& a = r.s.animations[0];
         EXPECT_EQ(a.target.decodesInto, static_cast<const void*>(a.target.frame.pixels.data()));
         EXPECT_EQ(BitmapAt(r.s, 0).pixels, BitmapAt(r.s, 1).pixels);
       }},
      // 2: a character that is neither part of a name nor a separator ends
      // the list of variables; the rest fails the leftover check.
      {"variable list with an underscore", nullptr, "ANIMATIONLOADTOBITMAP \"nofile\" A_B\n",
       [](const std::string&, Outcome& r) {
         EXPECT_TRUE(r.failed);
         EXPECT_FALSE(r.budgetSpent);
         EXPECT_NE(r.box.find("Bad script command:\r\n    ANIMATIONLOADTOBITMAP \"nofile\" A_B"), std::string::npos)
             << r.box;
         EXPECT_EQ(r.Var("A"), "0");
       }},
      {"frames to bitmaps, a list with a byte above 127", nullptr, "ANIMATIONLOADTOBITMAP \"clip\" A B\xE9",
       [](const std::string&, Outcome& r) {
         EXPECT_TRUE(r.failed);
         EXPECT_FALSE(r.budgetSpent);
         EXPECT_NE(r.box.find("Bad script command:"), std::string::npos) << r.box;
       }},
      // 3: a time-out below -1 has run out at once.
      {"negative time-out", nullptr,
       "SCREENGRAPHICS OK 64 48\nSYSTEMTIMER T0\nINPUTCHARORDELAY K -5\nSYSTEMTIMER T1\n",
       [](const std::string&, Outcome& r) {
         ASSERT_FALSE(r.failed) << r.box;
         ASSERT_FALSE(r.budgetSpent);
         EXPECT_EQ(r.Var("K"), "DELAY");
         EXPECT_EQ(r.Var("T0"), r.Var("T1"));
       }},
      // 4: a write that fails stops the script with the file and the
      // reason, and takes back what reached the file of that line.
      {"write on a full device", nullptr,
       "FILECREATE F \"/dev/full\"\nFILEWRITE F \"hello\"\nVARSET AFTER 1\n",
       [](const std::string&, Outcome& r) {
         EXPECT_TRUE(r.failed);
         EXPECT_EQ(r.Var("AFTER"), "");
         EXPECT_NE(r.box.find("Error writing file:\r\n    /dev/full\r\n    No space left on device"),
                   std::string::npos)
             << r.box;
       }},
      {"print file on a full device", nullptr,
       "SCREENGRAPHICS OK 64 48\nPRINTBEGIN \"/dev/full\"\nTEXT \"page\"\nVARSET AFTER 1\n",
       [](const std::string&, Outcome& r) {
         EXPECT_TRUE(r.failed);
         EXPECT_EQ(r.Var("AFTER"), "");
         EXPECT_NE(r.box.find("Error writing file:\r\n    /dev/full"), std::string::npos) << r.box;
       }},
      // 5: a read-only file is kept by every command that would replace or
      // remove it, also when the superuser runs the script.
      {"read-only file",
       [](const std::string& dir, ScriptState&) {
         fs::create_directory(dir + "/ro");
         Write(dir + "/ro/keep.txt", "kept\r\n", 0444);
         Write(dir + "/ro.txt", "kept\r\n", 0444);
         Write(dir + "/src.txt", "new\r\n");
       },
       "FILEDELETE D1 \"ro.txt\"\nFILEDELETE D2 \"ro\\*.*\"\nFILECREATE C \"ro.txt\"\nFILEAPPEND P \"ro.txt\"\n"
       "FILECOPY K \"src.txt\" \"ro.txt\"\nFILEGETATTRIB A \"ro.txt\"\n",
       [](const std::string& dir, Outcome& r) {
         ASSERT_FALSE(r.failed) << r.box;
         EXPECT_EQ(r.Var("D1") + r.Var("D2") + r.Var("C") + r.Var("P") + r.Var("K"), "00000");
         EXPECT_EQ(r.Var("A"), "33");
         EXPECT_EQ(Text(dir + "/ro.txt"), "kept\r\n");
         EXPECT_EQ(Text(dir + "/ro/keep.txt"), "kept\r\n");
       }},
      // 6: FILETEMP makes the file it names (for the user alone), so nobody
      // can plant a link there; FILECREATE and FILEAPPEND never write
      // through a link.
      {"temporary names and links",
       [](const std::string& dir, ScriptState&) {
         Write(dir + "/victim.txt", "mine\r\n");
         fs::create_symlink(dir + "/victim.txt", dir + "/link.txt");
       },
       "FILETEMP T1 \"%D%/rep\"\nFILETEMP T2 \"%D%/rep\"\nFILECREATE C \"link.txt\"\nFILEAPPEND P \"link.txt\"\n",
       [](const std::string& dir, Outcome& r) {
         ASSERT_FALSE(r.failed) << r.box;
         const std::string t1 = r.Var("T1"), t2 = r.Var("T2");
         EXPECT_NE(t1, t2);
         for (const std::string& t : {t1, t2}) {
           struct stat st;
           ASSERT_EQ(lstat(t.c_str(), &st), 0) << t;
           EXPECT_TRUE(S_ISREG(st.st_mode));
           EXPECT_EQ(st.st_mode & 0777, 0600u);
           EXPECT_EQ(st.st_size, 0);
           EXPECT_EQ(t.rfind(dir + "/rep_", 0), 0u) << t;
         }
         EXPECT_EQ(r.Var("C") + r.Var("P"), "00");
         EXPECT_EQ(Text(dir + "/victim.txt"), "mine\r\n");
         EXPECT_TRUE(fs::is_symlink(dir + "/link.txt"));
       }},
      // 7: only a line whose command is TEXTBEGIN opens a text block.
      {"TEXTBEGIN as a value and a label", nullptr,
       "VARSET X TEXTBEGIN\nVARSET Y 2\nGOTO TextBegin\nVARSET Y 3\n:TextBegin\nVARSET Z 4\n",
       [](const std::string&, Outcome& r) {
         ASSERT_FALSE(r.failed) << r.box;
         EXPECT_EQ(r.Var("Y") + r.Var("Z"), "24");
       }},
      // 8: the bitmaps together stay within their bound (here 1 MiB); a
      // freed bitmap gives its memory back.
      {"bitmap memory bound", [](const std::string&, ScriptState& s) { s.bitmapBytesLimit = 1 << 20; },
       "BITMAPALLOC A 1024 512\nBITMAPALLOC B 1024 512\nBITMAPALLOC C 1 1\nBITMAPFREE A\nBITMAPALLOC D 1024 512\n",
       [](const std::string&, Outcome& r) {
         ASSERT_FALSE(r.failed) << r.box;
         EXPECT_EQ(r.Var("B") + " " + r.Var("C") + " " + r.Var("D"), "9001 0 9000");
         EXPECT_EQ(r.s.bitmapBytes, uint64_t(1) << 20);
       }},
      {"bitmap bound taken from the machine", nullptr, "BITMAPALLOC A 16 16\n",
       [](const std::string&, Outcome& r) {
         ASSERT_FALSE(r.failed) << r.box;
         EXPECT_EQ(r.Var("A"), "9000");
         EXPECT_GE(r.s.bitmapBytesLimit, uint64_t(64) << 20);
       }},
      // 9: the list cuts a name at its extension; positions and the origin
      // add without overflow.
      {"animation list name", nullptr,
       "SCREENGRAPHICS OK 64 48\nANIMATIONOPEN A 0 \"my.movie.fvo\"\nDEBUGFILE \"d.txt\"\nANIMATIONLIST\nDEBUGFILE \"\"\n",
       [](const std::string& dir, Outcome& r) {
         ASSERT_FALSE(r.failed) << r.box;
         EXPECT_NE(Text(dir + "/d.txt").find("Name: my.movie  Width: 32"), std::string::npos);
       }},
      {"mouse at the extremes", nullptr,
       "SCREENGRAPHICS OK 320 200\nSCREENADJUSTXY 2147483647 -2147483648\nMOUSESETXY 2147483647 -2147483648\n"
       "MOUSEX X\nMOUSEY Y\nMOUSEADD \"far\" 2147483647 2147483647 2147483647 2147483647 0\n",
       [](const std::string&, Outcome& r) {
         ASSERT_FALSE(r.failed) << r.box;
         EXPECT_EQ(r.Var("X"), std::to_string(int64_t(310) - 2147483647));
         EXPECT_EQ(r.Var("Y"), std::to_string(int64_t(0) + 2147483648));
         ASSERT_EQ(r.s.mouse.areas.size(), 1u);
         EXPECT_EQ(r.s.mouse.areas[0].left, int64_t(2147483647) * 2);
       }},
      // 10: output to a FIFO (whose writes wait for a reader for ever) or a
      // socket is refused by every command that makes a file; character
      // devices stay usable.
      {"output to a pipe or a socket",
       [](const std::string& dir, ScriptState&) {
         ASSERT_EQ(mkfifo((dir + "/out.pipe").c_str(), 0644), 0);
         MakeSocket("out.sock");  // in the scratch folder, the current one
       },
       "FILECREATE C1 \"out.pipe\"\nFILEAPPEND A1 \"out.pipe\"\nFILECREATE C2 \"out.sock\"\n"
       "FILEAPPEND A2 \"out.sock\"\nFILECREATE N \"/dev/null\"\nFILEWRITE N \"gone\"\nFILEAPPEND M \"/dev/null\"\n"
       "DEBUGFILE \"out.pipe\"\nPRINTBEGIN \"out.pipe\"\n",
       [](const std::string& dir, Outcome& r) {
         ASSERT_FALSE(r.failed) << r.box;
         ASSERT_FALSE(r.budgetSpent);
         EXPECT_EQ(r.Var("C1") + r.Var("A1") + r.Var("C2") + r.Var("A2"), "0000");
         EXPECT_NE(r.Var("N"), "0");
         EXPECT_NE(r.Var("M"), "0");
         EXPECT_EQ(r.s.printSlot, kNoSlot);
         EXPECT_EQ(r.s.debugSlot, kNoSlot);
         struct stat st;
         ASSERT_EQ(stat((dir + "/out.pipe").c_str(), &st), 0);
         EXPECT_TRUE(S_ISFIFO(st.st_mode));
       }},
      // 11: a trace write that fails stops the script with the file and the
      // reason, as FILEWRITE does, at the command whose trace was lost.
      {"trace on a full device", nullptr, "DEBUGFILE \"/dev/full\"\nVARSET AFTER 1\n",
       [](const std::string&, Outcome& r) {
         EXPECT_TRUE(r.failed);
         EXPECT_EQ(r.Var("AFTER"), "");
         EXPECT_NE(r.box.find("Error writing file:\r\n    /dev/full\r\n    No space left on device\r\n  In script file: "
                              "t.fs  At line number: 1."),
                   std::string::npos)
             << r.box;
       }},
      // 12: a pipe named without wildcards is deleted or renamed like a file;
      // wildcard matches skip it, and it is never copied to or from.
      {"pipes named plainly and by pattern",
       [](const std::string& dir, ScriptState&) {
         for (const char* name : {"/a.pipe", "/b.pipe", "/c.pipe"}) ASSERT_EQ(mkfifo((dir + name).c_str(), 0644), 0);
         Write(dir + "/t.txt", "text\r\n");
       },
       "FILEDELETE D \"a.pipe\"\nFILERENAME R \"b.pipe\" \"r.pipe\"\nFILEDELETE W \"*.pipe\"\n"
       "FILECOPY T \"t.txt\" \"c.pipe\"\nFILECOPY F \"c.pipe\" \"f.txt\"\n",
       [](const std::string& dir, Outcome& r) {
         ASSERT_FALSE(r.failed) << r.box;
         ASSERT_FALSE(r.budgetSpent);
         EXPECT_EQ(r.Var("D") + r.Var("R") + r.Var("W") + r.Var("T") + r.Var("F"), "11100");
         EXPECT_FALSE(fs::exists(dir + "/a.pipe"));
         EXPECT_FALSE(fs::exists(dir + "/b.pipe"));
         EXPECT_TRUE(fs::is_fifo(dir + "/r.pipe"));
         EXPECT_TRUE(fs::is_fifo(dir + "/c.pipe"));
         EXPECT_FALSE(fs::exists(dir + "/f.txt"));
       }},
      // 13: a bitmap copied onto itself (or through itself as the mask)
      // reads every pixel before it is overwritten, as a copy from a copy
      // of it does.
      {"bitmap onto itself, across", nullptr, SelfCopyScript("BITMAPTOBITMAP 9000 9000 1 0", "BITMAPTOBITMAP 9002 9001 1 0"),
       ExpectSelfCopyAsFromACopy},
      {"bitmap onto itself, down", nullptr, SelfCopyScript("BITMAPTOBITMAP 9000 9000 0 1", "BITMAPTOBITMAP 9002 9001 0 1"),
       ExpectSelfCopyAsFromACopy},
      {"bitmap onto itself, in place", nullptr,
       SelfCopyScript("BITMAPTOBITMAP 9000 9000 0 0\nBITMAPSETPIXEL 9000 0 0 99", "BITMAPSETPIXEL 9002 0 0 99"),
       ExpectSelfCopyAsFromACopy},
      {"bitmap onto itself, transparent", nullptr,
       SelfCopyScript("BITMAPTOBITMAPTRANS 9000 9000 2 1 9", "BITMAPTOBITMAPTRANS 9002 9001 2 1 9"),
       ExpectSelfCopyAsFromACopy},
      {"bitmap onto itself through itself as the mask", nullptr,
       SelfCopyScript("BITMAPTOBITMAPMASK 9000 9000 9000 1 1 8", "BITMAPTOBITMAPMASK 9002 9001 9001 1 1 8"),
       ExpectSelfCopyAsFromACopy},
      // 15: window positions at the int limits, before and after the window
      // opens, are placed without overflow (kept within the int range).
      {"window position at the int limits", nullptr,
       "SCREENWINDOWPOS 2147483647 0\nSCREENGRAPHICS A 64 48\nSCREENWINDOWPOS 2147483647 -2147483648\n"
       "SCREENWINDOWPOS -2147483648 2147483647\n",
       [](const std::string&, Outcome& r) {
         ASSERT_FALSE(r.failed) << r.box;
         EXPECT_EQ(r.Var("A"), "1");
         int x = 0, y = 0, w = 0, h = 0;
         ASSERT_TRUE(PlatformWindowGeometry(VideoState().window, &x, &y, &w, &h));
         EXPECT_EQ(x, INT32_MIN);
         EXPECT_EQ(y, INT32_MAX);
         EXPECT_EQ(w, 64);
         EXPECT_EQ(h, 48);
       }},
      // 14: a full-screen picture that goes away hands the focus back to the
      // window, also when the new picture cannot be opened (640 x 480 does
      // not fit the 320 x 200 mode) and the window stays without a buffer,
      // so that SCREENWINDOWAUTOPAUSE does not wait for ever.
      {"full screen, then a window", nullptr,
       "SCREENSETTINGS 1\nSCREENGRAPHICS A 320 240\nSCREENWINDOWHASFOCUS F1\nSCREENSETTINGS 2\n"
       "SCREENGRAPHICS B 640 480\nSCREENWINDOWHASFOCUS F2\nSCREENWINDOWAUTOPAUSE 1\nVARSET AFTER 1\n"
       "SCREENSETTINGS 1\nSCREENGRAPHICS C 320 240\nSCREENWINDOWHASFOCUS F3\nSCREENSETTINGS 0\nSCREENGRAPHICS D 400 300\n"
       "SCREENWINDOWHASFOCUS F4\n",
       [](const std::string&, Outcome& r) {
         ASSERT_FALSE(r.failed) << r.box;
         ASSERT_FALSE(r.budgetSpent);
         EXPECT_EQ(r.Var("A") + r.Var("B") + r.Var("C") + r.Var("D"), "1011");
         EXPECT_EQ(r.Var("F1") + r.Var("F2") + r.Var("F3") + r.Var("F4"), "1111");
         EXPECT_EQ(r.Var("AFTER"), "1");
         EXPECT_FALSE(PlatformWindowMinimised(VideoState().window));
       }},
  };
  for (const Case& c : cases) RunCase(c);
}

// 10: a traced loop writes the trace of each script line it runs (its own
// trace line and those of the commands it re-dispatches) with one system
// call, not each piece of a line: counted by the kernel's tally of this
// process's writes (two lines run a turn, four trace lines).
uint64_t WriteCalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  uint64_t value = 0;
  while (io >> key >> value)
    if (key == "syscw:") return value;
  return 0;
}

TEST_F(HostileScripts, TraceWritesOncePerLineRun) {
  if (WriteCalls() == 0 && !fs::exists("/proc/self/io")) GTEST_SKIP() << "no /proc/self/io";
  const std::string loop =
      "DEBUGFILE \"t.dbg\"\nVARSET N 0\n:Loop\nCOMPUTE N = N + 1\nIF N < 1000 GOTO Loop; VARSET M 1\nDEBUGFILE \"\"\n";
  ScriptState s;
  const uint64_t before = WriteCalls();
  RunScriptText(s, "t.fs", loop);
  const uint64_t writes = WriteCalls() - before;
  CloseAllScriptFiles(s);
  const std::string trace = Text(P("t.dbg"));
  size_t lines = 0;
  for (size_t at = 0; (at = trace.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
  EXPECT_GE(lines, 4000u);
  EXPECT_LE(writes, 2 * 1000 + 10) << lines << " lines";
  EXPECT_NE(trace.find("  5:     IF N < 1000 GOTO Loop; VARSET M 1  ***True \r\n   -> 5:     GOTO Loop; VARSET M 1\r\n"),
            std::string::npos)
      << trace.substr(0, 400);
}

// 4: a file that reaches the file-size limit half way through a line: the
// player stops with the file and the reason, and the file ends with the
// last whole line.
TEST_F(HostileScripts, AFailedWriteLeavesOnlyWholeLines) {
  const std::string line(100, 'x');
  std::string script = "FILECREATE F \"out.txt\"\n";
  for (int i = 0; i < 50; ++i) script += "FILEWRITE F \"" + line + "\"\n";
  convtest::WriteText(P("t.fs"), script);
  const auto r = Run("/bin/sh", {"-c", "ulimit -f 4 && exec " FLIVOSCW " t.fs"});
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("Error writing file:\n    out.txt\n    File too large"), std::string::npos) << r.err;
  const std::string written = Text(P("out.txt"));
  EXPECT_GT(written.size(), 0u);
  EXPECT_EQ(written.size() % (line.size() + 2), 0u) << written.size();
  EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
}

// 12: under an address-space limit (ulimit -v), memory that a script's
// values ask for and the machine cannot give fails into the command's
// result and the script goes on; a sound file is read as it plays, not
// loaded whole (here 1.5 GB of silence, sparse on the disk), and what the
// test clock's silent device plays is not kept.
#if defined(__SANITIZE_ADDRESS__)
#define ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ADDRESS_SANITIZER 1
#endif
#endif
TEST_F(HostileScripts, ShortOfMemoryFailsIntoTheResult) {
#ifdef ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer reserves far more address space than the limit";
#endif
  const uint32_t waveBytes = 1500000000;
  const auto makeWave = [&](const char* name, const uint8_t (&format)[20]) {
    std::string head = "RIFF....WAVEfmt ";
    head.append(reinterpret_cast<const char*>(format), sizeof format);
    head += "data";
    for (int i = 0; i < 4; ++i) head += char((waveBytes >> (8 * i)) & 0xFF);
    std::ofstream(P(name), std::ios::binary) << head;
    fs::resize_file(P(name), head.size() + waveBytes);
  };
  makeWave("huge.wav", {16, 0, 0, 0, 1, 0, 1, 0, 0x11, 0x2B, 0, 0, 0x11, 0x2B, 0, 0, 1, 0, 8, 0});  // 11025 Hz, 8 bit, mono
  // 44100 Hz, 16 bit, stereo: 176400 bytes a second, 8500 seconds.
  makeWave("long.wav", {16, 0, 0, 0, 1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 0x02, 0, 4, 0, 16, 0});
  struct Row {
    const char* name;
    const char* script;  // sets R
    const char* result;
    const char* limit = "100000";  // ulimit -v, KiB
  };
  const Row rows[] = {
      // The picture (30 MB) fits, the window's true-colour copy (120 MB) does not.
      {"screen too large for the memory",
       "SCREENGRAPHICS A 6000 5000\nSCREENGRAPHICS B 320 200\nSCREENSETPIXEL 5 5 77\nSCREENGETPIXEL C 5 5\n"
       "VARSET R \"%A% %B% %C%\"\n",
       "0 1 77"},
      {"sound file larger than the memory",
       "MCISENDSTRING A \"open huge.wav alias h\"\nMCISENDSTRING L \"status h length\"\n"
       "MCISENDSTRING P \"play h from 136000000\"\nMCISENDSTRING M \"status h mode\"\nMCISENDSTRING S \"stop h\"\n"
       "VARSET R \"%A% %L% %M%.%P%.%S%.\"\n",
       "1 136054421 playing..."},
      // The memory reported is what the limit leaves, not the machine's.
      {"memory under the limit", "SYSTEMMEMORY M\nVARSET R 0\nIF M > 0 IF M < 102400000 VARSET R 1\n", "1"},
      // A smaller screen after a large one (180 MB with its true-colour
      // copy): the old screen's memory makes room for the new one.
      {"smaller screen after a large one",
       "SCREENGRAPHICS A 6000 6000\nSCREENGRAPHICS B 4000 4000\nSCREENSETPIXEL 3999 3999 9\nSCREENGETPIXEL C 3999 3999\n"
       "VARSET R \"%A% %B% %C%\"\n",
       "1 1 9", "220000"},
      // The silent device of the test clock keeps nothing of what it played:
      // 1000 s of play (176 MB) within the limit.
      {"long play on the test clock",
       "MCISENDSTRING A \"open long.wav alias h\"\nMCISENDSTRING P \"play h\"\nDELAY 1000000\n"
       "MCISENDSTRING M \"status h mode\"\nMCISENDSTRING Q \"status h position\"\nVARSET R \"%A% %M% %Q%\"\n",
       "1 playing 1000000"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    convtest::WriteText(P("t.fs"), std::string(row.script) + "FILECREATE F \"r.txt\"\nFILEWRITE F R\n");
    const auto r = Run("/bin/sh", {"-c", std::string("ulimit -v ") + row.limit + " && FLIVO_TEST_CLOCK=1 exec " FLIVOSCW " t.fs"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Text(P("r.txt")), std::string(row.result) + "\r\n");
    fs::remove(P("r.txt"));
  }
}

// 9: the input box's text cell lies inside the field's frame, clear of its
// bottom line (which each typed character's cell used to wipe).
TEST_F(HostileScripts, InputBoxTextStaysInsideItsFrame) {
  ASSERT_TRUE(VideoWindowOpen(0, -1, -1, 200, 320));
  ScriptState s;
  VideoState().keyCount = 0;
  for (unsigned char k : std::string("ab\r")) VideoKeyPut(k);
  // The box is 96 rows high, centred at y 52; the field's frame spans rows
  // 60 to 79 of it.
  EXPECT_EQ(InputWindow(s, -1, -1, 5, "Word"), "ab");
  const int64_t textTop = s.text.cursorY - 16;
  EXPECT_GT(textTop, 52 + 60);
  EXPECT_LT(textTop + 15, 52 + 79);

  // A box wider than any bitmap (cells 200 pixels wide, 255 characters:
  // 51800 pixels) still reads its line; the screen under it comes back.
  auto font = MakeBitmap(400, 16);
  ASSERT_TRUE(font);
  SetScriptFont(s, font.get(), 200, 16, 32, 126);
  const auto picture = [] {
    std::vector<uint8_t> pixels;
    for (uint32_t y = 0; y < Screen().BufferHeight; ++y)
      for (uint32_t x = 0; x < Screen().BufferWidth; ++x) pixels.push_back(At(x, y));
    return pixels;
  };
  const std::vector<uint8_t> before = picture();
  for (unsigned char k : std::string("xyz\r")) VideoKeyPut(k);
  EXPECT_EQ(InputWindow(s, -1, -1, 255, "Word"), "xyz");
  EXPECT_EQ(picture(), before);
}

}  // namespace
