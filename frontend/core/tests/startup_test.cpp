// Start-up and close: the INI file choice, loading a Windows-made file,
// writing it back, and the files the workbench must not overwrite.
#include "fixture.h"
#include "profile/profile.h"

namespace {

// Made on Windows: CR LF, lower-case section names, a duplicate key, a
// comment, an unknown section, a tab outside the pages, recent lists.
const char kWindowsIni[] =
    "; Flivoer settings\r\n"
    "[flivomain]\r\n"
    "X=12\r\n"
    "Y=34\r\n"
    "CurrentTab=9\r\n"
    "Directory=\r\n"
    "[Vendor]\r\n"
    "Colour=blue\r\n"
    "[flivo]\r\n"
    "NormalRate=1234567890\r\n"
    "Filter=300\r\n"
    "KeyFrames=1\r\n"
    "KeyFrames=0\r\n"
    "Filename=Clip One.AVI\r\n"
    "[flivoplay]\r\n"
    "W=1\r\n"
    "[GraphicsProcessor]\r\n"
    "XOffsetNum=17\r\n"
    "[FlivoRecentFiles]\r\n"
    "File0=/a/One.fvo\r\n"
    "File1=  \r\n"
    "File2=/a/two.fvo\r\n";

TEST_F(WorkbenchTest, WindowsMadeIniLoadsAndIsWrittenBack) {
  Write(Config("Flivoer.INI"), kWindowsIni);
  EXPECT_EQ(Start(), kTabMain);  // tab 9 names no page
  const auto& s = wb_->settings;
  EXPECT_EQ(s.FlivoMain.X, 12);
  EXPECT_EQ(s.Flivo.NormalRate, "123456789");
  EXPECT_EQ(s.Flivo.Filter, 44);
  EXPECT_TRUE(s.Flivo.KeyFrames);  // the first of two keys
  EXPECT_EQ(s.Flivo.Filename, "Clip One.AVI");
  EXPECT_TRUE(s.FlivoPlay.W);
  EXPECT_EQ(wb_->recentFiles, (std::vector<std::string>{"/a/One.fvo", "/a/two.fvo"}));
  // An empty Directory key is a tool directory of "" as the table reads it.
  EXPECT_EQ(wb_->toolDir, "");
  EXPECT_EQ(wb_->commandDir, fs::canonical(work_).string());

  wb_->settings.GraphicsProcessor.XOffsetNum = "99";
  ASSERT_TRUE(wb_->SaveSettings(2, 5, 6));
  const std::string text = Read(Config("Flivoer.INI"));
  // Unknown lines and sections stay, the file keeps its CR LF and order.
  EXPECT_EQ(text.find("; Flivoer settings\r\n[flivomain]\r\nX=5\r\nY=6\r\nCurrentTab=2\r\nDirectory=\r\n"
                      "[Vendor]\r\nColour=blue\r\n[flivo]\r\n"),
            0u)
      << text;
  EXPECT_NE(text.find("KeyFrames=1\r\nKeyFrames=0\r\n"), std::string::npos);
  EXPECT_NE(text.find("XOffsetNum=17\r\n"), std::string::npos);
  EXPECT_EQ(text.find('\n', text.find("[FlivoRecentFiles]\r\nFile0=/a/One.fvo\r\nFile1=/a/two.fvo\r\n") + 1) > 0, true);
  EXPECT_EQ(text.find("File2="), std::string::npos);
  const size_t flivo = text.find("[flivo]"), play = text.find("[flivoplay]"),
               graphics = text.find("[GraphicsProcessor]"), recent = text.find("[FlivoRecentFiles]"),
               command = text.find("[FlivoCommand]");
  EXPECT_LT(flivo, play);
  EXPECT_LT(play, graphics);
  EXPECT_LT(graphics, recent);
  EXPECT_NE(command, std::string::npos);
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
}

TEST_F(WorkbenchTest, MissingIniGivesDefaultsCentredWindowAndProgramDirectory) {
  EXPECT_EQ(Start(), kTabMain);
  EXPECT_EQ(wb_->settings.FlivoMain.X, (1024 - 744) / 2);
  EXPECT_EQ(wb_->settings.FlivoMain.Y, (768 - 417) / 2);
  EXPECT_EQ(wb_->toolDir, tools_ + "/");
  EXPECT_NE(wb_->notifyWindow, 0u);
  EXPECT_EQ(wb_->History(), (std::vector<std::string>{wb_->Prompt()}));
}

TEST_F(WorkbenchTest, IniChoiceFromTheCommandLine) {
  Write(Config("Flivoer.INI"), "[FlivoMain]\nCurrentTab=3\n");
  Write(Config("saved.INI"), "[FlivoMain]\nCurrentTab=5\n");
  struct Case {
    std::vector<std::string> args;
    std::string load, ini, batch;
  } cases[] = {
      {{"demo.fbt"}, "Flivoer.INI", "Flivoer.INI", "demo.fbt"},
      {{"test"}, "Flivoer.INI", "test.INI", ""},  // no test.INI yet
      {{"saved", "ignored"}, "saved.INI", "saved.INI", ""},
      {{"a.FBT", "b.fbt", "Other.cfg"}, "Flivoer.INI", "Other.cfg", "b.fbt"},
  };
  for (const auto& c : cases) {
    const IniChoice choice = ChooseIniFiles(c.args);
    EXPECT_EQ(choice.loadName, c.load) << c.args[0];
    EXPECT_EQ(choice.iniName, c.ini) << c.args[0];
    EXPECT_EQ(choice.batchFile, c.batch) << c.args[0];
  }
  EXPECT_EQ(ProfilePath("x.INI"), root_ + "/config/flivoer/x.INI");
  EXPECT_EQ(ProfilePath("./x.INI"), "./x.INI");

  // A batch file starts on the Command tab; its line runs once, on the first tick.
  // A relative name is the start folder's, whatever the stored command folder.
  fs::create_directories(work_ + "/elsewhere");
  Write(Config("Flivoer.INI"), "[FlivoMain]\nCurrentTab=3\n[FlivoCommand]\nDirectory=" + work_ + "/elsewhere\n");
  EXPECT_EQ(Start({"demo.fbt"}), kTabCommand);
  EXPECT_EQ(wb_->commandDir, work_ + "/elsewhere");
  EXPECT_EQ(wb_->startupBatch, work_ + "/demo.fbt");
  wb_->TimerTick();
  wb_->TimerTick();
  EXPECT_EQ(std::count(wb_->recentCommands.begin(), wb_->recentCommands.end(), work_ + "/demo.fbt"), 1);
  Write(Config("Flivoer.INI"), "[FlivoMain]\nCurrentTab=3\n");

  // "test" starts from Flivoer.INI's tab and writes test.INI at exit.
  EXPECT_EQ(Start({"test"}), 3);
  ASSERT_TRUE(wb_->SaveSettings(3, 0, 0));
  EXPECT_NE(Read(Config("test.INI")).find("KeyCompressType=3"), std::string::npos);
  EXPECT_EQ(Read(Config("Flivoer.INI")), "[FlivoMain]\nCurrentTab=3\n");
}

// A video named on the command line is neither read as settings nor
// overwritten by them; the refusal is said on stderr.
TEST_F(WorkbenchTest, NonTextParameterFileIsNeverOverwritten) {
  const std::string clip = work_ + "/clip.fvo";
  const std::string video("FVO2\0\0\0\x01[FlivoMain]\nCurrentTab=4\n", 31);
  Write(clip, video);
  EXPECT_EQ(Start({clip}), kTabMain);
  EXPECT_EQ(wb_->loadName, "Flivoer.INI");
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(wb_->SaveSettings(1, 0, 0));
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("settings not saved"), std::string::npos);
  EXPECT_NE(err.find(clip), std::string::npos);
  EXPECT_EQ(Read(clip), video);

  // A text file given by path is written as settings.
  const std::string ini = work_ + "/my settings";
  Write(ini, "; mine\n");
  Start({ini + ".ini"});
  EXPECT_TRUE(wb_->SaveSettings(0, 0, 0));
  EXPECT_EQ(Read(ini + ".ini").rfind("[FlivoMain]", 0), 0u);

  // A folder the user named is not made.
  Start({work_ + "/missing dir/x.ini"});
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(wb_->SaveSettings(0, 0, 0));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("settings not saved"), std::string::npos);
  EXPECT_FALSE(fs::exists(work_ + "/missing dir"));
}

TEST_F(WorkbenchTest, StoredCommandDirectoryIsNormalisedOrFallsBack) {
  fs::create_directories(work_ + "/Sub Dir");
  Write(Config("Flivoer.INI"), "[FlivoCommand]\nDirectory=Sub Dir/../Sub Dir\n");
  Start();
  EXPECT_EQ(wb_->commandDir, fs::canonical(work_ + "/Sub Dir").string());
  Write(Config("Flivoer.INI"), "[FlivoCommand]\nDirectory=/no/such/dir\n");
  Start();
  EXPECT_EQ(wb_->commandDir, work_);
}

TEST_F(WorkbenchTest, DeferredActionsAndFunctionKeys) {
  Start();
  EXPECT_TRUE(wb_->FunctionKey(4));  // F4: the Mixer page, on the next tick
  EXPECT_TRUE(host_.selected.empty());
  wb_->TimerTick();
  EXPECT_EQ(host_.selected, std::vector<int>{kTabMixer});
  EXPECT_FALSE(wb_->FunctionKey(10));

  for (int tag : {99, -5, 8}) {  // names no page: ignored
    wb_->RequestAction(tag);
    wb_->TimerTick();
  }
  EXPECT_EQ(host_.selected.size(), 1u);
  EXPECT_EQ(wb_->PendingAction(), kTagIdle);

  wb_->RequestAction(kTagToolReported);
  wb_->TimerTick();
  EXPECT_EQ(host_.refreshes, 1);
  wb_->FunctionKey(1);
  wb_->TabShown(kTabMixer);
  wb_->TimerTick();
  ASSERT_EQ(host_.help.size(), 1u);
  EXPECT_EQ(host_.help[0], tools_ + "/help/1077.html");
  wb_->RequestAction(kTagClose);
  wb_->TimerTick();
  EXPECT_EQ(host_.closes, 1);
  EXPECT_FALSE(wb_->CloseQuery(false));
  EXPECT_EQ(host_.errors, std::vector<std::string>{"Error, cannot close now."});
  EXPECT_TRUE(wb_->CloseQuery(true));

  // "exit" in a batch, then the tool's report before the timer acts: the
  // close request is not lost behind the report's refresh.
  wb_->RunCommand("", "exit");
  const std::string report = "StandIn - flivocw\r\n  done";
  wb_->WMCopyData(0x1234, std::vector<uint8_t>(report.begin(), report.end()));
  EXPECT_EQ(wb_->PendingAction(), kTagClose);
  wb_->TimerTick();
  EXPECT_EQ(host_.closes, 2);
  EXPECT_EQ(host_.refreshes, 2);
  EXPECT_EQ(wb_->PendingAction(), kTagIdle);
}

TEST_F(WorkbenchTest, HelpTopicsFromTheKeywordIndex) {
  Write(tools_ + "/help/keywords.txt", "Command tab\t1083.html\nFlivoScript: BITMAPALLOC\t1080.html#BITMAPALLOC\n");
  Start();
  EXPECT_EQ(wb_->HelpTopicPage("flivoscript: bitmap"), tools_ + "/help/1080.html#BITMAPALLOC");
  EXPECT_EQ(wb_->HelpTopicPage("Command"), tools_ + "/help/1083.html");
  EXPECT_EQ(wb_->HelpTopicPage("nothing like it"), tools_ + "/help/index.html");
}

}  // namespace
