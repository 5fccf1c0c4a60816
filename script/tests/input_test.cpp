// Keyboard and mouse input, question boxes, mouse areas and the print file:
// the key-name table and the waits in this process (keys queued as the
// window would queue them), the areas on a headless window, the question
// boxes and the print file through flivoscw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "clock/clock.h"
#include "input.h"
#include "script_run.h"
#include "tool_run.h"
#include "videowin.h"

namespace {

using namespace script;
using scripttest::RunText;

// A headless 320 x 200 window with nothing queued.
void FreshWindow() {
  VideoWindowClose();
  ASSERT_TRUE(VideoWindowOpen(24, -1, -1, 200, 320));
  VideoWindowPump();
  VideoWindowState& v = VideoState();
  v.keyCount = 0;
  v.leftClicks = v.rightClicks = 0;
}

TEST(Keys, NamesOfEveryKind) {
  const std::pair<int, const char*> cases[] = {
      {8, "BACKSPACE"}, {127, "BACKSPACE"}, {9, "TAB"},       {10, "ENTER"},       {13, "ENTER"},
      {27, "ESCAPE"},   {32, "SPACE"},      {137, "BACKTAB"}, {161, "PAGEUP"},     {162, "PAGEDOWN"},
      {163, "END"},     {164, "HOME"},      {165, "LEFT"},    {166, "UP"},         {167, "RIGHT"},
      {168, "DOWN"},    {173, "INSERT"},    {174, "DELETE"},  {208, "F1"},         {217, "F10"},
      {218, "SHIFT F1"}, {227, "SHIFT F10"}, {228, "CONTROL F1"}, {237, "CONTROL F10"}, {238, "ALT F1"},
      {241, "ALT F4"},  {247, "ALT F10"},   {'a', "a"},       {'%', "%"},          {169, "\xA9"},
      {248, "\xF8"},    {1, "\x01"},
  };
  for (const auto& [code, name] : cases) EXPECT_EQ(KeyName(uint8_t(code)), name) << code;
}

TEST(Keys, WaitTakesKeysInOrderBeforeClicksAndTimesOut) {
  FreshWindow();
  ScriptState s;
  s.mouse.present = true;
  VideoKeyPut('x');
  VideoKeyPut(241);
  ++VideoState().leftClicks;
  ++VideoState().rightClicks;
  EXPECT_EQ(WaitInput(s, -1), "x");
  EXPECT_EQ(WaitInput(s, -1), "ALT F4");
  EXPECT_EQ(WaitInput(s, 0), "LEFT MOUSE");
  EXPECT_EQ(WaitInput(s, 0), "RIGHT MOUSE");
  EXPECT_EQ(WaitInput(s, 0), "DELAY");
  const uint32_t start = PlatformTimeMs();
  EXPECT_EQ(WaitInput(s, 40), "DELAY");
  EXPECT_GE(PlatformTimeMs() - start, 40u);
  VideoWindowClose();
}

TEST(Keys, ReadKeyWaitsForTheCloseBox) {
  FreshWindow();
  ScriptState s;
  PlatformVideoEvent close;
  close.kind = PlatformEventKind::Close;
  close.window = VideoState().window;
  PlatformVideoInject(close);
  EXPECT_TRUE(KeyAvailable(s));
  EXPECT_EQ(ReadKey(s), 241);
  EXPECT_FALSE(KeyAvailable(s));
  VideoWindowClose();
}

// ---- mouse areas

// Runs lines on a fresh headless 320 x 200 screen.
std::unique_ptr<scripttest::Outcome> RunAreas(const std::string& text) {
  return RunText("SCREENGRAPHICS ok 320 200\n" + text);
}

TEST(MouseAreas, NewestWinsAndLevelsHideOlderAreas) {
  auto r = RunAreas(
      "MOUSEADD \"A\" 10 10 50 50 0\nMOUSEADD \"B\" 40 40 50 50 0\n"
      "MOUSESETXY 45 45\nMOUSEAREA r1\nMOUSESETXY 15 15\nMOUSEAREA r2\nMOUSESETXY 200 10\nMOUSEAREA r3\n"
      "MOUSESETXY 45 45\nMOUSEPUSHANDREMOVEALL\nMOUSEAREA r4\nMOUSEADD \"C\" 0 0 5 5 0\nMOUSEPOP\nMOUSEAREA r5\n"
      "MOUSEPOP\nMOUSEPOP\nMOUSEAREA r6\n");
  ASSERT_FALSE(r->failed) << r->box;
  EXPECT_EQ(r->Var("r1"), "B");
  EXPECT_EQ(r->Var("r2"), "A");
  EXPECT_EQ(r->Var("r3"), "");
  EXPECT_EQ(r->Var("r4"), "");
  EXPECT_EQ(r->Var("r5"), "B");
  EXPECT_EQ(r->Var("r6"), "B");  // popping an empty stack does nothing
  EXPECT_EQ(r->state.mouse.areas.size(), 2u);  // C went with its level
}

TEST(MouseAreas, RemoveTakesTheNewestExactName) {
  const std::string longName(40, 'N');
  auto r = RunAreas("MOUSEADD \"A\" 0 0 10 10 0\nMOUSEADD \"A\" 0 0 20 20 0\nMOUSEADD \"" + longName +
                    "\" 0 0 5 5 0\nMOUSEREMOVE \"a\"\nMOUSEREMOVE \"A\"\nMOUSEREMOVE \"" + longName + "\"\n");
  ASSERT_FALSE(r->failed) << r->box;
  const auto& areas = r->state.mouse.areas;
  ASSERT_EQ(areas.size(), 2u);
  EXPECT_EQ(areas[0].name, "A");
  EXPECT_EQ(areas[0].right, 10);
  EXPECT_EQ(areas[1].name, std::string(31, 'N'));
}

TEST(MouseAreas, PositionsEdgesAndLimits) {
  auto r = RunAreas(
      "MOUSESETXY 5000 -7\nMOUSEX x\nMOUSEY y\nMOUSEPRESENT p\nMOUSEMODE 3\n"
      "MOUSEADD \"Big\" 2147483000 0 2000 10 0\n");
  ASSERT_FALSE(r->failed) << r->box;
  EXPECT_EQ(r->Var("x"), "310");  // 320 less the arrow's width
  EXPECT_EQ(r->Var("y"), "0");
  EXPECT_EQ(r->state.mouse.modeValue, 3);
  EXPECT_EQ(r->state.mouse.areas[0].right, 2147485000);  // no 32-bit wrap

  std::string full;
  for (int i = 0; i < 128; ++i) full += "MOUSEADD \"A\" 0 0 1 1 0\n";
  r = RunAreas(full + "MOUSEADD \"A\" 0 0 1 1 0\n");
  EXPECT_TRUE(r->failed);
  EXPECT_NE(r->box.find("Could not add mouse area in command:\r\n    MOUSEADD \"A\" 0 0 1 1 0"), std::string::npos);

  std::string pushes;
  for (int i = 0; i < 32; ++i) pushes += "MOUSEPUSHANDREMOVEALL\n";
  r = RunAreas(pushes);
  EXPECT_FALSE(r->failed) << r->box;
  r = RunAreas(pushes + "MOUSEPUSHANDREMOVEALL\n");
  EXPECT_TRUE(r->failed);
  EXPECT_NE(r->box.find("Could not add mouse area in command:"), std::string::npos) << r->box;

  for (const char* bad : {"MOUSEADD \"\" 0 0 1 1 0\n", "MOUSEREMOVE\n", "MOUSEADD \"A\" 0 0 1 1 9000\n"}) {
    r = RunAreas(bad);
    EXPECT_TRUE(r->failed) << bad;
  }
  VideoWindowClose();
}

TEST(MouseAreas, OutsideTheWindowIsMinusOne) {
  auto r = RunText("MOUSEX x\nMOUSEY y\n");
  ASSERT_FALSE(r->failed) << r->box;
  EXPECT_EQ(r->Var("x"), "-1");
  EXPECT_EQ(r->Var("y"), "-1");
}

// ---- through the program

namespace fs = std::filesystem;

class InputProgram : public convtest::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    setenv("FLIVO_TEST_CLOCK", "1", 1);
  }
  void TearDown() override {
    unsetenv("FLIVO_TEST_EVENTS");
    ToolTest::TearDown();
  }
  // Runs the script text as a.fs; gives the debug trace's DEBUGTEXT lines.
  std::string Script(const std::string& text, const std::string& answers = "", int* code = nullptr) {
    convtest::WriteText(P("a.fs"), "DEBUGFILE \"t.dbg\"\n" + text);
    const auto r = Run(FLIVOSCW, {"a.fs"}, answers);
    if (code) *code = r.code;
    err_ = r.err;
    const auto bytes = convtest::ReadAll(P("t.dbg"));
    return std::string(bytes.begin(), bytes.end());
  }
  std::string err_;
};

TEST_F(InputProgram, QuestionBoxesAnswerByTheirButtons) {
  const struct {
    int type;
    const char* answers;
    const char* result;
  } cases[] = {
      {12, "yes", "4"}, {12, "no", "8"},   {12, "", "4"},    {3, "ok", "1"},    {3, "cancel", "2"},
      {3, "yes", "1"},  {0, "cancel", "1"}, {6, "cancel", "2"}, {2 + 8, "no", "8"}, {8, "NO", "8"},
  };
  for (const auto& c : cases) {
    const std::string trace = Script("INPUTMSGWIN r -1 -1 " + std::to_string(c.type) + " \"Go on?\"\n", c.answers);
    EXPECT_NE(trace.find(std::string("***R=\"") + c.result + "\""), std::string::npos)
        << c.type << " " << c.answers << "\n" << trace;
    EXPECT_NE(err_.find("FlivoScript\nGo on?\n"), std::string::npos) << err_;
  }
}

TEST_F(InputProgram, PrintFileTakesPageAdvancesAndOneBegin) {
  int code = 0;
  Script("PRINTBEGIN \"out file.txt\"\nPRINTPAGEADV\nPRINTBEGIN\nPRINTPAGEADV\nPRINTEND\nPRINTPAGEADV\n", "", &code);
  EXPECT_EQ(code, 0) << err_;
  EXPECT_EQ(convtest::ReadAll(P("out file.txt")), convtest::Bytes({12, 12}));

  Script("PRINTBEGIN \"a.txt\"\nPRINTBEGIN \"b.txt\"\n", "", &code);
  EXPECT_EQ(code, 1);
  EXPECT_NE(err_.find("Bad script command:\n    PRINTBEGIN \"b.txt\""), std::string::npos) << err_;
  EXPECT_FALSE(fs::exists(P("b.txt")));

  // A file that cannot be made is no error; nothing is written.
  Script("PRINTBEGIN \"no dir/x.txt\"\nPRINTPAGEADV\nPRINTEND\n", "", &code);
  EXPECT_EQ(code, 0) << err_;
  EXPECT_FALSE(fs::exists(P("no dir")));
}

}  // namespace
