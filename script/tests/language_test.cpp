// The language in this process: the tokenizer, comparisons, variables and
// their limits, COMPUTE, RANDOM and the string commands, the executor's
// control flow and its errors.
#include <gtest/gtest.h>

#include <ctime>

#include "clock/clock.h"
#include "script_run.h"

namespace {

using namespace script;
using scripttest::RunText;

struct ParamCase {
  const char* text;
  bool evaluate;
  uint8_t kind;
  const char* value;
  const char* rest;
};

TEST(NextParam, KindsValuesAndWhatIsLeft) {
  const ParamCase cases[] = {
      {"  \"a b\",c", true, kKindText, "a b", "c"},
      {"'x\"y' z", true, kKindText, "x\"y", "z"},
      {"\"open to the end", true, kKindText, "open to the end", ""},
      {"=< 1", true, kKindComparison, "=", "< 1"},
      {"<>= 1", true, kKindComparison, "<>=", "1"},
      {"@<= 1", true, kKindComparison, "@<=", "1"},
      {"@x", true, kKindText, "", "@x"},
      {"-3 x", true, kKindNumber, "-3", "x"},
      {"- 3", true, kKindOperator, "-", "3"},
      {"-x", true, kKindOperator, "-", "x"},
      {"% 2", true, kKindOperator, "%", "2"},
      {"abc 1", true, kKindText, "", "1"},
      {"abc 1", false, kKindWord, "abc", "1"},
      {"5abc", true, kKindText, "5abc", ""},
      {"007", true, kKindNumber, "007", ""},
      {":x", true, kKindText, "", ":x"},
      {" , ", true, kKindNone, "", ""},
      {"; TEXT", true, kKindText, "", "; TEXT"},
  };
  for (const auto& c : cases) {
    ScriptState s;
    s.paramText = c.text;
    std::string value;
    EXPECT_EQ(NextParam(s, value, c.evaluate), c.kind) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(s.paramText, c.rest) << c.text;
  }
}

TEST(NextParam, NumbersAndTheValidators) {
  for (const char* t : {"5", "-5", "-", " 7", "0012"}) EXPECT_TRUE(IsNumeric(t)) << t;
  for (const char* t : {"", " ", "5 ", "--5", "1.5", "  5", "+5"}) EXPECT_FALSE(IsNumeric(t)) << t;
  EXPECT_EQ(TextToInt("99999999999"), INT32_MAX);
  EXPECT_EQ(TextToInt("-99999999999"), INT32_MIN);
  EXPECT_EQ(TextToInt("-2147483648"), INT32_MIN);
  EXPECT_EQ(TextToInt("-"), 0);

  ScriptState s;
  s.bitmapInUse[3] = true;
  s.animationOpen[31] = true;
  scripttest::LastBox().clear();
  PlatformVideoSetMessageHook(scripttest::KeepBox);
  EXPECT_EQ(BitmapNumber(s, "9003", false), 3);
  EXPECT_EQ(BitmapNumber(s, "0", true), -1);
  EXPECT_EQ(AnimationNumber(s, "3031"), 31);
  // Unallocated, negative (compared unsigned) and saturated numbers are refused.
  for (const char* bad : {"9004", "-1", "99999999999", "8999"})
    EXPECT_THROW(BitmapNumber(s, bad, true), ScriptAbort) << bad;
  EXPECT_NE(scripttest::LastBox().find("Bad frame parameter:"), std::string::npos);
  EXPECT_THROW(AnimationNumber(s, "3030"), ScriptAbort);
  EXPECT_THROW(FileNumber(s, "5000"), ScriptAbort);
  EXPECT_NE(scripttest::LastBox().find("Bad file parameter:"), std::string::npos);
  PlatformVideoSetMessageHook(nullptr);
}

struct CompareCase {
  const char* left;
  const char* op;
  const char* right;
  bool holds;
};

TEST(CompareParams, NumbersTextsAndOperators) {
  const CompareCase cases[] = {
      {"10", ">", "9", true},         {" 10", "<", "9", false},     {"abc", "<", "ABD", true},
      {"abc", "@<", "ABD", false},    {"a", "=", "A", true},        {"a", "@<>", "A", true},
      {"", "=", "", true},            {"2", "<=", "2", true},       {"2", ">=", "3", false},
      {"1", "<>=", "1", false},       {"1", "=<", "1", false},      {"x", "==", "x", false},
      // Numbers compare by value, also where the difference leaves 32 bits.
      {"2147483647", ">", "-1", true}, {"-2147483648", "<", "1", true}, {"\xff", ">", "a", true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareParams(c.left, c.op, c.right), c.holds) << c.left << c.op << c.right;
}

struct ValueCase {
  const char* script;
  const char* expected;  // the value of X afterwards
};

TEST(Commands, ResultsOfVariableNumberAndStringCommands) {
  const ValueCase cases[] = {
      {"VARSET X \"a, b\"", "a, b"},
      {"VARSET X = 'q'", "q"},
      {"VARSET X 5\nVARSET x \"\"", ""},
      {"VARSET Y v\nVARSET Y \"v\"\nVARSET X \"[%Y%] %y%\"", "[v] v"},
      {"VARSET Y \"v\"\nVARSET X \"%%Y%\"", "%v"},
      {"VARSET X \"%NONE%!\"", "!"},
      {"COMPUTE X = 7 / 0", "0"},
      {"COMPUTE X = 7 % 0", "0"},
      {"COMPUTE X = -7 % 2", "-1"},
      {"COMPUTE X = -7 / 2", "-3"},
      {"COMPUTE X 5 -3", "2"},
      {"COMPUTE X = -2147483648 / -1", "-2147483648"},
      {"COMPUTE X = -2147483648 % -1", "0"},
      {"COMPUTE X = 2147483647 + 1", "-2147483648"},
      {"COMPUTE X = 65536 * 65536", "0"},
      {"COMPUTE X = 12 & 10", "8"},
      {"COMPUTE X = 12 | 3", "15"},
      {"COMPUTE X = 12 ^ 10", "6"},
      {"COMPUTE X = 99999999999 + 0", "2147483647"},
      {"VARSET A 6\nVARSET B 7\nCOMPUTE X A * B", "42"},
      {"COMPUTEABS X -5", "5"},
      {"COMPUTEABS X -2147483648", "-2147483648"},
      {"COMPUTESQRT X 2", "2"},
      {"COMPUTESQRT X 8", "3"},
      {"COMPUTESQRT X 99", "10"},
      {"COMPUTESQRT X 1000", "32"},
      {"COMPUTESQRT X -1", "65536"},
      {"RANDOM X 0", "0"},
      // The C standard's example generator: seed 1 gives 16838 first.
      {"RANDOMIZE 1\nRANDOM X 32766", "16838"},
      {"IFSET 3 > 2 X \"yes\" \"no\"", "yes"},
      {"IFSET \"a\" @= \"A\" X \"yes\" \"no\"", "no"},
      {"STRPIECE X 3 100 \"abcdef\"", "cdef"},
      {"STRPIECE X 0 2 \"abcdef\"", "ab"},
      {"STRPIECE X 2 -1 \"abcdef\"", "bcdef"},
      {"VARSET X 1\nSTRPIECE X 7 1 \"abcdef\"", ""},
      {"STRLPAD X 5 \"ab\"", "   ab"},
      {"STRLPADZERO X 3 \"-5\"", "0-5"},
      {"STRRPAD X 4 \"ab\"", "ab  "},
      {"STRLPAD X -3 \"ab\"", "ab"},
      {"STRFIND X 1 \"B\" \"abc\"", "2"},
      {"STRFIND X 0 \"B\" \"abc\"", "0"},
      {"STRFIND X 256 \"B\" \"abc\"", "0"},
      {"STRREPEAT X \"ab\" 3", "aaa"},
      {"STRREPEAT X 65 3", "AAA"},
      {"VARSET X 1\nSTRREPEAT X \"z\" -4", ""},
      {"STRLENGTH X \"abc\"", "3"},
      {"STRTRIM X \"  a b \"", "a b"},
      {"STRUCASE X \"aB\xe4\"", "AB\xe4"},
      {"STRLCASE X \"AbC\"", "abc"},
      {"STRISNUMERIC X \"-\"", "1"},
      {"STRISNUMERIC X \"5 \"", "0"},
      {"STRADDBACKSLASH X \" dir \"", "dir\\"},
      {"STRADDBACKSLASH X \"c:\"", "c:"},
      {"STRADDBACKSLASH X \"/tmp/\"", "/tmp/"},
      {":Here\nSTRISLABEL X \"here\"", "1"},
      {"STRISLABEL X \"there\"", "0"},
      {"VARSET R \"a,b;c\"\nSTRFIRST X R \";,\"\nIF R = \"b;c\" VARSET X \"ok\"", "ok"},
      {"VARSET X \"abc\"\nSTRFIRST F X \",\"\nIF F = \"abc\" VARSET X \"whole\"", "whole"},
      {"VARSET X 1\nVARSET Y 2\nVARPUSH X Y\nVARSET X 3\nVARFREE Y\nVARPOP\nCOMPUTE X X * 10\nCOMPUTE X X + Y", "12"},
      {"VARPUSH X\nVARSET X 3\nVARPOP", ""},
      {"VARPOP\nVARSET X 1", "1"},
      // Bytes other than zero survive in names and values (Latin-1 text).
      {"VARSET X \"\xff\xfe\x01\"", "\xff\xfe\x01"},
      // The name runs from a word's first '%' to the next: here ",", never
      // set, so "%,%" goes and "%n%" is broken.
      {"VARSET N 3\nVARSET X \"50%,%n%\"", "50n%"},
      {"VARSET N 3\nVARSET X \"50% %n%\"", "50% 3"},
  };
  for (const auto& c : cases) {
    auto r = RunText(c.script);
    EXPECT_FALSE(r->failed) << c.script << "\n" << r->box;
    EXPECT_EQ(r->Var("X"), c.expected) << c.script;
  }
}

TEST(Commands, LengthLimitsOfBuiltTexts) {
  auto r = RunText("STRREPEAT X \"z\" 5000\nSTRLPAD Y 100000 \"a\"\nVARSET Z \"%X%%X%\"");
  ASSERT_FALSE(r->failed) << r->box;
  EXPECT_EQ(r->Var("X"), std::string(767, 'z'));
  EXPECT_EQ(r->Var("Y"), std::string(766, ' ') + "a");
  EXPECT_EQ(r->Var("Z"), std::string(767, 'z'));
  // A date longer than a value is cut, not lost (370 years of 4 digits).
  std::string format, years[2];
  for (int i = 0; i < 370; ++i) format += "^Y";
  for (int i = 0; i < 2; ++i) {
    if (i == 1) r = RunText("SYSTEMDATETIME D \"" + format + "\"\n");
    const std::time_t now = std::time(nullptr);
    char year[16];
    std::strftime(year, sizeof year, "%Y", std::localtime(&now));
    for (int n = 0; n < 200; ++n) years[i] += year;
    years[i].resize(767);
  }
  ASSERT_FALSE(r->failed) << r->box;
  EXPECT_TRUE(r->Var("D") == years[0] || r->Var("D") == years[1]) << r->Var("D").size();
}

TEST(Commands, RandomStaysInRangeAndRepeatsFromItsSeed) {
  auto r = RunText(
      "RANDOMIZE 77\nRANDOM A 6\nRANDOM B 1000\nRANDOMIZE 77\nRANDOM C 6\nRANDOM D 1000\n"
      "VARSET N 0\n:L\nRANDOM V 3\nIF V > 3 END\nIF V < 0 END\nCOMPUTE N N + 1\nIF N < 500 GOTO L\nVARSET OK 1");
  ASSERT_FALSE(r->failed) << r->box;
  EXPECT_EQ(r->Var("A"), r->Var("C"));
  EXPECT_EQ(r->Var("B"), r->Var("D"));
  EXPECT_EQ(r->Var("OK"), "1");
}

TEST(Variables, PoolLimitAndReplacementsThatDoNotFit) {
  ScriptState s;
  const std::string big(700, 'v');
  int stored = 0;
  for (int i = 0; i < 60; ++i) {
    SetVar(s, "V" + std::to_string(i), big);
    if (!GetVarValue(s, "V" + std::to_string(i)).empty()) ++stored;
  }
  EXPECT_EQ(stored, 46);  // 46 entries of 704 or 705 bytes fit into 32768 with the closing pair
  EXPECT_LE(s.poolUsed + 2, kPoolBytes);
  // Growing a value past the pool keeps the old one; shrinking works.
  SetVar(s, "V0", big + big);
  EXPECT_EQ(GetVarValue(s, "V0"), big);
  SetVar(s, "V0", "x");
  EXPECT_EQ(GetVarValue(s, "V0"), "x");
  // Order and names stay as set; names are trimmed and upper-cased.
  SetVar(s, " new ", "1");
  EXPECT_EQ(s.pool.back().name, "NEW");
  EXPECT_EQ(s.pool.front().name, "V0");
}

TEST(Variables, ExpansionOfSelfReferringValuesEnds) {
  ScriptState s;
  SetVar(s, "A", "%A%");
  EXPECT_EQ(ExpandVars(s, "<%A%>"), "<%A%>");
  SetVar(s, "B", "%B%b");
  const std::string grown = ExpandVars(s, "%B%");
  EXPECT_EQ(grown.size(), 767u);
  EXPECT_EQ(grown.substr(0, 3), "%B%");
  // Values with references are expanded in turn.
  SetVar(s, "C", "%D%");
  SetVar(s, "D", "d");
  EXPECT_EQ(ExpandVars(s, "x %C% y"), "x d y");
}

TEST(Variables, VarpushStopsPastItsStack) {
  // Each frame of one 767-character value takes 3 + 1 + 1 + 1 + 767 bytes:
  // ten fit into 8192, the eleventh does not.
  const std::string setup = "STRREPEAT V \"q\" 767\nVARSET N 0\n:L\nVARPUSH V\nCOMPUTE N N + 1\nIF N < ";
  auto ten = RunText(setup + "10 GOTO L");
  EXPECT_FALSE(ten->failed) << ten->box;
  auto eleven = RunText(setup + "11 GOTO L");
  EXPECT_TRUE(eleven->failed);
  EXPECT_EQ(eleven->box, "Error\n Too many VARPUSHes.  In script file: t.fs  At line number: 4.\r\n");
  EXPECT_EQ(eleven->Var("N"), "10");
}

struct ErrorCase {
  const char* script;
  const char* box;  // the box's text
};

TEST(Errors, TextsAndLocations) {
  const ErrorCase cases[] = {
      {"VARSET X 1\nFOO bar", "Bad script command:\r\n    FOO bar\r\n  In script file: t.fs  At line number: 2.\r\n"},
      {"# comment\n\nVARSET", "Needed a variable in command:\r\n    VARSET \r\n  In script file: t.fs  At line number: 3.\r\n"},
      {"VARSET X =", "Needed a parameter in command:\r\n    VARSET X =\r\n  In script file: t.fs  At line number: 1.\r\n"},
      {"VARSET X 1 2", "Bad script command:\r\n    VARSET X 1 2\r\n  In script file: t.fs  At line number: 1.\r\n"},
      {"COMPUTE X = a + 1", "Needed a number in command:\r\n    COMPUTE X = a + 1\r\n  In script file: t.fs  At line number: 1.\r\n"},
      {"COMPUTE X a + 1", "Error in compute command:\r\n    COMPUTE X a + 1\r\n  In script file: t.fs  At line number: 1.\r\n"},
      {"COMPUTE X 1 = 1", "Unknown operator in command:\r\n    COMPUTE X 1 = 1\r\n  In script file: t.fs  At line number: 1.\r\n"},
      {"COMPUTE X 1", "Needed a parameter in command:\r\n    COMPUTE X 1\r\n  In script file: t.fs  At line number: 1.\r\n"},
      {"GOTO Nowhere", "Label not found:\r\n    Nowhere\r\n  In script file: t.fs  At line number: 1.\r\n"},
      {"GOTO \"\"", "Needed a non-empty parameter in command:\r\n    GOTO \"\"\r\n  In script file: t.fs  At line number: 1.\r\n"},
      {"VARLIST", "A window hasn't been created yet (use ScreenGraphics first).\r\n  In script file: t.fs  At line number: 1.\r\n"},
      {"TEXT \"hi\"", "A window hasn't been created yet (use ScreenGraphics first).\r\n  In script file: t.fs  At line number: 1.\r\n"},
      {"IF 1 = 1 foo", "Bad script command:\r\n    foo\r\n  In script file: t.fs  At line number: 1.\r\n"},
      {"DELAY x", "Needed a number in command:\r\n    DELAY x\r\n  In script file: t.fs  At line number: 1.\r\n"},
      // A word list ends at a character no name starts with; the rest is left over.
      {"VARPUSH A $B", "Bad script command:\r\n    VARPUSH A $B\r\n  In script file: t.fs  At line number: 1.\r\n"},
      {"VARFREE A, B !", "Bad script command:\r\n    VARFREE A, B !\r\n  In script file: t.fs  At line number: 1.\r\n"},
      // The byte-order mark is skipped only in front of the script.
      {"VARSET X 1\n\xEF\xBB\xBFVARSET X 2",
       "Bad script command:\r\n    \xEF\xBB\xBFVARSET X 2\r\n  In script file: t.fs  At line number: 2.\r\n"},
  };
  for (const auto& c : cases) {
    auto r = RunText(c.script);
    EXPECT_TRUE(r->failed) << c.script;
    EXPECT_EQ(r->box, std::string("Error\n ") + c.box) << c.script;
  }
}

TEST(ControlFlow, LabelsChainsAndJumps) {
  const ValueCase cases[] = {
      // A label's name is what follows the colon, trimmed, upper-cased, up to a '#'.
      {"GOTO start\nVARSET X 1\n  :Start  # comment\nVARSET X 2", "2"},
      // Defined twice: the later one counts.
      {"GOTO L\n:L\nVARSET X 1\nEND\n:L\nVARSET X 2", "2"},
      // Labels longer than 31 characters compare on their first 31.
      {"GOTO ABCDEFGHIJKLMNOPQRSTUVWXYZ01234zz\nVARSET X 1\n:abcdefghijklmnopqrstuvwxyz01234yy\nVARSET X 2", "2"},
      // A jump takes effect after the commands chained behind it.
      {"IF 1 = 1 GOTO L; VARSET X \"chained\"\nVARSET X \"skipped\"\n:L\nVARSET Y 1", "chained"},
      {"VARSET X 0\nIF 1 = 2 VARSET X 1; VARSET X 2", "0"},
      {"VARSET X 1; VARSET X = 2 # comment", "2"},
      {"VARSET L \"There\"\nGOTO L\n:L\nVARSET X \"label L\"\nEND\n:There\nVARSET X \"variable L\"", "variable L"},
      {"INTERPRET \"VARSET X 5\"", "5"},
      {"VARSET C \"COMPUTE X 2 * 3\"\nINTERPRET C", "6"},
      // Commands without parameters are accepted after IF, INTERPRET and ';'.
      {"VARSET X 1; EXIT\nVARSET X 2", "1"},
      {"VARSET X 1\nIF 1 = 1 END\nVARSET X 2", "1"},
      {"VARSET X 1\nINTERPRET \"RETURN\"\nVARSET X 2", "1"},
      // GOSUB and RETURN; RETURN at the top level ends the script.
      {"GOSUB S\nCOMPUTE X X * 2\nRETURN\nVARSET X 100\n:S\nVARSET X 4\nRETURN", "8"},
      // A script that ends inside a GOSUB just ends.
      {"GOSUB S\nVARSET X 9\n:S\nVARSET X 3", "3"},
      // The lines of a text block are kept raw and passed over; only a
      // line whose command is TEXTBEGIN opens one, and after IF the command
      // finds no block.
      {"GOTO L\nTEXTBEGIN # a block\nFOO bar\n  :Label\n textend\n:L\nVARSET X 1", "1"},
      {"VARSET X \"TEXTBEGIN\"\nVARSET X 2", "2"},
      {"VARSET X 1\nEXIT\nTEXTBEGIN\nFOO\nTEXTENDS\nBAR", "1"},
      {"IF 1 = 2 TEXTBEGIN\nVARSET X 3", "3"},
      // INTERPRET runs its text, chains inside it included, and drops what
      // follows it on its own line.
      {"INTERPRET \"VARSET X 5\" ; VARSET X 6", "5"},
      {"INTERPRET \"VARSET Y 1 ; VARSET X 7\" ; VARSET X 6", "7"},
      // A UTF-8 byte-order mark before the first line is skipped, also on a
      // line of its own.
      {"\xEF\xBB\xBFVARSET X 1", "1"},
      {"\xEF\xBB\xBF\nVARSET X 2", "2"},
  };
  for (const auto& c : cases) {
    auto r = RunText(c.script);
    EXPECT_FALSE(r->failed) << c.script << "\n" << r->box;
    EXPECT_EQ(r->Var("X"), c.expected) << c.script;
  }
  // A blank after the colon belongs to the name.
  auto blank = RunText(": Start\nGOTO Start");
  EXPECT_EQ(blank->box, "Error\n Label not found:\r\n    Start\r\n  In script file: t.fs  At line number: 2.\r\n");
}

TEST(ControlFlow, GosubDepth) {
  // The script's end marker takes one of the 64 entries: 63 nested GOSUBs work.
  auto deep = RunText("VARSET LIMIT 63\n" + std::string("VARSET N 0\n:L\nCOMPUTE N N + 1\nIF N <= LIMIT GOSUB L\nVARSET D 1"));
  EXPECT_FALSE(deep->failed) << deep->box;
  EXPECT_EQ(deep->Var("N"), "64");
  EXPECT_EQ(deep->state.returnDepth, 0u);
  auto over = RunText("VARSET LIMIT 64\n" + std::string("VARSET N 0\n:L\nCOMPUTE N N + 1\nIF N <= LIMIT GOSUB L\nVARSET D 1"));
  EXPECT_TRUE(over->failed);
  EXPECT_EQ(over->box, "Error\n Too many GOSUBs.  In script file: t.fs  At line number: 5.\r\n");
}

TEST(ControlFlow, LineNumbersWrapAt16Bits) {
  auto r = RunText(std::string(65536, '\n') + "GOTO Away");
  EXPECT_EQ(r->box, "Error\n Label not found:\r\n    Away\r\n  In script file: t.fs  At line number: 1.\r\n");
}

TEST(ControlFlow, TooManyLabels) {
  std::string text;
  for (int i = 0; i < 513; ++i) text += ":L" + std::to_string(i) + "\n";
  auto r = RunText(text);
  EXPECT_EQ(r->box, "Error\n Too many labels.  In script file: t.fs  At line number: 513.\r\n");
}

TEST(Waiting, DelaysRunOnTheTestClockAcrossItsWrap) {
  PlatformTestClockEnable(true, 0xFFFFFF00u);
  auto r = RunText("DELAY 1000\nDELAY -5\nDELAY 0");
  EXPECT_FALSE(r->failed) << r->box;
  const uint32_t now = PlatformTimeMs();
  EXPECT_GE(now, 0x2E8u);  // 1000 ms after 0xFFFFFF00, past the wrap
  EXPECT_LT(now, 0x2E8u + 10);
  PlatformTestClockEnable(false);
}

}  // namespace
