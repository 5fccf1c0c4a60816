// The file, directory and drive menus on a browser's models: the echoed
// command and what it did to the file system, the refusals, and the
// summaries against stat and df.
#include <sys/stat.h>

#include "fileops.h"
#include "filelist.h"
#include "fixture.h"
#include "paths.h"
#include "tool_run.h"

namespace {

class FileMenusTest : public WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    Start();
    dir_ = work_ + "/Data dir";
    fs::create_directories(dir_ + "/sub one");
    fs::create_directories(dir_ + "/.hidden dir");
    Write(dir_ + "/clip one.txt", "0123456789");
    Write(dir_ + "/.dot", "xyz");
    dirs_.SetDirectory(dir_);
    files_.SetDirectory(dir_);
    AttachFileMenus(&files_, &dirs_, &drive_);
  }
  void Select(const std::string& name) { ASSERT_TRUE(files_.SelectName(name)); }
  bool Echoed(const std::string& command) const {
    for (const auto& line : wb_->History())
      if (line.size() >= command.size() && line.compare(line.size() - command.size(), command.size(), command) == 0)
        return true;
    return false;
  }

  std::string dir_;
  FileListModel files_;
  DirList dirs_;
  DriveBox drive_;
};

TEST_F(FileMenusTest, FileItemsRunTheirCommands) {
  Select("clip one.txt");
  host_.outputName = dir_ + "/copy of clip.txt";
  wb_->MenuCopyOrRename(files_, false);
  EXPECT_EQ(host_.outputRequests.back().caption, "Copy a File");
  EXPECT_EQ(host_.outputRequests.back().prompt, " Copy clip one.txt to: ");
  EXPECT_TRUE(Echoed("Copy clip one.txt copy of clip.txt"));
  EXPECT_EQ(Read(dir_ + "/copy of clip.txt"), "0123456789");
  EXPECT_EQ(FilePart(files_.FileName()), "copy of clip.txt");

  host_.outputName = dir_ + "/sub one/moved.txt";
  wb_->MenuCopyOrRename(files_, true);
  EXPECT_EQ(host_.outputRequests.back().mode, kOutAcceptExisting);
  EXPECT_TRUE(Echoed("Ren \"copy of clip.txt\" \"" + dir_ + "/sub one/moved.txt\""));
  EXPECT_TRUE(fs::exists(dir_ + "/sub one/moved.txt"));
  EXPECT_FALSE(fs::exists(dir_ + "/copy of clip.txt"));

  Select("clip one.txt");
  host_.newAttributes = kAttrReadOnly;
  wb_->MenuAttributes(files_);
  EXPECT_TRUE(Echoed("Attrib \"clip one.txt\" +R -H -S -A"));
  EXPECT_EQ(convtest::Shell("stat -c %A '" + dir_ + "/clip one.txt'"), "-r--r--r--\n");
  host_.newAttributes = 0;
  wb_->MenuAttributes(files_);
  EXPECT_TRUE(Echoed("Attrib \"clip one.txt\" -R -H -S -A"));
  EXPECT_EQ(convtest::Shell("stat -c %A '" + dir_ + "/clip one.txt'").substr(0, 3), "-rw");

  host_.answers = {1};
  wb_->MenuDelete(files_);
  EXPECT_TRUE(Echoed("Del clip one.txt"));
  EXPECT_FALSE(fs::exists(dir_ + "/clip one.txt"));
  EXPECT_EQ(host_.questions.back(), "Delete the file: clip one.txt ?");

  // Nothing selected: refused, nothing runs.
  const size_t lines = wb_->History().size();
  for (auto item : {&Workbench::MenuView, &Workbench::MenuDelete, &Workbench::MenuProperties}) {
    files_.Select(-1);
    (wb_.get()->*item)(files_);
  }
  EXPECT_EQ(host_.errors, std::vector<std::string>(3, "Error, you must highlight a file."));
  EXPECT_EQ(wb_->History().size(), lines);
}

TEST_F(FileMenusTest, PropertiesAndRecentFiles) {
  Select("clip one.txt");
  wb_->MenuProperties(files_);
  EXPECT_TRUE(Echoed("FvoInfoW \"clip one.txt\""));
  EXPECT_EQ(wb_->History().back().find("Command not found"), std::string::npos);
  EXPECT_GE(std::count(wb_->History().begin(), wb_->History().end(), "  Command not found."), 1);
  EXPECT_EQ(wb_->recentFiles, std::vector<std::string>{dir_ + "/clip one.txt"});
  // A recent file chosen: its directory shown, it selected.
  files_.SetDirectory(work_);
  host_.listChoice = dir_ + "/clip one.txt";
  wb_->MenuRecentFiles(files_);
  EXPECT_EQ(host_.listRequests.back().caption, "List of Recent Files:");
  EXPECT_EQ(dirs_.directory, dir_);
  EXPECT_EQ(files_.FileName(), dir_ + "/clip one.txt");
  // Switch to a file by name.
  files_.Select(-1);
  host_.strings = {".dot"};
  wb_->MenuSwitchToFile(files_);
  EXPECT_EQ(host_.stringRequests.back().caption, "Enter a File Name:");
  EXPECT_EQ(files_.FileName(), dir_ + "/.dot");
}

TEST_F(FileMenusTest, DirectoryItems) {
  host_.strings = {"New Dir"};
  wb_->MenuMakeDir(dirs_);
  EXPECT_EQ(host_.stringRequests.back().label, "Make in " + dir_ + ":");
  EXPECT_TRUE(Echoed("MD \"New Dir\""));
  EXPECT_TRUE(fs::is_directory(dir_ + "/New Dir"));

  // Renaming the shown directory leaves the list on it under its new name.
  ASSERT_TRUE(dirs_.SetDirectory(dir_ + "/New Dir"));
  host_.strings = {"Renamed"};
  wb_->MenuRenameDir(dirs_);
  EXPECT_TRUE(Echoed("Ren \"New Dir\" Renamed"));
  EXPECT_EQ(dirs_.directory, dir_ + "/Renamed");
  EXPECT_EQ(files_.directory, dir_ + "/Renamed");
  // A failed rename (the name exists) leaves the list where it was.
  host_.strings = {"sub one"};
  wb_->MenuRenameDir(dirs_);
  EXPECT_EQ(dirs_.directory, dir_ + "/Renamed");

  host_.answers = {1};
  wb_->MenuRemoveDir(dirs_);
  EXPECT_EQ(host_.questions.back(), "Remove directory " + dir_ + "/Renamed ?");
  EXPECT_TRUE(Echoed("RD Renamed"));
  EXPECT_FALSE(fs::exists(dir_ + "/Renamed"));
  EXPECT_EQ(dirs_.directory, dir_);

  // The highlighted entry, not the shown directory, is renamed and removed;
  // the lists stay where they are.
  auto highlight = [this](const std::string& name) {
    int current = 0;
    const auto lines = dirs_.Lines(&current);
    dirs_.selected = int(std::find(lines.begin(), lines.end(), name) - lines.begin());
    ASSERT_LT(dirs_.selected, int(lines.size()));
  };
  highlight("sub one");
  host_.strings = {"sub two"};
  wb_->MenuRenameDir(dirs_);
  EXPECT_EQ(host_.stringRequests.back().label, "Rename " + dir_ + "/sub one to:");
  EXPECT_TRUE(Echoed("Ren \"sub one\" \"sub two\""));
  EXPECT_TRUE(fs::is_directory(dir_ + "/sub two"));
  EXPECT_EQ(dirs_.directory, dir_);
  EXPECT_EQ(files_.directory, dir_);
  highlight("sub two");
  host_.answers = {1};
  wb_->MenuRemoveDir(dirs_);
  EXPECT_EQ(host_.questions.back(), "Remove directory " + dir_ + "/sub two ?");
  EXPECT_FALSE(fs::exists(dir_ + "/sub two"));
  EXPECT_EQ(dirs_.directory, dir_);
  fs::create_directories(dir_ + "/sub one");
  // Renaming an ancestor of the shown directory follows it to its new name.
  ASSERT_TRUE(dirs_.SetDirectory(dir_ + "/sub one"));
  highlight("Data dir");
  host_.strings = {"Data moved"};
  wb_->MenuRenameDir(dirs_);
  EXPECT_EQ(dirs_.directory, work_ + "/Data moved/sub one");
  fs::rename(work_ + "/Data moved", dir_);
  ASSERT_TRUE(dirs_.SetDirectory(dir_));

  ASSERT_TRUE(dirs_.SetDirectory("/"));
  wb_->MenuRenameDir(dirs_);
  wb_->MenuRemoveDir(dirs_);
  EXPECT_EQ(host_.errors, (std::vector<std::string>{"Error, Could not rename Renamed: sub one exists already",
                                                    "Error, the root directory can't be renamed.",
                                                    "Error, the root directory can't be removed."}));

  // Switch and recent directories; the file list's owner hears of the
  // change (a tab's output name and buttons follow the gone selection).
  int changes = 0;
  files_.onChange = [&changes] { ++changes; };
  ASSERT_TRUE(files_.SetDirectory(dir_));
  ASSERT_TRUE(files_.SelectName("clip one.txt"));
  host_.strings = {dir_ + "/sub one/"};
  wb_->MenuSwitchToDir(dirs_);
  EXPECT_EQ(dirs_.directory, dir_ + "/sub one");
  EXPECT_EQ(files_.directory, dir_ + "/sub one");
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(files_.FileName(), "");
  EXPECT_EQ(wb_->recentDirs.front(), "/");
  host_.listChoice = "/";
  wb_->MenuRecentDirs(dirs_);
  EXPECT_EQ(dirs_.directory, "/");
  EXPECT_EQ(wb_->recentDirs.front(), dir_ + "/sub one");
}

// Every list that shows a folder renamed, removed or made follows it, not
// only the one the menu was opened on (the Mixer's two browsers, a dialog's
// and its tab's): by a menu or by a typed command.
TEST_F(FileMenusTest, EveryListFollowsARenamedRemovedOrMadeFolder) {
  fs::create_directories(dir_ + "/work2/deep");
  Write(dir_ + "/work2/tone.wav", "");
  DirList otherDirs;
  FileListModel otherFiles;
  otherDirs.files = &otherFiles;
  otherFiles.dirs = &otherDirs;
  auto show = [](DirList& d, FileListModel& f, const std::string& dir, std::vector<std::string> keep = {}) {
    ASSERT_TRUE(ShowDirectory(&f, d, dir, keep));
  };
  struct Row {
    const char* what;
    std::function<void()> act;
    std::string otherBefore, otherAfter;
    std::vector<std::string> kept;  // selected in the other list after
  } rows[] = {
      {"rename by the menu", [&] { show(dirs_, files_, dir_ + "/work2"); host_.strings = {"work3"}; wb_->MenuRenameDir(dirs_); },
       dir_ + "/work2", dir_ + "/work3", {"tone.wav"}},
      {"rename of an ancestor", [&] { show(dirs_, files_, dir_ + "/work3"); host_.strings = {"work2"}; wb_->MenuRenameDir(dirs_); },
       dir_ + "/work3/deep", dir_ + "/work2/deep", {}},
      {"rename typed", [&] { wb_->RunCommand(dir_, "ren work2 work3"); }, dir_ + "/work2", dir_ + "/work3", {"tone.wav"}},
      {"remove by the menu", [&] { show(dirs_, files_, dir_ + "/work3/deep"); host_.answers = {1}; wb_->MenuRemoveDir(dirs_); },
       dir_ + "/work3/deep", dir_ + "/work3", {}},
      {"remove typed", [&] { fs::create_directories(dir_ + "/work3/gone"); wb_->RunCommand(dir_ + "/work3", "rd gone"); },
       dir_ + "/work3/gone", dir_ + "/work3", {}},
  };
  for (auto& row : rows) {
    if (row.what == std::string("remove typed")) fs::create_directories(dir_ + "/work3/gone");
    show(otherDirs, otherFiles, row.otherBefore, {"tone.wav"});
    row.act();
    EXPECT_EQ(otherDirs.directory, row.otherAfter) << row.what;
    EXPECT_EQ(otherFiles.directory, row.otherAfter) << row.what;
    std::vector<std::string> selected;
    for (const auto& name : otherFiles.SelectedNames()) selected.push_back(FilePart(name));
    EXPECT_EQ(selected, row.kept) << row.what;
  }
  // A folder made from one list shows in every list of its parent.
  show(otherDirs, otherFiles, dir_ + "/work3");
  show(dirs_, files_, dir_ + "/work3");
  host_.strings = {"made"};
  wb_->MenuMakeDir(dirs_);
  int current = 0;
  const auto lines = otherDirs.Lines(&current);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "made"), lines.end());
  // A folder renamed behind the workbench's back: the next refresh leaves it.
  fs::rename(dir_ + "/work3", dir_ + "/elsewhere");
  RefreshFileList(otherFiles, "");
  EXPECT_EQ(otherDirs.directory, dir_);
  EXPECT_EQ(otherFiles.directory, dir_);
  EXPECT_TRUE(host_.errors.empty()) << host_.errors.front();
}

// After each directory item the file list keeps the files it had selected,
// and its owner hears of the list as it ends (a tab's buttons and output
// name follow what the list shows, not an empty selection on the way).
TEST_F(FileMenusTest, DirectoryItemsKeepTheFileSelectionAndTellTheOwner) {
  struct Row {
    const char* what;
    std::string shown, highlighted;
    void (Workbench::*item)(DirList&);
    std::vector<std::string> strings;
  };
  const std::string inner = dir_ + "/sub one";
  Write(inner + "/inner.txt", "x");
  const Row rows[] = {
      {"make", dir_, "", &Workbench::MenuMakeDir, {"made"}},
      {"rename a listed subdirectory", dir_, "made", &Workbench::MenuRenameDir, {"made again"}},
      {"remove a listed subdirectory", dir_, "made again", &Workbench::MenuRemoveDir, {}},
      {"rename the shown directory", inner, "", &Workbench::MenuRenameDir, {"sub two"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ASSERT_TRUE(dirs_.SetDirectory(row.shown));
    ASSERT_TRUE(files_.SetDirectory(row.shown));
    const std::string file = row.shown == dir_ ? "clip one.txt" : "inner.txt";
    Select(file);
    if (!row.highlighted.empty()) {
      int current = 0;
      const auto lines = dirs_.Lines(&current);
      dirs_.selected = int(std::find(lines.begin(), lines.end(), row.highlighted) - lines.begin());
    }
    std::vector<std::string> heard;
    files_.onChange = [&] { heard.push_back(FilePart(files_.FileName())); };
    host_.strings.assign(row.strings.begin(), row.strings.end());
    host_.answers = {1};
    (wb_.get()->*row.item)(dirs_);
    EXPECT_EQ(FilePart(files_.FileName()), file);
    EXPECT_EQ(heard, std::vector<std::string>{file});
  }
  EXPECT_EQ(files_.directory, dir_ + "/sub two");
  EXPECT_FALSE(fs::exists(dir_ + "/made again"));

  // A second browser of the same form (the menus attached to the first)
  // is followed through its own link: its file list moves with its
  // directory list to the new name and keeps its file.
  FileListModel files;
  DirList dirs;
  files.dirs = &dirs;
  dirs.files = &files;
  ASSERT_TRUE(dirs.SetDirectory(dir_ + "/sub two"));
  ASSERT_TRUE(files.SetDirectory(dir_ + "/sub two"));
  ASSERT_TRUE(files.SelectName("inner.txt"));
  host_.strings = {"sub three"};
  wb_->MenuRenameDir(dirs);
  EXPECT_EQ(dirs.directory, dir_ + "/sub three");
  EXPECT_EQ(files.directory, dir_ + "/sub three");
  EXPECT_EQ(files.FileName(), dir_ + "/sub three/inner.txt");
}

TEST_F(FileMenusTest, SummariesAgainstStatAndDf) {
  wb_->thousandsSeparator = ",";
  wb_->MenuDirProperties(dirs_);
  // Files: clip one.txt and .dot (hidden ones count); subdirectories without dot ones.
  EXPECT_EQ(host_.infos.back(), "Directory summary on " + dir_ +
                                    ":\n  Total files: 2\n  Total bytes: 13\n  Total subdirectories: 1");
  ASSERT_TRUE(dirs_.SetDirectory(dir_ + "/sub one"));
  wb_->MenuDirProperties(dirs_);
  EXPECT_EQ(host_.infos.back(), "Directory summary on " + dir_ +
                                    "/sub one:\n  Total files: 0\n  Total bytes: 0\n  Total subdirectories: 0");
  // df's figures for the file system that holds the directory: the total
  // exactly, the available space as it stood around the summary.
  const DfFigures before = Df(dir_);
  const std::string summary = wb_->DriveSummary(dir_);
  const DfFigures after = Df(dir_);
  const std::string head = "Drive summary on /:\n   Available space: ";
  const std::string tail = " MB\n   Total space: " + FormatThousands(before.size / 1048576) + " MB";
  ASSERT_EQ(summary.compare(0, head.size(), head), 0) << summary;
  ASSERT_GT(summary.size(), head.size() + tail.size()) << summary;
  EXPECT_EQ(summary.substr(summary.size() - tail.size()), tail) << summary;
  std::string available = summary.substr(head.size(), summary.size() - head.size() - tail.size());
  available.erase(std::remove(available.begin(), available.end(), ','), available.end());
  ASSERT_FALSE(available.empty()) << summary;
  ASSERT_EQ(available.find_first_not_of("0123456789"), std::string::npos) << summary;
  EXPECT_TRUE(AvailableAsDfCounts(std::stoull(available) * 1048576, before, after));
}

}  // namespace
