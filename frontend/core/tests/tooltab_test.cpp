// The tool tabs' shared helpers: switch builders, the compression rule,
// the input selection with its list-file question and series probe, and the
// temporary file names.
#include "tooltab.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "scripted_host.h"

namespace {

namespace fs = std::filesystem;

// The builders run while the array is initialised, so a row already holds the finished text and
// the loop only compares. A disabled switch gives an empty text whatever its value, while an
// enabled one differs by builder: blank text drops "/S" altogether but leaves a bare "/L".
TEST(SwitchBuilders, GiveTheExactSwitchTexts) {
  struct Case {
    std::string got, want;
  } cases[] = {
      {AddSwitchNumber('N', true, 240000), "/N240000"},
      {AddSwitchNumber('Z', false, 2), ""},
      {AddSwitchNumber('L', true, -1), "/L-1"},
      {AddSwitchText('S', true, "  "), ""},
      {AddSwitchText('S', true, " 12 "), "/S12"},
      {AddSwitchText('S', false, "12"), ""},
      {AddSwitchOptional('L', true, ""), "/L"},
      {AddSwitchOptional('L', true, " 3"), "/L3"},
      {AddSwitchOptional('L', false, "3"), ""},
      {AddSwitchFlag('O', true), "/O"},
      {AddSwitchFlag('O', false), ""},
      // File-name values: relative and bare when they can be, the quote
      // right after the letter otherwise, a blank after the value.
      {AddSwitchFileName('&', true, "", "/d/pal.bmp", "/d"), "/&pal.bmp "},
      {AddSwitchFileName('&', true, "", "/d/my pal.bmp", "/d"), "/&\"my pal.bmp\" "},
      {AddSwitchFileName('@', true, "*", "/tmp/A0F3.TMP", "/d"), "/@\"*/tmp/A0F3.TMP\" "},
      {AddSwitchFileName('@', true, "*", "A0F3.TMP", "/d"), "/@*A0F3.TMP "},
      {AddSwitchFileName('&', true, "", " ", "/d"), ""},
      {AddSwitchFileName('&', false, "", "x.bmp", "/d"), ""},
  };
  for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
  EXPECT_TRUE(HasVisibleText(" \t x"));
  // Blank, tab, CR and LF all have codes of 32 or less, so a text made of them alone counts as
  // empty.
  EXPECT_FALSE(HasVisibleText(" \t\r\n"));
}

// Type 2 is the case with arithmetic: "80 %" is cut to 80, 400 is added and a minus put in front,
// giving "-480". Type 1 only adds the minus, types 0 and 3 pass the digits on, type 4 ignores the
// text, and 5 and -1 lie outside the known types.
TEST(SwitchBuilders, CompressionValuesFollowTheType) {
  struct Case {
    int type;
    std::string text, want;
  } cases[] = {
      {0, "240000", "240000"}, {1, "80 %", "-80"}, {1, "x80", ""},     {2, "80 %", "-480"},
      {2, "90", "-490"},       {3, " 65 %", "65"}, {4, "", "0"},       {4, "7", "0"},
      {5, "7", ""},            {-1, "7", ""},      {0, "12ab3", "12"}, {3, "", ""},
  };
  // Type and text are streamed so that a failure tells which row it came from.
  for (const auto& c : cases) EXPECT_EQ(CompressionSwitchValue(c.type, c.text), c.want) << c.type << " " << c.text;
  EXPECT_EQ(LeadingDigits(" 95 %"), "95");
  EXPECT_EQ(LeadingDigits("abc"), "");
}

// Plays the tab's part in the list-file dialogue. The test sets name beforehand as the editor's
// result, and leaving it empty acts out an editor closed without a name; made and shown record the
// calls for checking afterwards.
class FakeListFile : public ListFileSteps {
 public:
  std::string MakeListFile() override {
    ++made;
    return name;
  }
  void ShowListFile(const std::string& n) override { shown.push_back(n); }
  std::string name;
  int made = 0;
  std::vector<std::string> shown;
};

// Both ends are included. Range("exam", 6, 149, 3, ".bmp") runs from exam006.bmp to exam149.bmp,
// and a width of 1 leaves the numbers unpadded.
std::vector<std::string> Range(const std::string& prefix, int from, int to, int width, const std::string& suffix) {
  std::vector<std::string> names;
  for (int i = from; i <= to; ++i) {
    std::string n = std::to_string(i);
    // The test comes first because the unsigned subtraction would wrap for a number longer than
    // width.
    if (int(n.size()) < width) n.insert(0, size_t(width) - n.size(), '0');
    names.push_back(prefix + n + suffix);
  }
  return names;
}

TEST(SelectInputFiles, SeriesProbeAndOutputAdjustment) {
  const std::string dir = "/data/clips";
  auto exam = Range("exam", 6, 149, 3, ".bmp");
  exam.push_back("clip.avi");
  struct Case {
    std::vector<std::string> items;
    std::string selected, output;
    // 1 takes the series, 2 runs the single file, 3 stops with an empty command.
    int answer;  // to the series question (0: none expected)
    std::string want, question;
    // Unlike the name inside want, this one carries no quotes: my shot.fvo is quoted in the
    // command but reported bare.
    std::string used;  // the output name the command uses (the tab shows it)
  } cases[] = {
      {exam, "exam007.bmp", "exam007.fvo", 1, "exam???.bmp*6-149 exam.fvo", "(6 to 149)", "exam.fvo"},
      {exam, "exam007.bmp", "new_exam007.fvo", 1, "exam???.bmp*6-149 New_exam.fvo", "(6 to 149)", "New_exam.fvo"},
      {exam, "exam007.bmp", "/out/exam007.flc", 1, "exam???.bmp*6-149 \"/out/exam.flc\"", "(6 to 149)",
       "/out/exam.flc"},
      // A name the user typed stays.
      {exam, "exam007.bmp", "movie.fvo", 1, "exam???.bmp*6-149 movie.fvo", "(6 to 149)", "movie.fvo"},
      {exam, "exam007.bmp", "exam007.fvo", 2, "exam007.bmp exam007.fvo", "(6 to 149)", "exam007.fvo"},
      {exam, "exam007.bmp", "exam007.fvo", 3, "", "(6 to 149)", "exam007.fvo"},
      {exam, "clip.avi", "clip.fvo", 0, "clip.avi clip.fvo", "", "clip.fvo"},
      // Unpadded numbers grow a digit; a series may start at 0.
      {{"frame9.tga", "frame10.tga"}, "frame9.tga", "frame9.fvo", 1, "frame?.tga*9-10 frame.fvo", "(9 to 10)",
       "frame.fvo"},
      {Range("f", 0, 3, 1, ".gif"), "f2.gif", "f2.fvo", 1, "f?.gif*0-3 f.fvo", "(0 to 3)", "f.fvo"},
      // No neighbours, a neighbour in other case, a run too long to count.
      {{"take5.bmp", "take7.bmp"}, "take5.bmp", "x.fvo", 0, "take5.bmp x.fvo", "", "x.fvo"},
      {{"frame9.tga", "Frame10.tga", "frame8.TGA"}, "frame9.tga", "x.fvo", 0, "frame9.tga x.fvo", "", "x.fvo"},
      {{"n1234567890.bmp", "n1234567891.bmp"}, "n1234567890.bmp", "x.fvo", 0, "n1234567890.bmp x.fvo", "",
       "x.fvo"},
      // Names with blanks and series outside the list's directory are quoted.
      {{"my shot1.bmp", "my shot2.bmp"}, "my shot1.bmp", "my shot1.fvo", 1,
       "\"my shot?.bmp*1-2\" \"my shot.fvo\"", "(1 to 2)", "my shot.fvo"},
  };
  for (const auto& c : cases) {
    ScriptedHost host;
    if (c.answer) host.answers.push_back(c.answer);
    FileListState list{dir, c.items, {c.selected}, true};
    std::string used;
    // A null steps is allowed here, because a single selected name does not reach the list-file
    // branch.
    EXPECT_EQ(SelectInputFiles(host, list, c.output, nullptr, &used), c.want) << c.selected << " " << c.output;
    EXPECT_EQ(used, c.used) << c.selected << " " << c.output;
    if (c.answer) {
      // A fatal check, so that questions[0] is not read from an empty vector.
      ASSERT_EQ(host.questions.size(), 1u);
      EXPECT_EQ(host.questions[0], "This file appears to be part of a sequence of files " + c.question +
                                       ".\r\nDo you want to treat the sequence as a single animation?");
    } else {
      EXPECT_TRUE(host.questions.empty()) << c.selected;
    }
  }
}

// All three answers return an empty text, since even a new list file is only highlighted and not
// run. They differ in their side effects, which the loop checks: yes makes and shows the file, no
// gives an error, cancel does neither.
TEST(SelectInputFiles, SeveralFilesAskForAListFile) {
  const std::string question =
      "You have highlighted more than one file to process.\r\nDo you want to create a list file?";
  FileListState list{"/d", {"a.bmp", "b.bmp"}, {"a.bmp", "b.bmp"}, true};
  // Host and steps are built anew for each answer, so the counts start from zero.
  for (int answer : {1, 2, 3}) {
    ScriptedHost host;
    host.answers.push_back(answer);
    FakeListFile steps;
    steps.name = "/d/untitled.lst";
    EXPECT_EQ(SelectInputFiles(host, list, "a.fvo", &steps), "");
    EXPECT_EQ(host.questions, std::vector<std::string>{question});
    EXPECT_EQ(steps.made, answer == 1 ? 1 : 0);
    if (answer == 1) {
      EXPECT_EQ(steps.shown, std::vector<std::string>{"/d/untitled.lst"});
      ASSERT_EQ(host.infos.size(), 1u);
      EXPECT_EQ(host.infos[0], "The list file, /d/untitled.lst, has been created and is highlighted.\r\n"
                               "You may now use it to process your multiple selections.");
    }
    // Only the answer no is explained to the user; cancel passes silently.
    EXPECT_EQ(host.errors.size(), answer == 2 ? 1u : 0u);
  }
  // The editor closed without a name: nothing more happens.
  ScriptedHost host;
  host.answers.push_back(1);
  // The name stays empty here, so the call must return before ShowListFile and the information
  // box.
  FakeListFile steps;
  EXPECT_EQ(SelectInputFiles(host, list, "a.fvo", &steps), "");
  EXPECT_TRUE(steps.shown.empty());
  EXPECT_TRUE(host.infos.empty());
  // Nothing selected: nothing to run, nothing asked.
  list.selected.clear();
  // With the selection cleared the call returns before it uses host or steps, so both can be
  // reused.
  EXPECT_EQ(SelectInputFiles(host, list, "a.fvo", &steps), "");
}

TEST(MakeTempFileName, CreatesPrivateUniqueFiles) {
  char templ[] = "/tmp/tmpname_XXXXXX";
  // mkdtemp writes the name it made back into templ, which is why remove_all(templ) at the end can
  // delete the whole tree. The blank in the subdirectory checks that the name comes back unquoted.
  const std::string dir = std::string(mkdtemp(templ)) + "/with blank";
  fs::create_directories(dir);
  const char* old = getenv("TMPDIR");
  // The value is copied before setenv, which may invalidate the pointer from getenv. Afterwards
  // old only tells whether the variable was set at all.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", dir.c_str(), 1);
  const std::string a = MakeTempFileName(), b = MakeTempFileName();
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(a.substr(0, dir.size() + 1), dir + "/");
  // One slash and the eight characters of "XXXX.TMP" follow the directory.
  EXPECT_EQ(a.size(), dir.size() + 1 + 8);
  EXPECT_EQ(a.substr(a.size() - 4), ".TMP");
  struct stat st;
  ASSERT_EQ(stat(a.c_str(), &st), 0);
  // st_mode also holds the file type, so the mask keeps just the permission bits; 0600 lets only
  // the owner read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_size, 0);
  EXPECT_TRUE(WriteHintFile(a, {"5 10 0 0", "20 30 * 1"}));
  // Binary mode keeps the CR LF pairs as they are on disk.
  std::ifstream in(a, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "5 10 0 0\r\n20 30 * 1\r\n");
  // A missing temporary directory gives no name and a reason.
  setenv("TMPDIR", (dir + "/missing").c_str(), 1);
  std::string error;
  EXPECT_EQ(MakeTempFileName(&error), "");
  // The reason begins with the directory that was tried, so its last part must occur in the text.
  EXPECT_NE(error.find("missing"), std::string::npos);
  // The environment belongs to the whole process, so later tests would otherwise inherit the
  // missing directory.
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
  fs::remove_all(templ);
}

}  // namespace
