// Keyboard and mouse input, question boxes, mouse areas and the print file:
// the key-name table and the waits in this process (keys queued as the
// window would queue them), the areas on a headless window, the question
// boxes and the print file through flivoscw.
#include <gtest/gtest.h>

#include <cstdlib>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <iterator>

#include "clock/clock.h"
#include "input.h"
#include "screen.h"
#include "script_run.h"
#include "tool_run.h"
#include "videowin.h"

namespace {

using namespace script;
using scripttest::RunText;

// A headless 320 x 200 window with nothing queued.
void FreshWindow() {
  // The old window goes first, since the window state is shared by the whole test process. The
  // counters are zeroed after the pump, so keys or clicks that the pump itself brings in are
  // dropped as well.
  VideoWindowClose();
  // The height comes before the width here. A failed ASSERT returns from this helper only; the
  // test that called it runs on.
  ASSERT_TRUE(VideoWindowOpen(24, -1, -1, 200, 320));
  VideoWindowPump();
  VideoWindowState& v = VideoState();
  v.keyCount = 0;
  v.leftClicks = v.rightClicks = 0;
}

TEST(Keys, NamesOfEveryKind) {
  // The function keys lie in four runs of ten: plain from 208, SHIFT from 218, CONTROL from 228
  // and ALT from 238, so 241 is 238 + 3, ALT F4. Codes without a name, such as 169 just after
  // DOWN, come back as a string of that one byte.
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

// Everything is queued before the first wait, so the results show the ranking: keys in their
// order, then the left click, then the right one. Each wait takes one item; with nothing left, a
// time-out of 0 gives DELAY.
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
  // The unsigned difference stays right when the millisecond count wraps. Only a lower bound is
  // checked, because a busy machine may take longer than 40 ms.
  const uint32_t start = PlatformTimeMs();
  EXPECT_EQ(WaitInput(s, 40), "DELAY");
  EXPECT_GE(PlatformTimeMs() - start, 40u);
  VideoWindowClose();
}

// A close event reaches the script as key 241, the code of ALT F4. The test never pumps the
// window: KeyAvailable has to fetch the injected event itself and leave the key for ReadKey, which
// uses it up.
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

// The last two numbers of an area are its size: A spans 10 to 60 and B 40 to 90, so 45,45 lies in
// both and B, added later, wins, while 15,15 is in A alone. The push puts both aside; the first
// pop drops C and brings them back, and the other two pops find nothing to undo.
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

// Names are cut to 31 characters when added but not when removed, so the 40-character name no
// longer matches its own area and that area stays. "a" does not match "A" either, and a removal
// that matches nothing is no error. The removed "A" is the second one, which leaves the one with
// right edge 10.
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
  // 2147483000 + 2000 is above 2147483647, the largest 32-bit int, so the edge has to be added and
  // kept in a wider type.
  EXPECT_EQ(r->state.mouse.areas[0].right, 2147485000);  // no 32-bit wrap

  std::string full;
  // 128 areas fill the table; the script below adds one more, and that line has to fail with its
  // own text in the message.
  for (int i = 0; i < 128; ++i) full += "MOUSEADD \"A\" 0 0 1 1 0\n";
  r = RunAreas(full + "MOUSEADD \"A\" 0 0 1 1 0\n");
  EXPECT_TRUE(r->failed);
  EXPECT_NE(r->box.find("Could not add mouse area in command:\r\n    MOUSEADD \"A\" 0 0 1 1 0"), std::string::npos);

  std::string pushes;
  // Levels are counted even when they hold no areas: 32 pushes pass and the 33rd fails with the
  // same message as a full area table.
  for (int i = 0; i < 32; ++i) pushes += "MOUSEPUSHANDREMOVEALL\n";
  r = RunAreas(pushes);
  EXPECT_FALSE(r->failed) << r->box;
  r = RunAreas(pushes + "MOUSEPUSHANDREMOVEALL\n");
  EXPECT_TRUE(r->failed);
  EXPECT_NE(r->box.find("Could not add mouse area in command:"), std::string::npos) << r->box;

  // An empty name, a missing name, and a bitmap handle when the script has allocated no bitmap.
  for (const char* bad : {"MOUSEADD \"\" 0 0 1 1 0\n", "MOUSEREMOVE\n", "MOUSEADD \"A\" 0 0 1 1 9000\n"}) {
    r = RunAreas(bad);
    EXPECT_TRUE(r->failed) << bad;
  }
  // The window outlives the script that opened it; the next test needs to start without one.
  VideoWindowClose();
}

TEST(MouseAreas, OutsideTheWindowIsMinusOne) {
  // RunText is used directly, because RunAreas would open a screen first.
  auto r = RunText("MOUSEX x\nMOUSEY y\n");
  ASSERT_FALSE(r->failed) << r->box;
  EXPECT_EQ(r->Var("x"), "-1");
  EXPECT_EQ(r->Var("y"), "-1");
}

// ---- the drawn cursor

uint8_t At(int64_t x, int64_t y) { return ScreenSurface().Row(y)[x]; }

// A 320 x 200 screen cleared to colour 5 with the mouse present.
std::unique_ptr<scripttest::Outcome> CursorScreen(const std::string& more = "") {
  // Colour 5 is the background that the cursor tests look for wherever nothing is drawn. The check
  // below is an EXPECT because ASSERT works only in functions that return void.
  auto r = RunText("SCREENGRAPHICS ok 320 200\nSCREENCLEAR 5\n" + more);
  EXPECT_FALSE(r->failed) << r->box;
  r->state.mouse.present = true;
  return r;
}

// The script runs on the state it is given, so variables, bitmaps and the drawn cursor of earlier
// scripts are still there; "BITMAPFREE b" relies on that.
void RunMore(ScriptState& s, const std::string& text) { RunScriptText(s, "more.fs", text); }

// The scripted pointer moves to (x, y) of the window.
void PointTo(int x, int y) {
  // Injecting only queues the event; the pump hands it to the window state. The position -1, -1
  // stands for a pointer outside the window.
  PlatformVideoEvent e;
  e.kind = PlatformEventKind::PointerMoved;
  e.window = VideoState().window;
  e.x = x;
  e.y = y;
  PlatformVideoInject(e);
  VideoWindowPump();
}

// The outline takes the darkest palette entry and the fill the brightest; the transparent index
// has to be neither of them. With 0 and 63 in use it is 1; once 1 and 0 are in use it is 2.
TEST(Cursor, ArrowColouredFromTheDarkestAndBrightestEntries) {
  auto r = CursorScreen();
  ScriptState& s = r->state;
  s.mouse.cursorX = 100;
  s.mouse.cursorY = 50;
  DrawMouseCursor(s);
  EXPECT_EQ(s.mouse.arrowTransparent, 1);
  EXPECT_EQ(At(100, 50), 0);   // outline
  EXPECT_EQ(At(101, 52), 63);  // fill
  EXPECT_EQ(At(102, 51), 5);   // transparent
  EXPECT_EQ(At(107, 68), 0);
  RestoreCursorBackground(s);
  EXPECT_EQ(At(100, 50), 5);
  EXPECT_EQ(At(101, 52), 5);

  // Entry 1 the darkest and entry 0 the brightest: transparent 2.
  for (int c = 0; c < 3; ++c) {
    // Each palette entry takes three bytes, so 0 to 2 belong to entry 0 and 3 to 5 to entry 1.
    s.screen.palette[c] = 255;
    s.screen.palette[3 + c] = 0;
  }
  // The palette was written directly, not by a command, so the change count that the arrow's stamp
  // is compared with has to be raised by hand.
  ++s.screen.paletteChanges;
  DrawMouseCursor(s);
  EXPECT_EQ(s.mouse.arrowTransparent, 2);
  EXPECT_EQ(At(100, 50), 1);
  EXPECT_EQ(At(101, 52), 0);
  EXPECT_EQ(At(102, 51), 5);
}

// The box covers 95 to 114 across and 45 to 74 down, so it hits the arrow. The cursor has to come
// off before the box is drawn; otherwise its saved background, still colour 5, would later be put
// back over the box. The next draw saves the 9s instead.
TEST(Cursor, ABoxDrawnOverTheCursorStaysWhenItIsRedrawn) {
  auto r = CursorScreen();
  ScriptState& s = r->state;
  s.mouse.cursorX = 100;
  s.mouse.cursorY = 50;
  DrawMouseCursor(s);
  RunMore(s, "SCREENFILLEDBOX 95 45 20 30 9\n");
  EXPECT_EQ(s.mouse.drawnX, -1);
  for (int y = 45; y < 75; ++y)
    for (int x = 95; x < 115; ++x) ASSERT_EQ(At(x, y), 9) << x << "," << y;
  DrawMouseCursor(s);
  EXPECT_EQ(At(100, 50), 0);
  RestoreCursorBackground(s);
  EXPECT_EQ(At(100, 50), 9);
  EXPECT_EQ(At(101, 52), 9);
  // A box away from the cursor leaves it drawn.
  DrawMouseCursor(s);
  RunMore(s, "SCREENFILLEDBOX 0 0 10 10 9\n");
  EXPECT_EQ(s.mouse.drawnX, 100);
}

TEST(Cursor, ExecuteTakesTheCursorAwayAndRecoloursTheArrow) {
  auto r = CursorScreen();
  ScriptState& s = r->state;
  s.mouse.cursorX = 100;
  s.mouse.cursorY = 50;
  DrawMouseCursor(s);
  ASSERT_EQ(s.mouse.arrowStamp, s.screen.paletteChanges);
  RunMore(s, "EXECUTE r \"no-such-program-of-ours\"\n");
  EXPECT_EQ(s.mouse.drawnX, -1);
  EXPECT_EQ(At(100, 50), 5);
  // One less than the change count is enough to make the stamp differ, which marks the arrow's
  // colours as out of date. This happens even though the program could not be started.
  EXPECT_EQ(s.mouse.arrowStamp, s.screen.paletteChanges - 1);
}

// The bitmap is 4 pixels wide, so with the cursor at 100 it covers 100 to 103, and 104 still shows
// the background. Freeing it has to replace it both as the current image and in the area that
// names it, since either would otherwise refer to a bitmap that is gone.
TEST(Cursor, AreasSwitchImagesAndFreedBitmapsFallBackToTheArrow) {
  auto r = CursorScreen("BITMAPALLOC b 4 4\nBITMAPCLEAR b 7\nMOUSEADD \"A\" 0 0 320 100 b\n");
  ScriptState& s = r->state;
  PointTo(100, 50);
  ASSERT_TRUE(PollCursor(s));
  SwitchCursor(s, s.mouse.areas[MouseAreaAt(s)].slot);
  DrawMouseCursor(s);
  EXPECT_EQ(At(100, 50), 7);
  EXPECT_EQ(At(104, 50), 5);
  RunMore(s, "BITMAPFREE b\n");
  EXPECT_EQ(s.mouse.image, kCursorArrow);
  EXPECT_EQ(s.mouse.areas[0].slot, kCursorArrow);
  EXPECT_EQ(At(100, 50), 5);  // the freed image is off the screen
  DrawMouseCursor(s);
  EXPECT_EQ(At(100, 50), 0);  // the arrow now
  // Out of the window: the picture comes back, the cursor is at -1.
  PointTo(-1, -1);
  EXPECT_TRUE(PollCursor(s));
  EXPECT_EQ(At(100, 50), 5);
  EXPECT_EQ(s.mouse.cursorX, -1);
}

TEST(Cursor, AnImageLargerThanTheWindowIsClipped) {
  auto r = CursorScreen("BITMAPALLOC b 400 300\nBITMAPCLEAR b 7\nMOUSEADD \"A\" 0 0 320 200 b\n");
  ScriptState& s = r->state;
  PointTo(200, 150);
  PollCursor(s);
  SwitchCursor(s, s.mouse.areas[MouseAreaAt(s)].slot);
  // The second poll applies the limits again, now with the size of the new image: 320 - 400 and
  // 200 - 300 are negative, so the position becomes 0, 0.
  PollCursor(s);
  EXPECT_EQ(s.mouse.cursorX, 0);
  EXPECT_EQ(s.mouse.cursorY, 0);
  DrawMouseCursor(s);
  EXPECT_EQ(At(0, 0), 7);
  EXPECT_EQ(At(319, 199), 7);
  RestoreCursorBackground(s);
  EXPECT_EQ(At(319, 199), 5);
  PointTo(-1, -1);
}

// ---- line editor and input box

std::string Edit(ScriptState& s, const std::string& keys, int32_t maximum, const std::string& defaultText) {
  // The loop variable is unsigned so that bytes such as \xd0 are queued as 208 and not as a
  // negative number. The keys need an Enter or Escape among them, or LineEdit would go on waiting.
  for (unsigned char c : keys) VideoKeyPut(c);
  return LineEdit(s, maximum, defaultText);
}

TEST(LineEditor, KeysLimitsAndDefaults) {
  // Escape gives the default, dropping what was typed, and so does Enter on an empty line; the
  // maximum cuts the default too, "dflt" to "dfl". Backspace on an empty line does nothing. A line
  // feed does not end the line, only a carriage return does.
  const struct {
    std::string keys;
    int32_t maximum;
    const char* defaultText;
    std::string result;
  } cases[] = {
      {"abcd\r", 3, "", "abc"},
      {"ab\b\bx\r", 3, "", "x"},
      {"\b\bq\r", 3, "", "q"},
      {"\x1b", 3, "dflt", "dfl"},
      {"ab\x1b", 3, "dflt", "dfl"},
      {"\r", 3, "", ""},
      {"\r", 5, "dflt", "dflt"},
      {"\xd0\xa1\r", 3, "", "\xd0\xa1"},  // F1 and Page Up are typed as characters
      {"\x01\ta\n\r", 3, "", "a"},         // control codes are ignored
      {"ab\r", -5, "", ""},                  // no room: Enter finds an empty line
  };
  auto r = CursorScreen();
  for (const auto& c : cases) {
    // Keys that an earlier case left unread would otherwise be typed into this one.
    VideoState().keyCount = 0;
    EXPECT_EQ(Edit(r->state, c.keys, c.maximum, c.defaultText), c.result) << c.keys.substr(0, 10);
  }
}

// Cells are 8 by 16 pixels. The c replaces the erased b in the cell at 16, so the text covers 8 to
// 23 and the cell at 24 has to be background again. Enter goes to column 0 of the next line, not
// back to the starting column 8.
TEST(LineEditor, PrintsAndMovesToTheNextLine) {
  auto r = CursorScreen("TEXTSETXY 8 0\n");
  ScriptState& s = r->state;
  EXPECT_EQ(Edit(s, "ab\bc\r", 5, ""), "ac");
  EXPECT_EQ(s.text.cursorX, 0);
  EXPECT_EQ(s.text.cursorY, 16);
  bool drawn = false;
  for (int y = 0; y < 16; ++y)
    for (int x = 8; x < 24; ++x) drawn = drawn || At(x, y) == 7;
  EXPECT_TRUE(drawn);
  for (int y = 0; y < 16; ++y)
    for (int x = 24; x < 32; ++x) EXPECT_EQ(At(x, y), 5) << "the erased third character";
}

// A box is (maximum + 4) x 8 wide and 96 high, so a maximum of 40 gives 352, wider than the
// screen. The box at -60, -40 hangs over the top left corner and the one at 300, 190 over the
// bottom right. Each pixel is compared, as a wrongly clipped save would show only near an edge.
TEST(InputBox, RestoresTheScreenAlsoWhenLargerThanIt) {
  const struct {
    int64_t x, y;
    int32_t maximum;
  } cases[] = {{-1, -1, 5}, {-1, -1, 40}, {-60, -40, 10}, {300, 190, 10}, {-1, -1, 1000}};
  for (const auto& c : cases) {
    auto r = CursorScreen();
    ScriptState& s = r->state;
    VideoState().keyCount = 0;
    for (unsigned char k : std::string("hi\r")) VideoKeyPut(k);
    EXPECT_EQ(InputWindow(s, c.x, c.y, c.maximum, "Your word"), "hi") << c.maximum;
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x) ASSERT_EQ(At(x, y), 5) << c.x << " " << c.maximum << " at " << x << "," << y;
  }
}

TEST(InputBox, EditsInTheFieldAndLeavesTheTextCursorThere) {
  auto r = CursorScreen();
  ScriptState& s = r->state;
  VideoState().keyCount = 0;
  VideoKeyPut(27);
  // The box: (5 + 4) x 8 = 72 by 96 at (124, 52) of the 320 x 200 screen;
  // the field's line is 62 below its top (inside the field's frame), Escape
  // ends with a line feed.
  EXPECT_EQ(InputWindow(s, -1, -1, 5, "Word"), "");
  EXPECT_EQ(s.text.cursorX, 0);
  EXPECT_EQ(s.text.cursorY, 52 + 62 + 16);
}

// ---- through the program

namespace fs = std::filesystem;

// These tests run flivoscw as a separate process, which gets the test clock and the scripted
// events through the environment. The events are removed after each test so that they do not reach
// the next one.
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
    // The added first line switches the trace on and moves the lines of the text down by one. The
    // trace is the return value; the program's error output is kept in err_ for the caller.
    convtest::WriteText(P("a.fs"), "DEBUGFILE \"t.dbg\"\n" + text);
    const auto r = Run(FLIVOSCW, {"a.fs"}, answers);
    if (code) *code = r.code;
    err_ = r.err;
    const auto bytes = convtest::ReadAll(P("t.dbg"));
    return std::string(bytes.begin(), bytes.end());
  }
  std::string err_;
};

// The input fixture with scripted events gives the trace the Xvfb run with
// real keys and clicks gives.
TEST_F(InputProgram, ScriptedEventsGiveTheExpectedTrace) {
  const std::string fixture = std::string(SCRIPT_FIXTURES) + "/input";
  fs::copy(fixture + "/main.fs", P("main.fs"));
  setenv("FLIVO_TEST_EVENTS",
         "w:m70.70+lclick,w:f4,w:backtab,w:pgup,w:a+b+x+y+bksp+c+enter,w:h+i+enter,w:m150.150,w:out,w:q", 1);
  // The fixture's script names its own trace file and is run as it is; Script would shift its line
  // numbers, and the traces are compared byte for byte.
  const auto r = Run(FLIVOSCW, {"main.fs"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(convtest::ReadAll(P("trace.dbg")), convtest::ReadAll(fixture + "/expected.dbg"));
}

// Every kind of scripted event, and timed entries among "w" ones.
TEST_F(InputProgram, ScriptedEventNames) {
  setenv("FLIVO_TEST_EVENTS",
         "w:alt+f4,w:shift+f1,w:ctrl+f10,w:f10,w:alt+f10,w:pgdn,w:end,w:home,w:left,w:up,w:right,w:down,w:ins,"
         "w:del,w:tab,w:space,w:esc,w:enter,w:bksp,w:#200,w:+,w:close,w:rclick,bogus,w:m10.10+lclick,9000:z",
         1);
  std::string script = "SCREENGRAPHICS ok 320 200\nMOUSEADD \"Here\" 0 0 20 20 0\n";
  // There are 26 events and one of them is bogus, so 25 reads use up the rest. The left click at
  // 10, 10 falls into the area and gives its name, "Here", in place of LEFT MOUSE; #200 gives the
  // byte 200, \xC8.
  for (int i = 0; i < 25; ++i) script += "INPUTCHAR k\n";
  const std::string trace = Script(script);
  std::string got;
  const std::string mark = "***K=\"";
  for (size_t at = trace.find(mark); at != std::string::npos; at = trace.find(mark, at + 1)) {
    const size_t end = trace.find("\"\r\n", at);
    got += trace.substr(at + mark.size(), end - at - mark.size()) + "|";
  }
  // F10 is a system key: Control does not change it.
  EXPECT_EQ(got,
            "ALT F4|SHIFT F1|F10|F10|ALT F10|PAGEDOWN|END|HOME|LEFT|UP|RIGHT|DOWN|INSERT|DELETE|TAB|SPACE|"
            "ESCAPE|ENTER|BACKSPACE|\xC8|+|ALT F4|RIGHT MOUSE|Here|z|");
  EXPECT_NE(err_.find("FLIVO_TEST_EVENTS: ignoring \"bogus\""), std::string::npos) << err_;
}

// The line editor counts in one byte: a maximum above 255 takes 255.
TEST_F(InputProgram, LineMaximumIsCutTo255) {
  std::string events;
  // 260 keys are fewer than the 300 asked for but more than 255, so a limit of 300 would keep them
  // all. The quotes on both sides of the searched text rule out a longer or shorter result.
  for (int i = 0; i < 260; ++i) events += "w:z,";
  setenv("FLIVO_TEST_EVENTS", (events + "w:enter").c_str(), 1);
  const std::string trace = Script("SCREENGRAPHICS ok 320 200\nINPUTSTR s 300 \"\"\n");
  EXPECT_NE(trace.find("***S=\"" + std::string(255, 'z') + "\""), std::string::npos) << trace;
}

TEST_F(InputProgram, QuestionBoxesAnswerByTheirButtons) {
  // The type is a sum of button values, and the result is the value of one button: 1 OK, 2 Cancel,
  // 4 Yes, 8 No, so 12 offers Yes and No. An empty answer, or one whose button is not in the box,
  // gives the first button: 12 with "" gives 4, 3 with "yes" gives 1. Type 0 acts as OK alone.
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
  // The second PRINTBEGIN has no name and leaves the open file in use, and the page advance after
  // PRINTEND writes nothing, so two form feeds (12) remain. With a name, as in the next script, a
  // second PRINTBEGIN is an error and its file is not made.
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

// PRINTBEGIN without a name prints to the default destination: here the
// test queue "flivo-test" that tools/test-queue.sh makes (a file-device queue
// through CUPS's text filter), chosen through PRINTER.
TEST_F(InputProgram, PrintsThroughCups) {
  std::string device = convtest::Shell("lpstat -v flivo-test 2>/dev/null || true");
  const size_t colon = device.find(": ");
  if (colon == std::string::npos)
    GTEST_SKIP() << "no CUPS server with the queue flivo-test (bash tools/test-queue.sh makes one)";
  device = TrimText(device.substr(colon + 2));
  if (device.compare(0, 5, "file:") == 0) device.erase(0, 5);
  while (device.compare(0, 2, "//") == 0) device.erase(0, 1);
  // The process number and the time tell this run's output from what earlier jobs may have left in
  // the same file.
  const std::string token = "flivo" + std::to_string(getpid()) + "x" + std::to_string(time(nullptr));
  setenv("PRINTER", "flivo-test", 1);
  // CUPS looks at LPDEST before PRINTER, so a value set there would send the job to another queue.
  unsetenv("LPDEST");
  int code = 0;
  Script("SCREENGRAPHICS ok 320 200\nPRINTBEGIN\nTEXT \"one " + token +
             "\"\nTEXT \"two\"\nTEXTNOCR \"three\"\nTEXT \"\"\nPRINTPAGEADV\nTEXT \"four\"\nPRINTEND\n",
         "", &code);
  EXPECT_EQ(code, 0) << err_;
  EXPECT_EQ(err_, "");
  // The job is done when the queue is empty and its output holds the token.
  std::string printed;
  // Waits up to 600 x 0.1 s, one minute. The token alone could appear while the job is still being
  // written, and an empty queue alone does not show that this job has come out, so both are
  // needed.
  for (int i = 0; i < 600; ++i) {
    const std::string pending = convtest::Shell("lpstat -o flivo-test 2>/dev/null");
    std::ifstream in(device, std::ios::binary);
    printed.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (pending.empty() && printed.find(token) != std::string::npos) break;
    usleep(100000);
  }
  // Comes before the checks, since a failed ASSERT leaves the test at once and would keep the
  // variable set.
  unsetenv("PRINTER");
  ASSERT_NE(printed.find(token), std::string::npos) << "no job output in " << device;
  size_t at = 0;
  // Each search starts where the last word was found, so the order counts: the form feed has to
  // come after "three" and before "four".
  for (const char* word : {"one", "two", "three", "\f", "four"}) {
    const size_t next = printed.find(word, at);
    ASSERT_NE(next, std::string::npos) << word << " in order in\n" << printed;
    at = next;
  }
  int pages = 0;
  size_t start = 0;
  // Splits the output at form feeds and counts the pieces with more than blanks and line ends, so
  // a form feed at the very end adds no page. In the last round end + 1 wraps to 0, but the loop
  // stops before start is used again.
  for (size_t end = 0; end != std::string::npos; start = end + 1) {
    end = printed.find('\f', start);
    const std::string page = printed.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (page.find_first_not_of(" \r\n") != std::string::npos) ++pages;
  }
  EXPECT_EQ(pages, 2) << printed;
}

// No destination at PRINTBEGIN: no print file, TEXT keeps drawing.
TEST_F(InputProgram, PrintingWithoutADestinationDraws) {
  setenv("PRINTER", "flivo-no-such-queue", 1);
  int code = 0;
  // Three characters of 8 pixels put the text cursor at 24, which shows that the text went to the
  // screen. The name LPT2: is taken as a printer, so no file of that name may appear.
  const std::string trace = Script("SCREENGRAPHICS ok 320 200\nPRINTBEGIN \"LPT2:\"\nTEXTNOCR \"abc\"\nTEXTX x\nPRINTEND\n", "", &code);
  unsetenv("PRINTER");
  EXPECT_EQ(code, 0) << err_;
  EXPECT_NE(trace.find("***X=\"24\""), std::string::npos) << trace;
  EXPECT_FALSE(fs::exists(P("LPT2:")));
}

}  // namespace
