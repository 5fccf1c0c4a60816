// The console's internal commands against the real file system and the
// system's own tools (ls, stat, df, find, cmp), and the helpers behind them.
#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <sstream>

#include "dialogs.h"
#include "filelist.h"
#include "fileops.h"
#include "fixture.h"
#include "paths.h"
#include "tool_run.h"

namespace {

using convtest::Shell;

std::string Q(const std::string& path) { return "'" + path + "'"; }

class ConsoleTest : public WorkbenchTest {
 protected:
  // Runs a line and returns the history lines it added (prompt line included).
  std::vector<std::string> Run(const std::string& line) {
    const size_t before = wb_->History().size();
    wb_->RunCommand("", line);
    const auto& h = wb_->History();
    const size_t from = before && before <= h.size() ? before - 1 : 0;  // "cls" empties it
    return std::vector<std::string>(h.begin() + static_cast<std::ptrdiff_t>(from), h.end());
  }
  bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::string W(const std::string& name) const { return work_ + "/" + name; }
};

// ---- the word table

TEST_F(ConsoleTest, WordTableDispatch) {
  Start();
  std::vector<std::string> calls;
  wb_->hooks.edit = [&](const std::string& a) { calls.push_back("edit:" + a); };
  wb_->hooks.listEdit = [&](const std::string& a) { calls.push_back("listedit:" + a); };
  wb_->hooks.analyse = [&](const std::string& a) { calls.push_back("fvotune:" + a); };
  wb_->hooks.batch = [&](const std::string& w, const std::string& rest) {
    calls.push_back("batch:" + w + "|" + rest);
    return w == "Go";
  };
  EXPECT_TRUE(wb_->RunInternalCommand("EDIT notes.txt"));
  EXPECT_TRUE(wb_->RunInternalCommand("@listedit a.lst"));
  EXPECT_TRUE(wb_->RunInternalCommand("FvoTune clip.fvo"));
  EXPECT_TRUE(wb_->RunInternalCommand("Go one \"two three\""));
  EXPECT_FALSE(wb_->RunInternalCommand("notepad x"));
  EXPECT_EQ(calls, (std::vector<std::string>{"edit:notes.txt", "listedit:a.lst", "fvotune:clip.fvo",
                                             "batch:Go|one \"two three\"", "batch:notepad|x"}));
  // "cd" alone and "cdrom" are not directory changes; every unset hook leaves its word to the runner.
  wb_->hooks = {};
  for (const char* line : {"cd", "cdrom x", "edit", "listedit", "fvotune x", "mdx"})
    EXPECT_FALSE(wb_->RunInternalCommand(line)) << line;
  auto out = Run("cd");
  EXPECT_TRUE(Has(out, "  Command not found."));

  // chdir, mkdir, rmdir and the two-letter forms; "@" is dropped; "\" reads as "/".
  out = Run("@mkdir sub");
  EXPECT_TRUE(Has(out, "  sub was made."));
  out = Run("md sub\\deep");
  EXPECT_TRUE(Has(out, "  sub\\deep was made."));
  EXPECT_TRUE(fs::is_directory(W("sub/deep")));
  Run("rd sub/deep");
  Run("@cd sub");
  EXPECT_EQ(wb_->commandDir, W("sub"));
  Run("cd..");
  EXPECT_EQ(wb_->commandDir, work_);
  Run("chdir sub");
  EXPECT_EQ(wb_->commandDir, W("sub"));
  Run("cd\\");
  EXPECT_EQ(wb_->commandDir, "/");
  Run("cd " + work_);
  out = Run("C:");
  EXPECT_TRUE(Has(out, "  Directory not found."));
  EXPECT_EQ(wb_->commandDir, work_);
  out = Run("rmdir sub");
  EXPECT_TRUE(Has(out, "  sub was removed."));
  EXPECT_FALSE(fs::exists(W("sub")));
  EXPECT_TRUE(Has(Run("md"), "  Command not found."));  // "md" alone is no command word
  out = Run("rem anything at all");
  EXPECT_EQ(out.front(), wb_->Prompt() + "rem anything at all");
  out = Run("cls");
  EXPECT_EQ(wb_->History(), (std::vector<std::string>{wb_->Prompt()}));
  Run("exit");
  EXPECT_EQ(wb_->PendingAction(), kTagClose);
}

// Data and data side by side: every command acts on the one named, and the
// command directory keeps its case.
TEST_F(ConsoleTest, CaseDistinctDirectories) {
  fs::create_directories(W("Data"));
  fs::create_directories(W("data"));
  convtest::WriteText(W("data/x.txt"), "x");
  Start();
  Run("cd Data");
  EXPECT_EQ(wb_->commandDir, W("Data"));
  Run("md Inner");
  EXPECT_TRUE(fs::is_directory(W("Data/Inner")));
  Run("cd ..");
  Run("ren Data Info");
  EXPECT_TRUE(fs::is_directory(W("Info/Inner")));
  EXPECT_TRUE(fs::exists(W("data/x.txt")));
  Run("cd Info/Inner");
  Run("cd ../..");
  wb_->settings.FlivoPlay.Directory = W("Info/Inner");
  Run("ren Info Data");
  EXPECT_EQ(wb_->settings.FlivoPlay.Directory, W("Data/Inner"));
  Run("rd Data/Inner");
  EXPECT_FALSE(fs::exists(W("Data/Inner")));
  EXPECT_EQ(wb_->settings.FlivoPlay.Directory, W("Data"));
  // rd never removes a file, nor a directory that is not empty.
  auto out = Run("rd data");
  EXPECT_TRUE(Has(out, "  Could not remove data: Directory not empty"));
  EXPECT_TRUE(fs::exists(W("data/x.txt")));
  EXPECT_TRUE(host_.errors.size() >= 1u);  // off the Command tab the box shows too
  EXPECT_EQ(host_.errors.back(), "Error, could not remove data: Directory not empty");
  EXPECT_TRUE(Has(Run("rd data/x.txt"), "  Could not remove data/x.txt: it is no directory"));
  EXPECT_TRUE(Has(Run("md data"), "  Could not make data: it exists already"));
}

// ---- the listing against ls, stat and df

TEST_F(ConsoleTest, ListingMatchesLsStatAndDf) {
  const std::string dir = W("list");
  fs::create_directories(dir + "/Sub");
  fs::create_directories(dir + "/empty");
  convtest::WriteText(dir + "/a.txt", std::string(1234567, 'a'));
  convtest::WriteText(dir + "/A.txt", "b");
  convtest::WriteText(dir + "/.hidden", "hh");
  convtest::WriteText(dir + "/ro.bin", std::string(5000, 'r'));
  chmod((dir + "/ro.bin").c_str(), 0444);
  Start();
  Run("cd list");
  const DfFigures before = Df(dir);
  const auto out = Run("dir");
  const DfFigures after = Df(dir);
  EXPECT_EQ(out.front(), wb_->Prompt() + "Dir " + dir + "/*.*");
  // Every entry line: name, size or <DIR>, attribute letters.
  std::map<std::string, std::string> sizes, letters;
  for (size_t i = 1; i + 2 < out.size(); ++i) {
    const std::string& l = out[i];
    ASSERT_GE(l.size(), 4u + 12 + 2 + 12 + 2 + 4) << l;
    std::string name = l.substr(4, 12);
    name.erase(name.find_last_not_of(' ') + 1);
    sizes[name] = TrimText(l.substr(18, 12));
    letters[name] = l.substr(32, 4);
  }
  std::istringstream ls(Shell("ls -a " + Q(dir)));
  std::set<std::string> lsNames;
  for (std::string n; std::getline(ls, n);) lsNames.insert(n);
  std::set<std::string> ours;
  for (const auto& [n, s] : sizes) ours.insert(n);
  EXPECT_EQ(ours, lsNames);
  uint64_t total = 0;
  for (const char* f : {"a.txt", "A.txt", ".hidden", "ro.bin"}) {
    const uint64_t size = std::stoull(Shell("stat -c %s " + Q(dir + "/" + f)));
    total += size;
    EXPECT_EQ(sizes[f], FormatThousands(size, wb_->thousandsSeparator)) << f;
  }
  EXPECT_EQ(sizes["a.txt"], "1,234,567");
  EXPECT_EQ(sizes["Sub"], "<DIR>");
  EXPECT_EQ(sizes["."], "<DIR>");
  EXPECT_EQ(letters["ro.bin"], " R  ");
  EXPECT_EQ(letters[".hidden"], "  H ");
  EXPECT_EQ(letters["a.txt"], "    ");
  // Summary: bytes, entries ("." and ".." shown but not counted), free bytes as df counts them.
  const std::string& summary = out[out.size() - 2];
  const std::string head = "  " + FormatThousands(total) + " bytes in " + std::to_string(lsNames.size() - 2) +
                           " file(s).  ";
  ASSERT_EQ(summary.compare(0, head.size(), head), 0) << summary;
  std::string free = summary.substr(head.size());
  free = free.substr(0, free.find(' '));
  free.erase(std::remove(free.begin(), free.end(), ','), free.end());
  EXPECT_TRUE(AvailableAsDfCounts(std::stoull(free), before, after));

  // An empty directory shows "." and ".." and counts no file; a pattern without match says so.
  auto empty = Run("@dir empty");
  ASSERT_EQ(empty.size(), 5u);
  EXPECT_EQ(empty[0], wb_->Prompt() + "Dir empty/*.*");
  const std::string emptySummary = "  0 bytes in 0 file(s).  ";
  EXPECT_EQ(empty[3].compare(0, emptySummary.size(), emptySummary), 0) << empty[3];
  EXPECT_TRUE(Has(Run("dir *.none"), "  No files found."));
  // The pattern's case counts: A.txt only.
  EXPECT_EQ(Run("dir A*").size(), 4u);

  // Dangling and looping links show the link's own date, as ls -l does.
  fs::create_directories(dir + "/links");
  fs::create_symlink("nowhere", dir + "/links/dangling");
  fs::create_symlink("loop2", dir + "/links/loop1");
  fs::create_symlink("loop1", dir + "/links/loop2");
  Shell("touch -h -d '2024-03-05 10:20:30' " + Q(dir + "/links/dangling") + " " + Q(dir + "/links/loop1") + " " +
        Q(dir + "/links/loop2"));
  std::tm when{};
  when.tm_year = 124, when.tm_mon = 2, when.tm_mday = 5, when.tm_hour = 10, when.tm_min = 20, when.tm_sec = 30;
  when.tm_isdst = -1;
  char date[64];
  std::strftime(date, sizeof date, "%x %X", &when);
  const auto links = Run("dir links");
  for (const char* name : {"dangling", "loop1", "loop2"}) {
    const auto line = std::find_if(links.begin(), links.end(),
                                   [&](const std::string& l) { return l.rfind(std::string("    ") + name, 0) == 0; });
    ASSERT_NE(line, links.end()) << name;
    EXPECT_NE(line->find(date), std::string::npos) << *line;
  }
}

// ---- delete

TEST_F(ConsoleTest, DeleteAsksPerFileAndActsOnTheNameGiven) {
  for (const char* f : {"a.txt", "A.txt", "b.txt", "c.txt", ".d.txt"}) convtest::WriteText(W(f), "12345");
  fs::create_directories(W("dir.txt"));
  Start();
  // A single name: only that spelling goes.
  host_.answers = {1};
  auto out = Run("del a.txt");
  EXPECT_TRUE(Has(out, "  a.txt was deleted."));
  EXPECT_EQ(host_.questions.back(), "Delete the file: a.txt ?");
  EXPECT_TRUE(fs::exists(W("A.txt")));
  // Wildcards: Yes, No, then Cancel stops; dot files and directories are not offered.
  host_.answers = {1, 2, 3};
  out = Run("erase *.txt");
  EXPECT_EQ(host_.questions.size(), 4u);
  EXPECT_FALSE(fs::exists(W("A.txt")));
  EXPECT_TRUE(fs::exists(W("b.txt")) && fs::exists(W("c.txt")) && fs::exists(W(".d.txt")));
  EXPECT_EQ(out[out.size() - 2], "  1 file(s) deleted.  5 bytes freed.");
  out = Run("delete *.none");
  EXPECT_EQ(out[out.size() - 2], "  0 file(s) deleted.  0 bytes freed.");
  host_.answers = {1};
  out = Run("del dir.txt");
  EXPECT_TRUE(Has(out, "  Could not delete dir.txt: it is a directory"));
  host_.answers = {1};
  EXPECT_TRUE(Has(Run("del none.txt"), "  Could not delete none.txt: No such file or directory"));
  EXPECT_TRUE(fs::is_directory(W("dir.txt")));
  EXPECT_EQ(Run("del").back(), wb_->Prompt());
}

// ---- rename

TEST_F(ConsoleTest, RenameNeverReplaces) {
  convtest::WriteText(W("one.txt"), "one");
  convtest::WriteText(W("two.txt"), "two");
  convtest::WriteText(W("x.dat"), "x");
  convtest::WriteText(W("y.dat"), "y");
  fs::create_directories(W("keep"));
  Start();
  auto out = Run("ren one.txt two.txt");
  EXPECT_TRUE(Has(out, "  Could not rename one.txt: two.txt exists already"));
  EXPECT_EQ(Read(W("one.txt")), "one");
  EXPECT_EQ(Read(W("two.txt")), "two");
  // Wildcards fill the target pattern; a directory target keeps the names.
  out = Run("rename *.dat *.bak");
  EXPECT_TRUE(Has(out, "  Renamed x.dat to x.bak"));
  EXPECT_EQ(out[out.size() - 2], "  2 file(s) renamed.");
  out = Run("move *.bak keep");
  EXPECT_TRUE(fs::exists(W("keep/x.bak")) && fs::exists(W("keep/y.bak")));
  out = Run("ren one.txt");
  EXPECT_EQ(out.front(), wb_->Prompt() + "Ren - error, must give input and output names.");
  // A file renamed onto an existing directory's name goes into it.
  out = Run("ren one.txt keep");
  EXPECT_TRUE(fs::exists(W("keep/one.txt")));
}

// A move to another file system copies the file and removes the source
// after the copy; a directory there cannot move.
TEST_F(ConsoleTest, MoveAcrossFileSystems) {
  struct stat here, there;
  if (stat("/dev/shm", &there) != 0 || stat(work_.c_str(), &here) != 0 || here.st_dev == there.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  char templ[] = "/dev/shm/wbmove_XXXXXX";
  const std::string other = mkdtemp(templ);
  convtest::WriteText(W("m.txt"), "move me");
  Shell("touch -d '2002-03-04 05:06:07' " + Q(W("m.txt")) + " " + Q(W("ref")));
  fs::create_directories(W("d"));
  Start();
  auto out = Run("move m.txt " + other);
  EXPECT_TRUE(Has(out, "  Renamed m.txt to " + other + "/m.txt"));
  EXPECT_FALSE(fs::exists(W("m.txt")));
  EXPECT_EQ(Read(other + "/m.txt"), "move me");
  EXPECT_EQ(Shell("stat -c %Y " + Q(other + "/m.txt")), Shell("stat -c %Y " + Q(W("ref"))));
  out = Run("move d " + other + "/d");
  // A directory cannot be copied over: the system's reason is given.
  EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](const std::string& l) {
    return l.rfind("  Could not rename d: ", 0) == 0 && l.size() > 24;
  }));
  EXPECT_TRUE(fs::is_directory(W("d")));
  fs::remove_all(other);
}

// ---- copy

TEST_F(ConsoleTest, CopyIsExactAndCancelLeavesTheTarget) {
  std::string data(3 * 8192 + 100, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + 3);
  convtest::WriteText(W("src.bin"), data);
  Shell("touch -d '2001-02-03 04:05:06' " + Q(W("src.bin")));
  convtest::WriteText(W("old.bin"), "old contents");
  convtest::WriteText(W("empty"), "");
  fs::create_directories(W("out"));
  Start();
  auto out = Run("copy src.bin copy.bin");
  EXPECT_TRUE(Has(out, "  Copied src.bin to copy.bin"));
  Shell("cmp " + Q(W("src.bin")) + " " + Q(W("copy.bin")));
  EXPECT_EQ(Shell("stat -c %Y " + Q(W("src.bin"))), Shell("stat -c %Y " + Q(W("copy.bin"))));
  EXPECT_EQ(host_.copyCaptions.back(), "Copying src.bin...");
  // Four blocks, the bar drawn with the blocks before each one.
  EXPECT_EQ(host_.copySteps, (std::vector<std::pair<uint64_t, uint64_t>>{{0, 4}, {1, 4}, {2, 4}, {3, 4}}));

  // Cancelled after two blocks over an existing target: the target is untouched, nothing is left over.
  host_.copyCancelAt = 2;
  out = Run("copy src.bin old.bin");
  EXPECT_TRUE(Has(out, "  Copy was cancelled."));
  EXPECT_EQ(Read(W("old.bin")), "old contents");
  host_.copyCancelAt = -1;
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(work_)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"src.bin", "copy.bin", "old.bin", "empty", "out"}));

  // Onto itself through a symbolic link: refused, the source intact.
  fs::create_symlink(W("src.bin"), W("out/link.bin"));
  out = Run("copy src.bin out/link.bin");
  EXPECT_TRUE(Has(out, "  Could not copy src.bin"));
  EXPECT_EQ(host_.errors.front(), "Error, cannot copy a file onto itself.");
  EXPECT_EQ(Read(W("src.bin")), data);

  // A 0-byte file: one block. Wildcards into a directory with the summary.
  host_.copySteps.clear();
  // A target further down is shown from the command directory on, as the
  // other messages show names.
  EXPECT_TRUE(Has(Run("copy empty out"), "  Copied empty to out/empty"));
  EXPECT_EQ(host_.copySteps.size(), 1u);
  EXPECT_TRUE(fs::exists(W("out/empty")));
  out = Run("copy *.bin out");
  EXPECT_EQ(out[out.size() - 2], "  3 file(s) copied.  " + FormatThousands(2 * data.size() + 12) + " bytes copied.");
  // A FIFO is no file to copy (and is never waited on).
  mkfifo(W("pipe").c_str(), 0600);
  EXPECT_TRUE(Has(Run("copy pipe p2"), "  Could not copy pipe"));
  EXPECT_FALSE(fs::exists(W("p2")));
}

// ---- attributes

TEST_F(ConsoleTest, AttribAgainstStat) {
  convtest::WriteText(W("f.txt"), "f");
  chmod(W("f.txt").c_str(), 0664);
  Start();
  auto out = Run("attrib +r f.txt");
  EXPECT_EQ(out[1], "  Attributes from '    ' to ' R  ' on f.txt");
  EXPECT_EQ(Shell("stat -c %A " + Q(W("f.txt"))), "-r--r--r--\n");
  out = Run("attr f.txt r-");
  EXPECT_EQ(out[1], "  Attributes from ' R  ' to '    ' on f.txt");
  EXPECT_EQ(Shell("stat -c %A " + Q(W("f.txt"))), "-rw-r--r--\n");
  // "a" is a switch: no name remains.
  out = Run("attrib a");
  EXPECT_EQ(out[1], "  Attribute command error.");
  EXPECT_EQ(Run("attrib x y")[1], "  Attribute command error.");
  EXPECT_EQ(Run("attrib +r *.none")[1], "  No files found.");
  EXPECT_EQ(Run("attrib +r missing")[1], "  Error changing attributes of missing");
}

// ---- find against find(1), with a directory link loop

TEST_F(ConsoleTest, FindAgainstFindWithALinkLoop) {
  const std::string tree = W("tree");
  for (const char* d : {"a/b/c", "a/.git/x", "d", "E"}) fs::create_directories(tree + "/" + d);
  for (const char* f : {"1.txt", "a/2.txt", "a/b/c/3.txt", "a/.git/x/4.txt", "a/.5.txt", "d/6.TXT", "E/7.txt",
                        "a/b/other.dat"})
    convtest::WriteText(tree + "/" + f, "x");
  fs::create_directory_symlink("..", tree + "/a/b/loop");
  Start();
  Run("cd tree");
  const auto out = Run("find *.txt");
  std::set<std::string> ours;
  for (const auto& l : out)
    if (l.compare(0, 3, "  /") == 0) ours.insert(l.substr(2));
  std::istringstream found(Shell("find " + Q(tree) + " -mindepth 1 \\( -type d -name '.*' -prune \\) -o \\( ! -type d -name '*.txt' -print \\)"));
  std::set<std::string> theirs;
  for (std::string n; std::getline(found, n);) theirs.insert(n);
  EXPECT_EQ(ours, theirs);
  EXPECT_EQ(ours.size(), 5u);
  EXPECT_EQ(host_.findWindows, 0);
  EXPECT_TRUE(Has(Run("ff *.none"), "  No matching files found."));

  // Cancelled: what was found so far stays.
  host_.findCancelAt = 4;
  host_.findSteps = 0;
  const auto part = Run("whereis *.txt");
  EXPECT_EQ(std::count_if(part.begin(), part.end(), [](const std::string& l) { return l.compare(0, 3, "  /") == 0; }),
            host_.lastFind.found);
  host_.findCancelAt = -1;

  // Interactive: the chooser offers the found names; none found is an error.
  host_.listChoice = tree + "/1.txt";
  EXPECT_EQ(wb_->FindFiles(tree + "/1.txt", false), tree + "/1.txt");
  EXPECT_EQ(host_.listRequests.back().caption, "List of Found Files:");
  EXPECT_EQ(host_.listRequests.back().items, (std::vector<std::string>{tree + "/1.txt"}));
  EXPECT_EQ(wb_->FindFiles(tree + "/zz*", false), "");
  EXPECT_EQ(host_.errors.back(), "Error, no matching files found.");
}

// ---- type and savehist

TEST_F(ConsoleTest, TypeAndSaveHistory) {
  convtest::WriteText(W("t.txt"), "first\r\nsecond\n\nfourth");
  mkfifo(W("pipe").c_str(), 0600);
  Start();
  auto out = Run("type t.txt");
  EXPECT_EQ(std::vector<std::string>(out.begin() + 1, out.end() - 1),
            (std::vector<std::string>{"  first", "  second", "  ", "  fourth"}));
  EXPECT_TRUE(Has(Run("display missing.txt"), "  Error displaying the file missing.txt"));
  EXPECT_TRUE(Has(Run("type pipe"), "  Error displaying the file pipe"));
  out = Run("savehist saved");
  EXPECT_TRUE(Has(out, "  History saved to saved.txt"));
  const std::string text = Read(W("saved.txt"));
  EXPECT_NE(text.find("  first\r\n  second\r\n  \r\n  fourth\r\n"), std::string::npos);
  EXPECT_NE(text.find("savehist saved\r\n"), std::string::npos);
  chmod(W("saved.txt").c_str(), 0444);
  EXPECT_TRUE(Has(Run("savehist saved.txt"), "  Error saving to saved.txt"));
  EXPECT_EQ(Read(W("saved.txt")), text);
  EXPECT_TRUE(fs::exists(W("pipe")));
}

// ---- helpers

TEST(ConsoleHelpers, TextAndNameRules) {
  struct {
    uint64_t n;
    const char* text;
  } thousands[] = {{0, "0"},           {999, "999"},   {1000, "1,000"}, {1234567, "1,234,567"},
                   {1000000000, "1,000,000,000"}, {1234567890123ull, "1,234,567,890,123"},
                   {18446744073709551615ull, "18,446,744,073,709,551,615"}};
  for (const auto& t : thousands) EXPECT_EQ(FormatThousands(t.n), t.text);
  EXPECT_EQ(FormatThousands(1234567, "."), "1.234.567");
  EXPECT_EQ(PadText("ab", 5, true), "   ab");
  EXPECT_EQ(PadText("ab", 5, false), "ab   ");
  EXPECT_EQ(PadText("abcdef", 3, true), "abcdef");
  EXPECT_EQ(PadText("x", 40, true).size(), 21u);
  struct {
    const char *pattern, *source, *target;
  } targets[] = {{"/bak/*.old", "clip.flc", "/bak/clip.old"}, {"a?c.*", "xyz.txt", "ayc.txt"},
                 {"?x.txt", "ab.doc", "ax.txt"},             {"abc??.*", "ab.c", "abc.c"},
                 {"/d/*.*", "README", "/d/README"},          {"/d/*.*", ".profile", "/d/.profile"},
                 {"/d/new.txt", "old.dat", "/d/new.txt"}};
  for (const auto& t : targets) EXPECT_EQ(MakeTargetName(t.pattern, t.source), t.target) << t.pattern;
  struct {
    const char *pattern, *name;
    bool exact, blind;
  } matches[] = {{"*.*", "README", true, true}, {"*.txt", "a.TXT", false, true}, {"?.c", "ab.c", false, false},
                 {"a*b*c", "aXbYc", true, true}, {"*", ".x", true, true},       {"CLIP.AVI", "clip.avi", false, true}};
  for (const auto& m : matches) {
    EXPECT_EQ(MatchWildcard(m.pattern, m.name), m.exact) << m.pattern << " " << m.name;
    EXPECT_EQ(MatchMask(m.pattern, m.name), m.blind) << m.pattern << " " << m.name;
  }
  EXPECT_TRUE(MatchMask("*.bmp;*.avi", "CLIP.AVI"));
  EXPECT_EQ(AttributeLetters(kAttrArchive | kAttrReadOnly | kAttrHidden | kAttrSystem), "ARHS");
  std::string name = "/w/x.txt";
  MakeRelativeName(name, "/w/");
  EXPECT_EQ(name, "x.txt");
  name = "/W/x.txt";
  MakeRelativeName(name, "/w");
  EXPECT_EQ(name, "/W/x.txt");
  name = "/w/sub/x.txt";
  MakeRelativeName(name, "/w");
  EXPECT_EQ(name, "sub/x.txt");
  name = "/wide/x.txt";
  MakeRelativeName(name, "/w");
  EXPECT_EQ(name, "/wide/x.txt");
}

TEST_F(ConsoleTest, OutputNameDialogDecisions) {
  convtest::WriteText(W("exists.txt"), "x");
  convtest::WriteText(W("ro.txt"), "x");
  chmod(W("ro.txt").c_str(), 0444);
  convtest::WriteText(W(".hid.txt"), "x");
  fs::create_directories(W("sub"));
  const std::string initial = W("untitled.txt");
  struct {
    const char* text;
    int mode;
    OutputNameDecision::Kind kind;
    const char* name;
  } cases[] = {
      {"new", kOutAskOverwrite, OutputNameDecision::Accept, "new.txt"},
      {"exists.txt", kOutAskOverwrite, OutputNameDecision::Ask, "exists.txt"},
      {"exists", kOutMustNotExist, OutputNameDecision::Refuse, "exists.txt"},
      {"exists.txt", kOutAcceptExisting, OutputNameDecision::Accept, "exists.txt"},
      {"ro.txt", kOutAskOverwrite, OutputNameDecision::Refuse, "ro.txt"},
      {".hid.txt", kOutAskOverwrite, OutputNameDecision::Refuse, ".hid.txt"},
      {"sub", kOutAskOverwrite, OutputNameDecision::Accept, "sub/untitled.txt"},
      {"", kOutAskOverwrite, OutputNameDecision::Accept, "untitled.txt"},
  };
  for (const auto& c : cases) {
    const OutputNameDecision d = CheckOutputName(c.text, work_, initial, c.mode);
    EXPECT_EQ(d.kind, c.kind) << c.text;
    EXPECT_EQ(d.name, W(c.name)) << c.text;
  }
  EXPECT_EQ(CheckOutputName("exists.txt", work_, initial, 0).text, "Overwrite exists.txt ?");
  EXPECT_EQ(CheckOutputName("ro.txt", work_, initial, 0).text,
            "Error: output filename must be a normal file (not read-only, hidden, etc).");
  EXPECT_EQ(CheckOutputName("exists", work_, initial, 1).text, "Error: output filename must not already exist.");
}

// ---- the file browsers' model

TEST_F(ConsoleTest, FileListRefreshKeepsNamesApart) {
  for (const char* f : {"Clip.avi", "clip.avi", "CLIP2.AVI", "notes.txt"}) convtest::WriteText(W(f), "x");
  FilterBox filter;
  filter.SetFilter("Video (*.avi)|*.avi|All files (*.*)|*.*");
  FileListModel files;
  DirList dirs;
  DriveBox drive;
  int changes = 0;
  files.onChange = [&] { ++changes; };
  RestoreFileControls(files, dirs, drive, filter, "clip.avi", work_, 0, "/", tools_);
  // Sorted by name without regard to case; names equal but for case in byte order.
  EXPECT_EQ(files.Items(), (std::vector<std::string>{"Clip.avi", "clip.avi", "CLIP2.AVI"}));
  EXPECT_EQ(files.FileName(), W("clip.avi"));
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(MenuTargets().files, &files);
  EXPECT_EQ(files.hint, "Right click for file managment options.");
  EXPECT_EQ(IndexOfNameNoCase(files, "clip2.avi"), 2);
  // A new file takes its place by name, a vanished one is removed; the
  // selection follows its name.
  convtest::WriteText(W("a.avi"), "x");
  fs::remove(W("Clip.avi"));
  RefreshFileList(files, "");
  EXPECT_EQ(files.Items(), (std::vector<std::string>{"a.avi", "clip.avi", "CLIP2.AVI"}));
  EXPECT_EQ(files.FileName(), W("clip.avi"));
  RefreshFileList(files, W("a.avi"));
  EXPECT_EQ(files.FileName(), W("a.avi"));
  EXPECT_EQ(changes, 3);
  std::string keptName, keptDir;
  RememberFileControls(files, keptName, keptDir);
  EXPECT_EQ(keptName, "a.avi");
  EXPECT_EQ(keptDir, work_);
  // A tool's output ("Mix_" + input) lands where the listing puts it.
  convtest::WriteText(W("Mix_clip.avi"), "x");
  convtest::WriteText(W("box.avi"), "x");
  RefreshFileList(files, "");
  const std::vector<std::string> sorted = {"a.avi", "box.avi", "clip.avi", "CLIP2.AVI", "Mix_clip.avi"};
  EXPECT_EQ(files.Items(), sorted);
  EXPECT_EQ(files.FileName(), W("a.avi"));
  std::vector<DirEntry> listed;
  ASSERT_TRUE(ReadDirectory(work_, "*.avi", 0, &listed, true));
  std::vector<std::string> names;
  for (const auto& e : listed) names.push_back(e.name);
  EXPECT_EQ(names, sorted);
  // A kept directory that is gone: the tool directory is shown.
  RestoreFileControls(files, dirs, drive, filter, "x", W("gone"), 1, tools_, work_);
  EXPECT_EQ(files.directory, tools_);
  EXPECT_EQ(dirs.directory, tools_);
  EXPECT_EQ(BusyCounter(), 0);
}

TEST_F(ConsoleTest, FileControlsWithoutKeptDirectoryShowTheCommandDirectory) {
  fs::create_directories(W("sub"));
  convtest::WriteText(W("sub/ball.fvo"), "x");
  FilterBox filter;
  filter.SetFilter("All files (*.*)|*.*");
  FileListModel files;
  DirList dirs;
  DriveBox drive;
  // Never chosen: the list, the directory list and the commands share the
  // command directory, and the directory list holds its lines.
  RestoreFileControls(files, dirs, drive, filter, "", "", 0, tools_, W("sub"));
  EXPECT_EQ(files.directory, W("sub"));
  EXPECT_EQ(dirs.directory, W("sub"));
  EXPECT_EQ(files.FileName(), W("sub/ball.fvo"));
  int current = -1;
  EXPECT_GT(dirs.Lines(&current).size(), 1u);
  EXPECT_EQ(dirs.Lines(&current)[static_cast<size_t>(current)], "sub");
  std::string keptName, keptDir;
  RememberFileControls(files, keptName, keptDir);
  EXPECT_EQ(keptDir, W("sub"));
  // A command directory that is gone: the tool directory, in both lists.
  RestoreFileControls(files, dirs, drive, filter, "", "", 0, tools_, W("gone"));
  EXPECT_EQ(files.directory, tools_);
  EXPECT_EQ(dirs.directory, tools_);
}

}  // namespace
