// The command runner: tool mapping, argument vectors without a shell, the
// history and recent lists, and the reports that come back.
#include "filelist.h"
#include "fixture.h"
#include "mixplay.h"
#include "notify/notify.h"
#include "paths.h"
#include "tabcommands.h"

namespace {

TEST_F(WorkbenchTest, ToolLinesReachTheProgramAsArgumentsWithoutAShell) {
  const std::string dir = work_ + "/dir with blank;x";
  fs::create_directories(dir);
  Start();
  wb_->commandTabFlag = true;
  const std::string n = std::to_string(wb_->notifyWindow);
  EXPECT_TRUE(wb_->RunCommand(dir, "flivoc \"my clip;$(id).gif\" 'q'.fvo /N240000 /@\"*hint `x`.txt\""));
  ASSERT_TRUE(WaitForHistory("Recorded 5 arguments."));
  WaitForChildren();
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].program, "flivocw");
  EXPECT_EQ(runs[0].args,
            (std::vector<std::string>{"my clip;$(id).gif", "'q'.fvo", "/N240000", "/@*hint `x`.txt", "/#" + n + "/#"}));
  EXPECT_EQ(runs[0].cwd, fs::canonical(dir).string());
  EXPECT_EQ(wb_->commandDir, fs::canonical(dir).string());
  // The history reads like a console: prompt and command, report, prompt.
  const auto& h = wb_->History();
  const std::string prompt = wb_->Prompt();
  ASSERT_GE(h.size(), 5u);
  EXPECT_EQ(h[h.size() - 4], prompt);
  EXPECT_EQ(h[h.size() - 5], prompt + "flivoc \"my clip;$(id).gif\" 'q'.fvo /N240000 /@\"*hint `x`.txt\"");
  EXPECT_EQ(h[h.size() - 3], "  StandIn - flivocw");
  EXPECT_EQ(h[h.size() - 2], "  Recorded 5 arguments.");
  EXPECT_EQ(h.back(), prompt);
  EXPECT_EQ(wb_->PendingAction(), kTagToolReported);
  EXPECT_EQ(host_.busyCalls, 0);
  EXPECT_FALSE(host_.watched.empty());
}

TEST_F(WorkbenchTest, MapToolCommandTable) {
  Start();
  const std::string n = std::to_string(wb_->notifyWindow);
  struct Case {
    const char* line;
    const char* mapped;  // null: not a tool
  } cases[] = {
      {"flivoc a.avi b.fvo /N240000", "flivocw a.avi b.fvo /N240000 /#"},
      {"flivoc.exe a", "flivocw a /#"},
      {"c:\\bin\\flivoc a", "flivocw a /#"},
      {"/opt/x/SndOut a", "wavtoolw a /#"},
      {"PICOUTW6", "pixtoolw  /#"},
      {"QORSIW", "qorsiw  /#"},
      {"avinfo x", "fvoinfow x /#"},
      {"FLIVOC.EXE a", nullptr},  // an upper-case extension stays
      {"notepad x.txt", nullptr},
      {"\"flivoc\" a", nullptr},
  };
  for (const auto& c : cases) {
    std::string line = c.line;
    EXPECT_EQ(wb_->MapToolCommand(line), c.mapped != nullptr) << c.line;
    EXPECT_EQ(line, c.mapped ? std::string(c.mapped) + n : std::string(c.line)) << c.line;
  }
  wb_->batchFlag = true;
  std::string line = "flivoply clip.fvo /L";
  wb_->MapToolCommand(line);
  EXPECT_EQ(line, "flivoplw clip.fvo /L /#" + n + "/#");
}

// The whole line after the first word reaches the tool, however long.
TEST_F(WorkbenchTest, LongLinesAreNotCut) {
  Start();
  const std::string name = std::string(300, 'n') + ".fvo";
  wb_->RunCommand("", "flivoply " + name + " /S");
  WaitForChildren();
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args[0], name);
  EXPECT_EQ(runs[0].args[1], "/S");
}

TEST_F(WorkbenchTest, ProgramsThatCannotStart) {
  Start();
  // An outside program of the table that is not installed, and a plain one:
  // the history says so, and off the Command tab a message box too (the
  // history is not in sight there); on the Command tab and in batches only
  // the history.
  EXPECT_TRUE(wb_->RunCommand("", "flivofr clip.fvo"));
  EXPECT_EQ(wb_->History()[wb_->History().size() - 2], "  Command not found.");
  EXPECT_FALSE(wb_->RunCommand("", "FLIVOC.EXE a b"));
  EXPECT_EQ(wb_->History()[wb_->History().size() - 2], "  Command not found.");
  EXPECT_EQ(host_.errors, (std::vector<std::string>{
                              "Error, could not start " + tools_ + "/flivofrw: No such file or directory",
                              "Error, could not start FLIVOC.EXE: No such file or directory"}));
  wb_->shownTab = kTabCommand;
  wb_->RunCommand("", "qorsi");
  wb_->shownTab = kTabMain;
  wb_->batchFlag = true;
  wb_->RunCommand("", "qorsi");
  wb_->batchFlag = false;
  EXPECT_EQ(host_.errors.size(), 2u);
  EXPECT_EQ(std::count(wb_->History().begin(), wb_->History().end(), "  Command not found."), 4);
  // A double quote left open: the line is refused as it is (the rest of
  // it is no file name), nothing runs; remarks may hold one.
  host_.errors.clear();
  struct Open {
    const char* line;
    const char* said;
  } open[] = {
      {"flivoply \"sub clip.fvo", "The double quote before sub clip.fvo is not closed."},
      {"flivoc a\"b.avi out.fvo", "The double quote before b.avi out.fvo is not closed."},
      {"copy \"subclip.fvo", "The double quote before subclip.fvo is not closed."},
      {"copy a.fvo b.fvo\"", "The double quote at the end of the line is not closed."},
  };
  Write(work_ + "/a.fvo", "a");
  for (const auto& o : open) {
    wb_->RunCommand("", o.line);
    const auto& h = wb_->History();
    EXPECT_EQ(h[h.size() - 3], wb_->Prompt() + o.line);
    EXPECT_EQ(h[h.size() - 2], std::string("  ") + o.said);
    EXPECT_EQ(host_.errors.back(), std::string("Error, ") + o.said);
  }
  EXPECT_EQ(host_.errors.size(), 4u);
  EXPECT_FALSE(fs::exists(work_ + "/b.fvo"));
  wb_->RunCommand("", "rem say \"hello");
  EXPECT_EQ(wb_->History()[wb_->History().size() - 2], wb_->Prompt() + "rem say \"hello");
  EXPECT_EQ(host_.errors.size(), 4u);
  WaitForChildren();
  EXPECT_TRUE(Runs().empty());
  // Programs outside the table come from PATH with the line as arguments.
  Write(work_ + "/x y", "");
  EXPECT_FALSE(wb_->RunCommand("", "rm \"x y\""));
  WaitForChildren();
  EXPECT_FALSE(fs::exists(work_ + "/x y"));
}

TEST_F(WorkbenchTest, ShiftOnlyRecordsTheLine) {
  Start();
  host_.shift = true;
  EXPECT_FALSE(wb_->RunCommand("", "flivoc a.avi b.fvo"));
  EXPECT_EQ(wb_->History()[wb_->History().size() - 2], wb_->Prompt() + "Rem flivoc a.avi b.fvo");
  EXPECT_EQ(wb_->recentCommands.front(), "Rem flivoc a.avi b.fvo");
  WaitForChildren();
  EXPECT_TRUE(Runs().empty());
}

TEST_F(WorkbenchTest, ChangeDirectoryKeepsCaseAndReportsMissingOnes) {
  fs::create_directories(work_ + "/Data");
  fs::create_directories(work_ + "/data");
  Start();
  wb_->RunCommand("", "cd Data");
  EXPECT_EQ(wb_->commandDir, work_ + "/Data");
  EXPECT_EQ(wb_->recentDirs.front(), work_ + "/Data");
  wb_->RunCommand("", "cd ../data");
  EXPECT_EQ(wb_->commandDir, work_ + "/data");
  wb_->RunCommand("", "cd \"no such\"");
  EXPECT_EQ(wb_->commandDir, work_ + "/data");
  const auto& h = wb_->History();
  EXPECT_EQ(h[h.size() - 3], work_ + "/data> CD no such");
  EXPECT_EQ(h[h.size() - 2], "  Directory not found.");
  wb_->RunCommand("", "exit");
  EXPECT_EQ(wb_->PendingAction(), kTagClose);
}

// A line run in a directory (a tab's run, a menu's command) whose directory
// cannot be entered is refused: nothing runs in the command directory,
// where files of the same names may lie, and the lists leave the folder.
// A CD typed as a line of its own only reports.
TEST_F(WorkbenchTest, ALineWhoseDirectoryIsGoneIsRefused) {
  Write(Config("Flivoer.INI"), "[FlivoMain]\nDirectory=" + tools_ + "\n");
  Start();
  const std::string gone = work_ + "/work4/sub_moved";
  using Run = std::function<void(Workbench&, WorkbenchHost&, const FileListState&)>;
  std::string shown = "not set";  // the output name the Flivo tab shows after its run
  struct Case {
    const char* what;
    Run run;
  } cases[] = {
      {"Flivo", [&](auto& wb, auto& host, auto& list) { RunFlivoTab(wb, host, FlivoTabState{}, list, "New_m2.fvo", nullptr, &shown); }},
      {"Graphics", [](auto& wb, auto& host, auto& list) { RunGraphicsTab(wb, host, GraphicsTabState{}, list, "m2.flc", nullptr); }},
      {"Sound", [](auto& wb, auto& host, auto& list) { RunSoundTab(wb, host, SoundTabState{}, list, "m2.wav", nullptr); }},
      {"Mixer", [&](auto& wb, auto& host, auto& list) {
         RunMixTab(wb, host, MixTabState{}, gone + "/m2.fvo", gone, FileListState{work_, {"t.wav"}, {"t.wav"}, true}, "Mix_m2.fvo", nullptr);
       }},
      {"Player", [&](auto& wb, auto&, auto&) { RunPlayTab(wb, FlivoPlaySettings{}, gone + "/m2.fvo", gone); }},
      {"menu", [&](auto& wb, auto&, auto&) { wb.RunCommand(gone, "Del m2.fvo"); }},
  };
  Write(work_ + "/m2.fvo", "the command directory's own m2.fvo");
  Write(work_ + "/t.wav", "");
  for (const auto& c : cases) {
    fs::create_directories(gone);
    Write(gone + "/m2.fvo", "x");
    DirList dirs;
    FileListModel files;
    dirs.files = &files;
    files.dirs = &dirs;
    ASSERT_TRUE(ShowDirectory(&files, dirs, gone, {"m2.fvo"}));
    fs::rename(gone, work_ + "/work4/sub_moved2");
    host_.errors.clear();
    wb_->shownTab = 1;
    c.run(*wb_, host_, FileListState{gone, {"m2.fvo"}, {"m2.fvo"}, true});
    EXPECT_TRUE(Runs().empty()) << c.what;
    EXPECT_FALSE(wb_->lastCommandStarted) << c.what;
    EXPECT_EQ(wb_->commandDir, work_) << c.what;
    EXPECT_TRUE(fs::exists(work_ + "/m2.fvo")) << c.what;
    const auto& h = wb_->History();
    ASSERT_GE(h.size(), 4u);
    EXPECT_EQ(h[h.size() - 2], "  Not run: the folder " + gone + " cannot be entered.") << c.what;
    EXPECT_NE(std::find(h.begin(), h.end(), "  Directory not found."), h.end()) << c.what;
    ASSERT_EQ(host_.errors.size(), 1u) << c.what;
    EXPECT_NE(host_.errors[0].find(gone), std::string::npos) << c.what;
    // The list shows where the folder was, without it.
    EXPECT_EQ(dirs.directory, work_ + "/work4") << c.what;
    EXPECT_EQ(files.directory, work_ + "/work4") << c.what;
    fs::remove_all(work_ + "/work4");
  }
  // The tab's output box is left to the list, which has left the folder.
  EXPECT_EQ(shown, "");
  // A CD line of its own (a batch's, the Command tab's) is a command: it
  // reports, and the next line runs where the command directory is.
  wb_->shownTab = kTabCommand;
  wb_->RunCommand("", "cd sub_moved");
  EXPECT_EQ(wb_->History()[wb_->History().size() - 2], "  Directory not found.");
  EXPECT_TRUE(wb_->RunCommand("", "flivoc m2.fvo New_m2.fvo"));
  WaitForChildren();
  ASSERT_EQ(Runs().size(), 1u);
  EXPECT_EQ(Runs()[0].cwd, work_);
}

TEST_F(WorkbenchTest, HistoryPromptAndTrimming) {
  Start();
  auto& h = wb_->History();
  wb_->ShowPrompt();
  EXPECT_EQ(h.size(), 1u);  // not doubled
  h.assign(13, std::string(998, 'x'));  // 13 x 1000 characters with line breaks
  wb_->ShowPrompt();
  EXPECT_EQ(h.size(), 12u + 0u);  // two lines make the 1001 characters, then the prompt
  EXPECT_EQ(h.back(), wb_->Prompt());
  // A directory held in another case is another prompt.
  h.back() = wb_->Prompt();
  wb_->commandDir += "X";
  wb_->ShowPrompt();
  EXPECT_EQ(h.back(), wb_->Prompt());
  EXPECT_EQ(h[h.size() - 2], wb_->Prompt().substr(0, wb_->Prompt().size() - 3) + "> ");

  // Reports of thousands of lines, or of a few long ones: the history is
  // within its size after each of them, the report's end and the prompt kept.
  auto chars = [&h] {
    size_t total = 0;
    for (const auto& line : h) total += line.size() + 2;
    return total - 2;
  };
  for (const size_t width : {40u, 3000u}) {
    std::string report = "Tool - report";
    for (int i = 0; i < 3000; ++i) report += "\r\n  line " + std::to_string(i) + std::string(width, '.');
    for (int round = 0; round < 3; ++round) {
      ASSERT_EQ(wb_->WMCopyData(0x1234, std::vector<uint8_t>(report.begin(), report.end())), 1u);
      EXPECT_LE(chars(), kHistoryMaxChars) << width;
      EXPECT_EQ(h.back(), wb_->Prompt());
      EXPECT_EQ(h[h.size() - 2].rfind("  line 2999", 0), 0u);
    }
  }
}

TEST_F(WorkbenchTest, RecentListsKeepThirtyExactNames) {
  Start();
  std::vector<std::string> list;
  for (int i = 0; i < 31; ++i) Workbench::AddRecentItem(list, "cmd " + std::to_string(i));
  EXPECT_EQ(list.size(), 30u);
  EXPECT_EQ(list.front(), "cmd 30");
  EXPECT_EQ(list.back(), "cmd 1");
  Workbench::AddRecentItem(list, "  cmd 5 ");
  EXPECT_EQ(list.front(), "cmd 5");
  EXPECT_EQ(list.size(), 30u);
  Workbench::AddRecentItem(list, "CMD 5");  // another case is another entry
  EXPECT_EQ(list[1], "cmd 5");
  Workbench::AddRecentItem(list, "   ");
  EXPECT_EQ(list.front(), "CMD 5");
  wb_->AddRecentFile("Clip.FVO");
  EXPECT_EQ(wb_->recentFiles.front(), work_ + "/Clip.FVO");
  wb_->AddRecentFile("/x/Y.avi");
  EXPECT_EQ(wb_->recentFiles.front(), "/x/Y.avi");
}

// The listener answers as the main window: its caption, hello 0, reports
// (NUL-ended, invalid UTF-8 replaced, any line break) and the restore notice.
TEST_F(WorkbenchTest, ReportsThroughTheListener) {
  Start();
  const uint32_t id = wb_->notifyWindow;
  std::thread tool([id] {
    NotifyReply caption, hello, report, other;
    EXPECT_TRUE(NotifyRequest(id, kNotifyCaption, 0, nullptr, 0, &caption, 60000));
    EXPECT_EQ(caption.payload, "Flivoer for Windows");
    EXPECT_TRUE(NotifyRequest(id, kNotifyHello, 0, nullptr, 0, &hello, 60000));
    EXPECT_EQ(hello.param, 0u);
    const char text[] = "Tool - banner\r\n  done\xff here\rsecond\nthird\r\n\0after NUL";
    EXPECT_TRUE(NotifyRequest(id, kNotifyCopyData, 0x1234, text, sizeof text, &report, 60000));
    EXPECT_EQ(report.param, 1u);
    EXPECT_TRUE(NotifyRequest(id, kNotifyCopyData, 0x99, "x", 1, &other, 60000));
    EXPECT_EQ(other.param, 0u);
    EXPECT_TRUE(NotifyRequest(id, kNotifyRestore, 0, nullptr, 0, nullptr, 60000));
  });
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);  // a hang guard only
  while (host_.restores == 0 && std::chrono::steady_clock::now() < end) {
    wb_->ServeReports();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  tool.join();
  const auto& h = wb_->History();
  ASSERT_EQ(h.size(), 6u);
  EXPECT_EQ(h[1], "  Tool - banner");
  EXPECT_EQ(h[2], "  done\xEF\xBF\xBD here");
  EXPECT_EQ(h[3], "second");
  EXPECT_EQ(h[4], "third");
  EXPECT_EQ(h[5], wb_->Prompt());
  EXPECT_EQ(host_.restores, 1);
  EXPECT_EQ(wb_->WMCopyData(0x1234, {0, 'x'}), 1u);  // no text adds nothing
  EXPECT_EQ(h.size(), 6u);
}

TEST(WorkbenchPaths, QuotingSplittingAndNames) {
  struct Split {
    const char* line;
    std::vector<std::string> args;
    bool ok;
  } splits[] = {
      {"  a  b\tc ", {"a", "b", "c"}, true},
      {"flivoc \"a b.avi\" /@\"*x y\" /N5", {"flivoc", "a b.avi", "/@*x y", "/N5"}, true},
      {"x \"\" y", {"x", "", "y"}, true},
      {"\"a\"b\" c\"", {"ab c"}, true},
      {"x \"open", {"x", "open"}, false},
  };
  for (const auto& s : splits) {
    std::vector<std::string> args;
    EXPECT_EQ(SplitCommandLine(s.line, &args), s.ok) << s.line;
    EXPECT_EQ(args, s.args) << s.line;
  }
  std::string first, rest = "  \"a b\" c d ";
  SplitFirstWord(first, rest);
  EXPECT_EQ(first, "\"a b\"");
  EXPECT_EQ(rest, "c d");
  rest = "\"open c";
  SplitFirstWord(first, rest);
  EXPECT_EQ(first, "\"open c");
  EXPECT_EQ(rest, "");

  EXPECT_EQ(QuoteFileName("/d/x.avi", "/d/"), "x.avi");
  EXPECT_EQ(QuoteFileName("/d/a b.avi", "/d"), "\"a b.avi\"");
  EXPECT_EQ(QuoteFileName("/D/x.avi", "/d"), "\"/D/x.avi\"");
  EXPECT_TRUE(NameFitsOnLine("a b;$.avi"));
  EXPECT_FALSE(NameFitsOnLine("a\"b.avi"));
  EXPECT_EQ(AppendBackslash("/a"), "/a/");
  EXPECT_EQ(AppendBackslash(""), "");
  EXPECT_EQ(RemoveBackslash("/a/"), "/a");
  EXPECT_EQ(RemoveBackslash("/"), "/");
  std::string q = "\"x\"";
  Unquote(q);
  EXPECT_EQ(q, "x");
  q = "\"";
  Unquote(q);
  EXPECT_EQ(q, "\"");
}

TEST_F(WorkbenchTest, OutputNameProposal) {
  const std::string d = work_;
  Write(d + "/clip.fvo", "x");
  struct Case {
    std::string edit, basedOn, input, ext, prefix, edit2, basedOn2;
  } cases[] = {
      // A fresh proposal in the list's directory, shown without it.
      {"", "", d + "/clip.avi", "fvo", "Mix_", "clip.fvo", d + "/clip.avi"},
      // The user's own directory and extension are kept.
      {"/o/old.flc", "/i/old.avi", d + "/clip.avi", "fvo", "Mix_", "/o/clip.flc", d + "/clip.avi"},
      // A directory differing only in case is another directory.
      {"/I/old.avi", "/i/old.avi", d + "/clip.avi", "fvo", "Mix_", "/I/clip.fvo", d + "/clip.avi"},
      // Proposal equal to the input: the prefix makes a new name; the base
      // stays the input it was made for.
      {"", "", d + "/clip.fvo", "fvo", "Mix_", "Mix_clip.fvo", d + "/clip.fvo"},
      // The same file through another spelling of its directory.
      {d + "/./x.fvo", d + "/y.avi", d + "/clip.fvo", "fvo", "Mix_", "Mix_clip.fvo", d + "/clip.fvo"},
      // The proposal's own file highlighted next gets a name of its own.
      {"Mix_clip.fvo", d + "/clip.fvo", d + "/Mix_clip.fvo", "fvo", "Mix_", "Mix_Mix_clip.fvo", d + "/Mix_clip.fvo"},
      // Only case differs: another file here.
      {"", "", d + "/Clip.FVO", "fvo", "Mix_", "Clip.fvo", d + "/Clip.FVO"},
  };
  for (const auto& c : cases) {
    std::string edit = c.edit, basedOn = c.basedOn;
    ProposeOutputName(d, c.input, basedOn, edit, c.ext, c.prefix);
    EXPECT_EQ(edit, c.edit2) << c.input << " " << c.edit;
    EXPECT_EQ(basedOn, c.basedOn2) << c.input << " " << c.edit;
  }
}

}  // namespace
