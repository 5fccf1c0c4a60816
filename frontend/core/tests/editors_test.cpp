// The editors' side of the workbench: list lines and their frame switches,
// the save questions of the list and text editors with writes that never
// destroy the old file, the edit word, and viewing files by extension.
#include <sys/stat.h>

#include "fixture.h"
#include "listfile.h"
#include "textfile.h"
#include "viewload.h"

namespace {

// Checks the list line helpers and ViewLoad directly, and the workbench's editors through a
// scripted host. A test queues answers and file names in host_, calls wb_, then compares the
// recorded questions, errors and shown editors with the files on disk. The steps inside a test
// depend on their order: host_ gathers its records from call to call, the edited state and flags
// are passed on from one save to the next, and files written early are read again later. Real
// files, modes and child programs are used, and the image cases need ImageMagick's convert.
TEST(ListLines, FieldsAndRebuiltLines) {
  struct Case {
    const char* line;
    const char* start;
    const char* end;
    // True puts text into the start field (/s), false into the end field (/e). The edited switch
    // is written first: setting the end of "/S5 /e20" to 30 gives "/e30 /s5".
    bool startField;
    const char* text;
    const char* rebuilt;
    // Tells of a changed field value, not of changed text: "/S5" comes back as "/s5" and an empty
    // "/s" is dropped, both with the flag still false.
    bool modified;
  } cases[] = {
      {"clip.avi /S5 /e20", "5", "20", false, "30", "clip.avi /e30 /s5", true},
      {"clip.avi /S5 /e20", "5", "20", true, "5", "clip.avi /s5 /e20", false},
      {"clip.avi /s5", "5", "", true, " ", "clip.avi", true},
      {"clip.avi", "", "", true, "", "clip.avi", false},
      {"clip.avi", "", "", true, "x1", "clip.avi", false},  // not a number: empty
      {"a.bmp /s /e4", "", "4", false, "4", "a.bmp /e4", false},  // "/s" without digits is empty
      {"  pic.gif/E7  ", "", "7", true, "2", "pic.gif /s2 /e7", true},
      {"/tmp/s1/a.bmp /s3", "3", "", false, "9", "/tmp/s1/a.bmp /e9 /s3", true},  // a path is no switch
      {"\"a /s b.bmp\" /s1", "1", "", true, "", "\"a /s b.bmp\"", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    std::string start, end;
    ListLineFields(c.line, &start, &end);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    bool modified = false;
    EXPECT_EQ(RebuildListLine(c.line, c.startField, c.text, &modified), c.rebuilt);
    EXPECT_EQ(modified, c.modified);
  }
  // Not const, because GetListSwitch takes the switch it finds out of the line. The first query
  // for S gives 12, the second finds nothing and gives -1. The letter's case is ignored on both
  // sides.
  std::string line = "x.avi /s12 /E3";
  EXPECT_EQ(GetListSwitch(line, 'e'), 3);
  EXPECT_EQ(GetListSwitch(line, 'S'), 12);
  EXPECT_EQ(GetListSwitch(line, 'S'), -1);
}

class EditorsTest : public WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    Start();
  }
  // The names in a directory (to see that no temporary file is left).
  static std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so the names are sorted before they are compared
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(EditorsTest, ListSavesAskAndNeverDestroyTheOldFile) {
  // A new list: Yes asks for a name; cancelling that keeps the editor open.
  ListEditState state{work_ + "/untitled.lst", {"a.bmp /s3", "b.bmp"}, true};
  // The answers are numbered 1 for Yes, 2 for No and 3 for Cancel. No output name is queued here,
  // which the host reports as a cancelled name dialog.
  host_.answers = {1};
  // The result says whether the editor may close: true after a save, a No or when nothing changed,
  // false after a cancel or a failed write.
  EXPECT_FALSE(wb_->ConfirmSaveList(state));
  ASSERT_EQ(host_.outputRequests.size(), 1u);
  EXPECT_EQ(host_.outputRequests[0].caption, "Save As List:");
  EXPECT_EQ(host_.outputRequests[0].initialName, work_ + "/untitled.lst");
  EXPECT_TRUE(state.modified);
  // Yes and a name: written, the name kept as given.
  host_.answers = {1};
  host_.outputNames = {work_ + "/Scenes.lst"};
  EXPECT_TRUE(wb_->ConfirmSaveList(state));
  EXPECT_EQ(state.fileName, work_ + "/Scenes.lst");
  EXPECT_EQ(Read(work_ + "/Scenes.lst"), "a.bmp /s3\nb.bmp\n");
  EXPECT_EQ(state.Caption(), "List File Editor - Scenes.lst");
  // No: nothing written; unchanged: no question.
  state.lines.push_back("c.bmp");
  // The test changes the lines directly, so it must also set the flag; ConfirmSaveList asks only
  // when the flag is set.
  state.modified = true;
  host_.answers = {2};
  EXPECT_TRUE(wb_->ConfirmSaveList(state));
  EXPECT_EQ(Read(work_ + "/Scenes.lst"), "a.bmp /s3\nb.bmp\n");
  state.modified = false;
  // Questions from the earlier steps are still recorded; without clearing them the check for none
  // would fail.
  host_.questions.clear();
  EXPECT_TRUE(wb_->ConfirmSaveList(state));
  EXPECT_TRUE(host_.questions.empty());
  // A write that fails leaves the old file whole and no temporary file.
  chmod((work_ + "/Scenes.lst").c_str(), 0444);
  state.modified = true;
  host_.answers = {1};
  EXPECT_FALSE(wb_->ConfirmSaveList(state));
  EXPECT_EQ(host_.errors.back(), "Error saving " + work_ + "/Scenes.lst");
  EXPECT_TRUE(state.modified);
  // The parent directory doesn't exist, so this save fails on a new name, where the one before
  // failed on a read-only file. The two messages differ: "Error saving to" for Save As, "Error
  // saving" for the plain save.
  host_.outputNames = {work_ + "/missing dir/x.lst"};
  EXPECT_FALSE(wb_->SaveListFileAs(state));
  EXPECT_EQ(host_.errors.back(), "Error saving to " + work_ + "/missing dir/x.lst");
  EXPECT_EQ(Read(work_ + "/Scenes.lst"), "a.bmp /s3\nb.bmp\n");
  EXPECT_EQ(Names(work_), std::vector<std::string>{"Scenes.lst"});
}

TEST_F(EditorsTest, ListEditorOpensOnFilesAndNewLists) {
  Write(work_ + "/My List.lst", "one.bmp /s2\r\ntwo.gif\r\n");
  // The hook gets the live state, so clearing the name here is what makes EditListFile return an
  // empty string although the file was opened.
  host_.onListEditor = [](ListEditState& state) { state.fileName.clear(); };
  EXPECT_EQ(wb_->EditListFile("\"My List.lst\""), "");
  ASSERT_EQ(host_.listEditorShown.size(), 1u);
  // The file has CRLF line ends; the carriage returns must not reach the lines.
  EXPECT_EQ(host_.listEditorShown[0].lines, (std::vector<std::string>{"one.bmp /s2", "two.gif"}));
  EXPECT_FALSE(host_.listEditorShown[0].modified);
  EXPECT_EQ(wb_->EditListFile("none.lst"), "");
  EXPECT_EQ(host_.errors, std::vector<std::string>{"Error loading none.lst (No such file or directory)"});
  host_.onListEditor = nullptr;
  EXPECT_EQ(wb_->MakeListFile(work_, {"b.bmp", "a.bmp"}), work_ + "/untitled.lst");
  EXPECT_EQ(host_.listEditorShown.back().lines, (std::vector<std::string>{"b.bmp", "a.bmp"}));
  // A made list counts as modified from the start, since its lines are not on disk yet.
  EXPECT_TRUE(host_.listEditorShown.back().modified);
  EXPECT_EQ(host_.listEditorShown.back().Caption(), "List File Editor - untitled.lst");
  // The listedit word opens the editor through the runner.
  wb_->RunCommand("", "listedit \"My List.lst\"");
  // Three editors: My List.lst, the made list and the listedit word. The failed load of none.lst
  // showed none.
  EXPECT_EQ(host_.listEditorShown.size(), 3u);
}

TEST_F(EditorsTest, TextEditorNamesAndSaveQuestions) {
  Write(work_ + "/Jobs.fbt", "flivoc a b\n");
  wb_->RunCommand("", "edit Jobs");
  // The edit word was given only "Jobs"; the .fbt extension and the directory were added to it.
  EXPECT_EQ(wb_->editorFileName, work_ + "/Jobs.fbt");
  ASSERT_EQ(host_.editorShown.size(), 1u);
  EXPECT_EQ(host_.editorShown[0], std::vector<std::string>{"flivoc a b"});
  wb_->EditFile("jobs");  // another file on Linux
  EXPECT_EQ(host_.errors, std::vector<std::string>{"Error, cannot open file: jobs (No such file or directory)"});
  // A name that goes on below a file: the system's reason too.
  Write(work_ + "/anim03.gif", "GIF89a");
  host_.errors.clear();
  wb_->EditFile("anim03.gif/x");
  EXPECT_EQ(host_.errors, std::vector<std::string>{"Error, cannot open file: anim03.gif/x (Not a directory)"});
  wb_->EditFile("");
  EXPECT_EQ(wb_->editorFileName, "");
  // Jobs.fbt and the empty name each opened an editor; the two names that failed did not.
  EXPECT_EQ(host_.editorShown.size(), 2u);

  const std::string filter = "Batch files (*.fbt)|*.fbt|All files (*.*)|*.*";
  std::string name;
  bool modified = false;
  std::vector<std::string> lines{"rem x"};
  // With modified false the call succeeds at once, even though the text has no name yet.
  EXPECT_TRUE(wb_->SaveEditorText(name, lines, modified, false, ".fbt", filter, "", 1088));
  EXPECT_TRUE(host_.questions.empty());
  modified = true;
  host_.answers = {3};
  EXPECT_FALSE(wb_->SaveEditorText(name, lines, modified, false, ".fbt", filter, "", 1088));
  EXPECT_EQ(host_.questions.back(), "Save your changes ?");
  host_.answers = {1};
  host_.outputNames = {work_ + "/New Jobs.FBT"};
  EXPECT_TRUE(wb_->SaveEditorText(name, lines, modified, false, ".fbt", filter, "", 1088));
  EXPECT_EQ(host_.outputRequests.back().initialName, work_ + "/untitled.fbt");
  EXPECT_EQ(host_.outputRequests.back().helpContext, 1088);
  // The upper-case extension counts as given: no second .fbt is added. Name and modified are
  // passed by reference and updated by the successful save.
  EXPECT_EQ(name, work_ + "/New Jobs.FBT");
  EXPECT_FALSE(modified);
  EXPECT_EQ(Read(name), "rem x\n");
  // A failed write keeps the file and the modified mark.
  lines = {"rem y"};
  modified = true;
  chmod(name.c_str(), 0444);
  host_.answers = {1};
  EXPECT_FALSE(wb_->SaveEditorText(name, lines, modified, false, ".fbt", filter, "", 1088));
  // A named text is asked about by its file name without the directory; the unnamed one above got
  // the general question.
  EXPECT_EQ(host_.questions.back(), "Save changes to New Jobs.FBT ?");
  EXPECT_EQ(host_.errors.back(), "Error, could not save file.\nCannot write " + name + ": Permission denied");
  EXPECT_TRUE(modified);
  EXPECT_EQ(Read(name), "rem x\n");
}

TEST_F(EditorsTest, ViewFileByExtension) {
  Write(work_ + "/a list.lst", "x.bmp\n");
  Write(work_ + "/clip.fvo", "");
  Write(work_ + "/pic.bmp", "");
  Write(work_ + "/anim.flc", "");
  // A recording stand-in for the desktop's viewer, first in PATH.
  const std::string bin = root_ + "/bin";
  // Records the working directory and the arguments, so the test can tell that the viewer was
  // started in the file's own directory with the bare name.
  Write(bin + "/xdg-open", "#!/bin/sh\necho \"$PWD|$*\" >> '" + root_ + "/opened'\n");
  fs::permissions(bin + "/xdg-open", fs::perms::owner_all);
  const std::string path = getenv("PATH");
  setenv("PATH", (bin + ":" + path).c_str(), 1);

  wb_->ViewFile(work_ + "/a list.lst");
  EXPECT_EQ(host_.listEditorShown.size(), 1u);
  wb_->ViewFile(work_ + "/clip.fvo");
  wb_->ViewFile(work_ + "/pic.bmp");
  EXPECT_EQ(host_.viewed, std::vector<std::string>{work_ + "/pic.bmp"});
  // The host now refuses to show the image, which sends ViewFile on to xdg-open. The host is still
  // tried first, so anim.flc also ends up in host_.viewed.
  host_.viewResult = false;
  wb_->ViewFile(work_ + "/anim.flc");
  // The viewer runs as a child process; its record can be read only after it has ended.
  WaitForChildren();
  // The environment belongs to the whole test process, so the old PATH is put back for the tests
  // that follow.
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(host_.viewed.back(), work_ + "/anim.flc");
  EXPECT_EQ(Read(root_ + "/opened"), work_ + "|anim.flc\n");
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].program, "flivoplw");
  EXPECT_EQ(runs[0].args[0], "clip.fvo");
  // The shown image is not a recent file; the others are.
  EXPECT_EQ(wb_->recentFiles, (std::vector<std::string>{work_ + "/anim.flc", work_ + "/clip.fvo",
                                                        work_ + "/a list.lst"}));
}

// The viewer's loading against ImageMagick's files: depths widened as the
// library holds them, 236 colours on an 8-bit display, no format for text.
TEST(ViewLoad, DepthRulesAndReduction) {
  // mkdtemp writes the final name into this buffer, so it must be a writable array and not a
  // literal.
  char templ[] = "/tmp/view_XXXXXX";
  const std::string dir = mkdtemp(templ);
  auto make = [&](const std::string& args, const std::string& name) {
    // A failed ASSERT in a lambda leaves only the lambda; the test itself goes on to the next
    // file.
    ASSERT_EQ(std::system(("convert " + args + " '" + dir + "/" + name + "'").c_str()), 0) << name;
  };
  make("-size 40x30 gradient:red-blue -fill yellow -draw 'circle 20,15 26,15' -colors 12 -type Palette -depth 4", "four.bmp");
  make("-size 40x30 gradient:red-blue -fill yellow -draw 'circle 20,15 26,15' -alpha off -define bmp:subtype=RGB555", "sixteen.bmp");
  make("-size 64x48 gradient:red-blue -fill yellow -draw 'circle 20,15 26,15' -quality 90", "photo.jpg");
  std::ofstream(dir + "/text.bmp") << "not a picture\n";
  // A name of more than 255 characters.
  std::string deep = dir;
  // Eight parts of 41 characters with their slashes make 328, so the whole path passes 255 while
  // each single name stays short.
  for (int i = 0; i < 8; ++i) deep += "/" + std::string(40, char('a' + i));
  fs::create_directories(deep);
  const std::string longName = deep + "/red.gif";
  ASSERT_EQ(std::system(("convert -size 8x8 xc:red '" + longName + "'").c_str()), 0);
  struct Case {
    std::string name;
    int displayBits;
    bool loads;
    // The expected depth after loading: the 4-bit file is widened to 8, the RGB555 one to 24, and
    // both 24-bit results drop to 8 on an 8-bit display. It is not compared for files that don't
    // load.
    uint32_t bits;
  } cases[] = {
      {dir + "/four.bmp", 24, true, 8},     {dir + "/sixteen.bmp", 24, true, 24},
      {dir + "/sixteen.bmp", 8, true, 8},   {dir + "/photo.jpg", 32, true, 24},
      {dir + "/photo.jpg", 8, true, 8},     {dir + "/text.bmp", 24, false, 0},
      {longName, 24, true, 8},              {dir + "/missing.bmp", 24, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name.substr(dir.size()) + " on " + std::to_string(c.displayBits));
    ImageDesc image;
    ASSERT_EQ(ViewLoad(c.name, image, c.displayBits), c.loads);
    if (!c.loads) {
      EXPECT_EQ(image.ibuff, nullptr);
      continue;
    }
    EXPECT_EQ(image.bits, c.bits);
    if (c.displayBits == 8) {
      // At most 236 colours shown.
      std::vector<uint32_t> pixels(size_t(image.width) * image.height);
      ASSERT_EQ(renderimage(&image, pixels.data(), image.width), kImageOk);
      // std::unique drops only neighbouring duplicates, so the pixels must be sorted for the count
      // to be that of distinct colours.
      std::sort(pixels.begin(), pixels.end());
      EXPECT_LE(std::unique(pixels.begin(), pixels.end()) - pixels.begin(), 236);
    }
    freeimage(&image);
  }
  fs::remove_all(dir);
}

}  // namespace

namespace {

// Closing the workbench asks for the kept script's unsaved changes.
TEST_F(EditorsTest, CloseAsksForTheKeptScript) {
  wb_->keptScript.name = work_ + "/show.fs";
  wb_->keptScript.lines = {"SCREENCLEAR"};
  wb_->keptScript.modified = true;
  // Cancel must stop the closing and leave the script modified, so that the next CloseQuery asks
  // again.
  host_.answers = {3};
  EXPECT_FALSE(wb_->CloseQuery(true));
  EXPECT_EQ(host_.questions.back(), "Save changes to show.fs ?");
  host_.answers = {1};
  EXPECT_TRUE(wb_->CloseQuery(true));
  EXPECT_EQ(Read(work_ + "/show.fs"), "SCREENCLEAR\n");
  EXPECT_FALSE(wb_->keptScript.modified);
  // The save cleared the flag, so closing again goes through without another answer queued.
  EXPECT_TRUE(wb_->CloseQuery(true));
}

}  // namespace
