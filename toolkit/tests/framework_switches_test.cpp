// Switch and argument readers, including the Linux rule for path tokens.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "framework.h"

namespace {

// One row of the table. rest is what must remain on the line once the switch that fitted has been
// cut out; where nothing fits, want is 7, the default the loop passes in, and rest equals line.
struct NumberCase {
  const char* line;
  char letter;
  int32_t want;
  const char* rest;
};

TEST(FrameworkSwitches, NumberSwitches) {
  // The letter matches in either case, and the switch's own characters are all that goes, so
  // "in.flc /n-5 out.fvo" keeps both blanks around the gap. 4294967297 is 2^32 + 1, which leaves 1
  // after the wrap.
  const NumberCase cases[] = {
      {"/N240000/K20/A95", 'N', 240000, "/K20/A95"},
      {"/N240000/K20/A95", 'K', 20, "/N240000/A95"},
      {"/N240000/K20/A95", 'A', 95, "/N240000/K20"},
      {"in.flc /n-5 out.fvo", 'N', -5, "in.flc  out.fvo"},
      {"/N-", 'N', 7, "/N-"},                       // lone '-': no fit
      {"/Nx/N3", 'N', 3, "/Nx"},                    // first fitting occurrence
      {"/N+3", 'N', 7, "/N+3"},                     // '+' not accepted
      {"/N4294967297", 'N', 1, ""},                 // 32-bit wrap
      {"\"/N5 in quotes\" /N6", 'N', 6, "\"/N5 in quotes\" "},
      {"/tmp/N5 /N6", 'N', 6, "/tmp/N5 "},          // a path token is not switches
      {"/#1234/#", '#', 1234, "/#"},
      {"", 'N', 7, ""},
  };
  for (const auto& c : cases) {
    char line[64];
    // The readers edit the line in place, so they need a writable copy of the literal. A new row
    // must stay below 64 characters, or snprintf cuts it and the test checks a different text.
    std::snprintf(line, sizeof line, "%s", c.line);
    EXPECT_EQ(GetSwitchNumber(7, c.letter, line), c.want) << c.line;
    EXPECT_STREQ(line, c.rest) << c.line;
  }
}

// A letter or digit right after the flag's letter stops the match, while a slash, a blank, a '-'
// or the end of the line lets it fit. That is how "/#1234/#" gives up its second "/#" and keeps
// the number.
TEST(FrameworkSwitches, FlagSwitches) {
  struct Case {
    const char* line;
    char letter;
    bool want;
    const char* rest;
  } cases[] = {
      {"/O/G", 'O', true, "/G"},
      {"/Ox", 'O', false, "/Ox"},
      {"a /o b", 'O', true, "a  b"},
      {"/#1234/#", '#', true, "/#1234"},
      {"/#1234", '#', false, "/#1234"},
      {"\"x /O\"", 'O', false, "\"x /O\""},
      {"/O-", 'O', true, "-"},
  };
  for (const auto& c : cases) {
    char line[64];
    std::snprintf(line, sizeof line, "%s", c.line);
    EXPECT_EQ(GetSwitchFlag(c.letter, line), c.want) << c.line;
    EXPECT_STREQ(line, c.rest) << c.line;
  }
  // Both readings of "/#N/#" in either order.
  char line[] = "/#99/#";
  // The flag reading skips "/#99" because of the digit and takes the last "/#"; the number reading
  // then finds "/#99" alone. The reverse order is the "/#1234/#" row of NumberSwitches.
  EXPECT_TRUE(GetSwitchFlag('#', line));
  EXPECT_EQ(GetSwitchNumber(0, '#', line), 99);
  EXPECT_STREQ(line, "");
}

// A bare value ends at a blank or at the next slash. A quoted one runs to its closing quote or the
// end of the line, and the quotes are not part of the text. With no fit, the default is copied to
// the output and the line stays as it was.
TEST(FrameworkSwitches, TextSwitches) {
  struct Case {
    const char* line;
    bool found;
    const char* text;
    const char* rest;
  } cases[] = {
      {"/@*hint.txt x", true, "*hint.txt", " x"},
      {"/Tabc/N5", true, "abc", "/N5"},
      {"/T\"a b/c\" /N5", true, "a b/c", " /N5"},
      {"/T\"open to the end", true, "open to the end", ""},
      {"/T abc", false, "def", "/T abc"},           // blank after the letter: no fit
      {"\"/Tinside\" /Tout", true, "out", "\"/Tinside\" "},
  };
  for (const auto& c : cases) {
    char line[64], out[32];
    std::snprintf(line, sizeof line, "%s", c.line);
    // The letter comes from the row's second character. In the row that begins with a quote this
    // is '/', so it falls to 'T' as intended.
    char letter = c.line[1] == '@' ? '@' : 'T';
    EXPECT_EQ(GetSwitchString("def", out, sizeof out, letter, line), c.found) << c.line;
    EXPECT_STREQ(out, c.text) << c.line;
    EXPECT_STREQ(line, c.rest) << c.line;
  }
}

TEST(FrameworkSwitches, LeftoverSlashIsFoundOutsideQuotesAndPaths) {
  struct Case {
    const char* line;
    bool left;
  } cases[] = {
      {"in.flc out.fvo", false},
      {"in.flc out.fvo /Z", true},
      {"/N-", true},
      {"\"a/b c\" x", false},
      {"/tmp/in.flc /usr/out.fvo", false},
      {"/nonexistent-top-dir-xyz/in.flc", true},  // first component not under the root
      {"/", true},                                // a lone slash is no path
      {"tmp/F5.flc", false},                      // relative: "tmp" exists in the current directory
      {"no-such-dir-xyz/F5.flc", true},
  };
  // The relative rows are looked up in the current directory, so the test moves to "/", where
  // "tmp" exists. The directory belongs to the whole process and is put back for later tests;
  // EXPECT in the loop, unlike ASSERT, cannot return before that.
  auto cwd = std::filesystem::current_path();
  std::filesystem::current_path("/");
  for (const auto& c : cases) EXPECT_EQ(SwitchLeftOnLine(c.line), c.left) << c.line;
  std::filesystem::current_path(cwd);
}

TEST(FrameworkSwitches, PositionalArguments) {
  struct Case {
    const char* line;
    std::vector<std::string> args;
  } cases[] = {
      {"  a  b ", {"a", "b"}},
      {"\"my file.fvo\" x", {"my file.fvo", "x"}},
      {"\" spaced \"", {"spaced"}},
      {"\"unterminated x", {"\"unterminated x"}},
      {"50,60", {"50,60"}},
      {"50 ,60", {"50 ,", "60"}},
      {"/tmp/in.flc \"/tmp/out dir/o.fvo\"", {"/tmp/in.flc", "/tmp/out dir/o.fvo"}},
  };
  for (const auto& c : cases) {
    char line[64], out[32];
    std::snprintf(line, sizeof line, "%s", c.line);
    for (const auto& want : c.args) {
      // Arguments come off the front of the line, so repeated calls walk through it and the line
      // itself holds the position.
      ASSERT_TRUE(NextArgument(line, out, sizeof out));
      EXPECT_EQ(out, want) << c.line;
    }
    EXPECT_STREQ(line, "") << c.line;
    // The end of the line is a success with an empty text. False is left for a refusal, as in
    // OverlongTextsAreRefusedNotCut.
    ASSERT_TRUE(NextArgument(line, out, sizeof out));
    EXPECT_STREQ(out, "");
  }
}

// List tokens split at blanks even inside quotes and keep the quote characters, unlike
// NextArgument, which returns a quoted name whole.
TEST(FrameworkSwitches, ListTokensAndStripQuotes) {
  char line[] = "  \"a b\"  c,d";
  char out[16];
  ASSERT_TRUE(NextListToken(line, out, sizeof out));
  EXPECT_STREQ(out, "\"a");
  EXPECT_STREQ(line, "b\"  c,d");
  ASSERT_TRUE(NextListToken(line, out, sizeof out));
  EXPECT_STREQ(out, "b\"");
  ASSERT_TRUE(NextListToken(line, out, sizeof out));
  EXPECT_STREQ(out, "c,d");

  char quoted[] = "  \"x y\" \t";
  StripQuotes(quoted);
  EXPECT_STREQ(quoted, "x y");
  // This lone quote is both the first and the last character, but it is no pair and has to stay.
  char single[] = "\"";
  StripQuotes(single);
  EXPECT_STREQ(single, "\"");
}

TEST(FrameworkSwitches, OverlongTextsAreRefusedNotCut) {
  CancelFlag = false;
  char line[] = "/Tabcdefghij rest";
  // The old content shows that a refusal empties the output. The value has 10 characters and would
  // need 11 bytes with its NUL.
  char out[8] = "junk";
  EXPECT_FALSE(GetSwitchString("d", out, sizeof out, 'T', line));
  EXPECT_STREQ(out, "");
  EXPECT_STREQ(line, " rest");  // taken off the line, so no second error follows
  EXPECT_TRUE(CancelFlag);

  CancelFlag = false;
  char names[] = "\"/tmp/a long name.fvo\" b";
  EXPECT_FALSE(NextArgument(names, out, sizeof out));
  EXPECT_STREQ(out, "");
  EXPECT_STREQ(names, "b");
  EXPECT_TRUE(CancelFlag);

  CancelFlag = false;
  char exact[] = "1234567";  // exactly fits 8 bytes with its NUL
  EXPECT_TRUE(NextArgument(exact, out, sizeof out));
  EXPECT_STREQ(out, "1234567");
  EXPECT_FALSE(CancelFlag);
}

// One element of argv is judged whole, so a blank inside it does not matter. A leading slash means
// switches unless the first component exists under the root, so the rows need a machine that has
// /tmp but no /O.
TEST(FrameworkSwitches, EachArgumentIsANameSwitchesOrTheHelp) {
  struct Case {
    const char* arg;
    ArgumentKind kind;
  } cases[] = {
      {"in.gif", ArgumentKind::Name},
      {"v/t2.wav", ArgumentKind::Name},           // "/t2" is no track switch
      {"./v/n5.fvo", ArgumentKind::Name},
      {"nodir/x.flc", ArgumentKind::Name},        // a missing folder changes nothing
      {"f??.bmp*0-4", ArgumentKind::Name},
      {"my file.fvo", ArgumentKind::Name},
      {"", ArgumentKind::Name},
      {"-x", ArgumentKind::Name},
      {"/tmp/in file.flc", ArgumentKind::Name},   // first component under the root
      {"/tmp", ArgumentKind::Name},
      {"/O", ArgumentKind::Switches},
      {"/N240000/K20/A95", ArgumentKind::Switches},
      {"/&pals/pal.bmp", ArgumentKind::Switches},
      {"/nonexistent-top-dir-xyz/a.fvo", ArgumentKind::Switches},
      {"-h", ArgumentKind::Help},
      {"--help", ArgumentKind::Help},
      {"/?", ArgumentKind::Help},
  };
  for (const auto& c : cases) EXPECT_EQ(ClassifyArgument(c.arg), c.kind) << c.arg;
}

TEST(FrameworkSwitches, SplitArgumentsKeepsNamesWholeAndTextSwitchValuesToTheirEnd) {
  const char* argv[] = {"tool", "/N240000/K20", "/tmp/in file.flc", "v/t2.wav", "/&pals/pal.bmp",
                        "/@\"*my hints.txt\"/O", "say \"hi\".gif", "/#12/#", "--help", ""};
  char line[256];
  std::vector<std::string> names;
  bool help = false;
  ASSERT_TRUE(SplitArguments(10, const_cast<char**>(argv), line, sizeof line, &names, &help));
  // The value of /& gains quotes because GetSwitchString would otherwise stop at the slash and
  // return "pals". Names go to their own list, and --help sets its flag without ending the scan:
  // the empty name after it is still collected.
  EXPECT_STREQ(line, "/N240000/K20 /&\"pals/pal.bmp\" /@\"*my hints.txt\"/O /#12/#");
  EXPECT_EQ(names, (std::vector<std::string>{"/tmp/in file.flc", "v/t2.wav", "say \"hi\".gif", ""}));
  EXPECT_TRUE(help);
  EXPECT_EQ(GetSwitchNumber(0, 'N', line), 240000);
  EXPECT_EQ(GetSwitchNumber(0, 'K', line), 20);
  char text[32];
  EXPECT_TRUE(GetSwitchString("", text, sizeof text, '&', line));
  EXPECT_STREQ(text, "pals/pal.bmp");
  EXPECT_TRUE(GetSwitchString("", text, sizeof text, '@', line));
  EXPECT_STREQ(text, "*my hints.txt");
  EXPECT_TRUE(GetSwitchFlag('O', line));
  EXPECT_EQ(GetSwitchNumber(0, '#', line), 12);
  EXPECT_TRUE(GetSwitchFlag('#', line));
  // The reads above have taken every switch off, so just the separating blanks remain.
  EXPECT_FALSE(SwitchLeftOnLine(line));

  // An absolute value, and a value glued after other switches.
  const char* abs[] = {"tool", "/O/&/abs dir/pal.bmp", "/Q5"};
  // The value of /& reaches to the end of its argument, blank and slashes included, so no further
  // switch can follow it there. Names and help may be null.
  ASSERT_TRUE(SplitArguments(3, const_cast<char**>(abs), line, sizeof line, nullptr, nullptr));
  EXPECT_STREQ(line, "/O/&\"/abs dir/pal.bmp\" /Q5");
  // The first leftover switch is the one named: /O here, and /Q5 once /& and /O have been read.
  EXPECT_EQ(SwitchProblem(line), "Unknown or malformed switch: /O");
  EXPECT_TRUE(GetSwitchString("", text, sizeof text, '&', line));
  EXPECT_STREQ(text, "/abs dir/pal.bmp");
  EXPECT_TRUE(GetSwitchFlag('O', line));
  EXPECT_EQ(SwitchProblem(line), "Unknown or malformed switch: /Q5");
  char dash[] = "/O- /N5";
  EXPECT_TRUE(GetSwitchFlag('O', dash));
  EXPECT_EQ(GetSwitchNumber(0, 'N', dash), 5);
  // Reading /O leaves its '-' behind. With no slash in front it counts as stray text and gets the
  // other message.
  EXPECT_EQ(SwitchProblem(dash), "Unexpected text among the switches: -");

  // Refused: a text value with a quote of its own, a line that does not fit.
  CancelFlag = false;
  // Text values are wrapped in quotes on the line, so a quote inside one would end it early.
  const char* quoted[] = {"tool", "/&a\"b.bmp"};
  EXPECT_FALSE(SplitArguments(2, const_cast<char**>(quoted), line, sizeof line, nullptr, nullptr));
  EXPECT_TRUE(CancelFlag);
  CancelFlag = false;
  char small[8];
  EXPECT_FALSE(SplitArguments(3, const_cast<char**>(abs), small, sizeof small, nullptr, nullptr));
  EXPECT_TRUE(CancelFlag);
  CancelFlag = false;
}

}  // namespace
