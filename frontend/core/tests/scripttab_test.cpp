// The Scriptor tab's actions: the lines its Run buttons hand to the runner
// (recorded by the stand-in, and once with the real script player), the
// save questions in front of Run, Edit and New, a listed script that cannot
// be read, and the command word whose help Ctrl+F1 opens.
#include "scripttab.h"

#include <sys/stat.h>

#include "fixture.h"

namespace {

class ScriptTabTest : public WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    Start();
    dir_ = work_ + "/my scripts";
    fs::create_directories(dir_);
  }
  std::string dir_;
};

TEST(ScriptTab, HelpWordsAndCaptions) {
  struct Case {
    const char* text;
    const char* word;
  } cases[] = {
      {"BITMAPALLOC B 320 200", "BITMAPALLOC"},
      {"  \tTEXT \"hello\"", "TEXT"},
      {"bitmapalloc", "bitmapalloc"},
      {":Start", ""},
      {"  :Loop  ; the loop", ""},
      {"", ""},
      {"   ", ""},
      {"\"quoted word\" rest", "\"quoted word\""},
  };
  for (const auto& c : cases) EXPECT_EQ(ScriptHelpWord(c.text), c.word) << c.text;
  EXPECT_EQ(EditPageCaption(""), "Edit - Untitled");
  EXPECT_EQ(EditPageCaption("/home/me/my scripts/show.fs"), "Edit: show.fs");
}

// Help opens the command's anchor through the keyword index; a label opens nothing.
TEST_F(ScriptTabTest, HelpOnCurrentCommand) {
  Write(tools_ + "/help/keywords.txt",
        "FlivoScript\t1080.html\nFlivoScript: BITMAPALLOC\t1080.html#BITMAPALLOC\n"
        "FlivoScript: BITMAPBOX\t1080.html#BITMAPBOX\n");
  EXPECT_TRUE(ShowScriptHelp(*wb_, "BITMAPALLOC B 320 200"));
  EXPECT_FALSE(ShowScriptHelp(*wb_, ":label"));
  EXPECT_TRUE(ShowScriptHelp(*wb_, "bitmapbox 1 0 0 4 4 7"));
  EXPECT_EQ(host_.help, (std::vector<std::string>{tools_ + "/help/1080.html#BITMAPALLOC",
                                                  tools_ + "/help/1080.html#BITMAPBOX"}));
}

// Run on the list page: the name relative to the list's directory, run there.
TEST_F(ScriptTabTest, RunFromTheList) {
  Write(dir_ + "/intro show.fs", "END\n");
  EXPECT_FALSE(RunListedScript(*wb_, dir_, ""));
  EXPECT_TRUE(RunListedScript(*wb_, dir_, dir_ + "/intro show.fs"));
  WaitForChildren();
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].program, "flivoscw");
  EXPECT_EQ(runs[0].cwd, dir_);
  EXPECT_EQ(runs[0].args[0], "intro show.fs");
  EXPECT_EQ(runs[0].args[1], "/#" + std::to_string(wb_->notifyWindow));
  EXPECT_NE(wb_->History().end(), std::find(wb_->History().begin(), wb_->History().end(),
                                            wb_->Prompt() + "FlivoScr \"intro show.fs\""));
  EXPECT_EQ(wb_->recentFiles.front(), dir_ + "/intro show.fs");
}

// Run on the editor page: the save step decides; only a saved script runs,
// by its full name in its own directory.
TEST_F(ScriptTabTest, RunFromTheEditor) {
  const std::string saved = dir_ + "/new show.fs";
  struct Case {
    const char* what;
    std::string name;    // the kept name before
    bool modified;
    std::deque<int> answers;
    std::string chosen;  // the save-as dialog's answer
    std::string error;
    bool runs;
  } cases[] = {
      {"untitled, unchanged", "", false, {}, "", "Error: this script hasn't been saved yet.", false},
      {"untitled, No", "", true, {2}, "", "Error: this script hasn't been saved yet.", false},
      {"untitled, Cancel", "", true, {3}, "", "", false},
      {"untitled, Yes, dialog cancelled", "", true, {1}, "", "", false},
      {"untitled, Yes, saved as", "", true, {1}, saved, "", true},
      {"named, unchanged", saved, false, {}, "", "", true},
      {"named, Yes", saved, true, {1}, "", "", true},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root_ + "/standin.log");
    fs::remove(saved);
    host_.errors.clear();
    host_.answers = c.answers;
    host_.outputName = c.chosen;
    wb_->keptScript.name = c.name;
    ScriptText text{{"SCREENGRAPHICS OK 64 48", "END"}, c.modified};
    EXPECT_EQ(RunEditedScript(*wb_, host_, text, dir_), c.runs);
    WaitForChildren();
    EXPECT_EQ(host_.errors, c.error.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.error});
    const auto runs = Runs();
    ASSERT_EQ(runs.size(), c.runs ? 1u : 0u);
    if (!c.runs) continue;
    EXPECT_EQ(runs[0].args[0], saved);
    EXPECT_EQ(runs[0].cwd, dir_);
    const auto& history = wb_->History();
    EXPECT_NE(history.end(), std::find(history.begin(), history.end(), dir_ + "> FlivoScr \"" + saved + "\""));
    if (c.modified) {
      EXPECT_EQ(Read(saved), "SCREENGRAPHICS OK 64 48\nEND\n");
    }
    EXPECT_FALSE(text.modified);
  }
  // The name question starts in the list's directory with the script filter.
  ASSERT_FALSE(host_.outputRequests.empty());
  EXPECT_EQ(host_.outputRequests.back().initialName, dir_ + "/untitled.fs");
  EXPECT_EQ(host_.outputRequests.back().filter, kScriptFilter);
  EXPECT_EQ(host_.outputRequests.back().helpContext, kScriptSaveHelp);
}

// Edit loads a listed script after the save step; a file that cannot be
// read is reported and the editor keeps its text, name and modified flag.
TEST_F(ScriptTabTest, EditListedScripts) {
  const std::string show = dir_ + "/show.fs", locked = dir_ + "/locked.fs";
  Write(show, "TEXT \"hi\"\r\nEND\r\n");
  Write(locked, "END\n");
  chmod(locked.c_str(), 0);
  const bool readable = std::ifstream(locked).good();  // root reads it anyway
  wb_->keptScript.name = dir_ + "/old.fs";
  ScriptText text{{"VARSET A 1"}, true};

  host_.answers = {2};
  if (!readable) {
    EXPECT_FALSE(EditListedScript(*wb_, host_, text, dir_, locked));
    EXPECT_EQ(host_.errors, std::vector<std::string>{"Error, cannot open file: " + locked + " (Permission denied)"});
  }
  host_.answers = {2};
  EXPECT_FALSE(EditListedScript(*wb_, host_, text, dir_, dir_ + "/missing.fs"));
  EXPECT_EQ(host_.errors.back(), "Error, cannot open file: " + dir_ + "/missing.fs (No such file or directory)");
  EXPECT_EQ(text.lines, std::vector<std::string>{"VARSET A 1"});
  EXPECT_TRUE(text.modified);
  EXPECT_EQ(wb_->keptScript.name, dir_ + "/old.fs");

  host_.answers = {3};
  EXPECT_FALSE(EditListedScript(*wb_, host_, text, dir_, show));
  EXPECT_EQ(host_.questions.back(), "Save changes to old.fs ?");
  EXPECT_EQ(text.lines, std::vector<std::string>{"VARSET A 1"});

  host_.answers = {2};
  EXPECT_TRUE(EditListedScript(*wb_, host_, text, dir_, show));
  EXPECT_EQ(text.lines, (std::vector<std::string>{"TEXT \"hi\"", "END"}));
  EXPECT_FALSE(text.modified);
  EXPECT_EQ(wb_->keptScript.name, show);
  EXPECT_EQ(wb_->recentFiles.front(), show);
  EXPECT_FALSE(fs::exists(dir_ + "/old.fs"));
}

// New and Save As go through the same save step.
TEST_F(ScriptTabTest, NewAndSaveAs) {
  wb_->keptScript.name = dir_ + "/a.fs";
  ScriptText text{{"END"}, true};
  host_.answers = {3};
  EXPECT_FALSE(NewScript(*wb_, text, dir_));
  EXPECT_EQ(wb_->keptScript.name, dir_ + "/a.fs");
  host_.answers = {1};
  EXPECT_TRUE(NewScript(*wb_, text, dir_));
  EXPECT_EQ(Read(dir_ + "/a.fs"), "END\n");
  EXPECT_TRUE(text.lines.empty());
  EXPECT_EQ(wb_->keptScript.name, "");

  text = {{"DELAY 10"}, false};
  host_.outputName = dir_ + "/b.fs";
  EXPECT_TRUE(SaveScriptClick(*wb_, text, true, dir_));
  EXPECT_EQ(Read(dir_ + "/b.fs"), "DELAY 10\n");
  EXPECT_EQ(wb_->keptScript.name, dir_ + "/b.fs");
  EXPECT_EQ(wb_->recentFiles.front(), dir_ + "/b.fs");
}

// The real script player, run from the editor page on a script saved into
// a directory whose name holds a blank: it opens its window, writes its
// trace in its own directory and reports to the history.
class ScriptTabReal : public ScriptTabTest {
 protected:
  void SetUp() override {
    ScriptTabTest::SetUp();
    const std::string real = root_ + "/real tools";
    fs::create_directories(real);
    fs::create_symlink(FLIVOSCW_PROGRAM, real + "/flivoscw");
    setenv("FLIVO_HEADLESS", "1", 1);
    wb_.reset();
    Write(Config("Flivoer.INI"), "[FlivoMain]\nDirectory=" + real + "\n");
    Start();
  }
};

TEST_F(ScriptTabReal, SavedScriptRunsInTheScriptPlayer) {
  ScriptText text{{"DEBUGFILE \"trace.txt\"", "SCREENGRAPHICS OK 64 48", "SCREENCLEAR 7", "END"}, true};
  host_.answers = {1};
  host_.outputName = dir_ + "/first show.fs";
  EXPECT_TRUE(RunEditedScript(*wb_, host_, text, dir_));
  EXPECT_TRUE(WaitForHistory("  FlivoScript - V"));
  WaitForChildren();
  EXPECT_TRUE(host_.errors.empty());
  EXPECT_NE(Read(dir_ + "/trace.txt").find("SCREENGRAPHICS OK 64 48"), std::string::npos);
}

}  // namespace
