// Batch files: the batch-file word, argument substitution, and the player
// running lines one by one against the recording stand-in, with the waits
// that end by a report, a cancel, a tool that never started or one that
// ended without a report, and the nesting limit.
#include <signal.h>

#include "batch.h"
#include "fixture.h"

namespace {

// The batch window of the tests: its event loop serves both listeners.
class TestBatchWindow : public BatchWindow {
 public:
  TestBatchWindow(Workbench& wb, BatchPlayer& player) : wb_(wb), player_(player) {}
  void SetLine(size_t index, const std::string& text) override { shown.push_back(std::to_string(index) + text); }
  void WaitStep(int) override {
    wb_.ServeReports();
    player_.ServeReports();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ++steps;
    if (onStep) onStep(steps);
  }
  void ProcessMessages() override { wb_.ServeReports(); }

  std::vector<std::string> shown;
  int steps = 0;
  std::function<void(int)> onStep;

 private:
  Workbench& wb_;
  BatchPlayer& player_;
};

class BatchTest : public WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    Write(Config("Flivoer.INI"), "[FlivoMain]\nDirectory=" + tools_ + "\n");
    Start();
    host_.onBatch = [this](BatchPlayer& player) {
      TestBatchWindow window(*wb_, player);
      window.onStep = [&](int step) {
        if (onStep) onStep(step, player);
      };
      captions.push_back(player.Caption());
      player.Run(window);
      shown.insert(shown.end(), window.shown.begin(), window.shown.end());
      steps += window.steps;
    };
  }
  // Index of the first history line holding text, -1 when none.
  int HistoryIndex(const std::string& text) const {
    const auto& h = wb_->History();
    for (size_t i = 0; i < h.size(); ++i)
      if (h[i].find(text) != std::string::npos) return int(i);
    return -1;
  }
  size_t HistoryCount(const std::string& text) const {
    size_t n = 0;
    for (const auto& line : wb_->History()) n += line.find(text) != std::string::npos;
    return n;
  }

  std::function<void(int, BatchPlayer&)> onStep;
  std::vector<std::string> captions, shown;
  int steps = 0;
};

TEST(BatchArgs, SubstitutionTable) {
  struct Case {
    const char* line;
    const char* args;
    const char* expected;
  } cases[] = {
      {"flivoc %1 %2.fvo", "clip.avi out", "flivoc clip.avi out.fvo"},
      {"flivoc %1 x", "", "flivoc  x"},
      {"copy %1 %1.bak %3", "\"a b.txt\" two", "copy \"a b.txt\" \"a b.txt\".bak "},
      {"echo %1 %2", "%2 z", "echo z z"},    // only the same number is not scanned again
      {"echo %1%1", "%1", "echo %1%1"},
      {"echo %9 %0 %%1", "1 2 3 4 5 6 7 8 nine", "echo nine %0 %1"},
  };
  for (const auto& c : cases) EXPECT_EQ(SubstituteBatchArgs(c.line, c.args), c.expected) << c.line;
}

TEST_F(BatchTest, TheBatchWordAndItsFile) {
  Write(tools_ + "/intools.fbt", "rem from the tool directory\n");
  Write(work_ + "/here.fbt", "");
  Write(work_ + "/here.txt", "");
  fs::create_directories(work_ + "/sub");
  struct Case {
    const char* word;
    std::string found;
  } cases[] = {
      {"intools", tools_ + "/intools.fbt"},
      {"here", work_ + "/here.fbt"},
      {"\"here.fbt\"", work_ + "/here.fbt"},
      {"HERE", ""},  // names keep their case
      {"here.txt", ""},
      {"here.FBT", ""},
      {"h*", ""},
      {"sub/intools", ""},  // a name with a directory is not looked for elsewhere
      {"missing", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FindBatchFile(c.word, work_, wb_->toolDir), c.found) << c.word;
  // A word that is no batch file anywhere is started as a program.
  wb_->RunCommand("", "missing a b");
  EXPECT_GE(HistoryIndex("  Command not found."), 0);
}

TEST_F(BatchTest, ToolLinesWaitForTheirReportsInOrder) {
  Write(work_ + "/three.fbt",
        "flivoc %1 one.fvo standin:sleep=300\n"
        "\n"
        "   \n"
        "rem between\n"
        "flivoc %2 two.fvo standin:sleep=100\n"
        "flivoply %1\n");
  wb_->RunCommand("", "three a.bmp \"b c.bmp\"");
  WaitForChildren();
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].args[0], "a.bmp");
  EXPECT_EQ(runs[1].args[0], "b c.bmp");
  EXPECT_EQ(runs[2].program, "flivoplw");
  // Every tool reports to the batch window and ends by itself.
  ASSERT_EQ(captions.size(), 1u);
  EXPECT_EQ(captions[0], "Flivoer for Windows Batch Player: three.fbt");
  const std::string mark = runs[0].args.back();
  EXPECT_EQ(mark.substr(mark.size() - 2), "/#");
  EXPECT_NE(mark, "/#" + std::to_string(wb_->notifyWindow) + "/#");
  EXPECT_EQ(wb_->notifyWindow, wb_->ReportId());
  // Each line starts only after the previous tool's report.
  const int report1 = HistoryIndex("Recorded 4 arguments."), echo2 = HistoryIndex("flivoc \"b c.bmp\"");
  const int report2 = HistoryIndex("Recorded 4 arguments.") >= 0 ? int(HistoryCount("Recorded 4 arguments.")) : 0;
  EXPECT_GE(report1, 0);
  EXPECT_LT(report1, echo2);
  EXPECT_EQ(report2, 2);
  EXPECT_LT(echo2, HistoryIndex("flivoply a.bmp"));
  EXPECT_LT(HistoryIndex("rem between"), echo2);
  EXPECT_EQ(HistoryCount("  StandIn - "), 3u);
  // The marker, blank lines skipped in place, and nothing in the recent commands.
  EXPECT_EQ(shown.front(), "0Current ==> flivoc %1 one.fvo standin:sleep=300");
  EXPECT_EQ(shown[1], "0flivoc %1 one.fvo standin:sleep=300");
  EXPECT_EQ(shown[2], "3Current ==> rem between");
  EXPECT_EQ(wb_->recentCommands, std::vector<std::string>{"three a.bmp \"b c.bmp\""});
  EXPECT_EQ(wb_->batchArgs, "");
  EXPECT_FALSE(wb_->batchFlag);
  EXPECT_TRUE(host_.errors.empty());
}

TEST_F(BatchTest, InternalCommandsAndOtherProgramsDoNotWait) {
  Write(work_ + "/quick.fbt", "rem one\ntrue\necho two\n");
  wb_->RunCommand("", "quick");
  EXPECT_EQ(steps, 0);
  EXPECT_GE(HistoryIndex("echo two"), 0);
}

// A tool line that cannot start, a tool that ends without a report and one
// killed midway each stop the batch; the next line never runs, and one
// history line says why.
TEST_F(BatchTest, ToolsThatNeverReportStopTheBatch) {
  struct Case {
    const char* first;
    bool kill;
    const char* said;
  } cases[] = {
      {"fvoinfo x.fvo", false, "  Command not found."},  // the program is missing
      {"flivoc x standin:noreport", false, "  flivocw ended without a report (exit status 0)."},
      // ten minutes: only the kill ends it
      {"flivoc x standin:sleep=600000", true, "  flivocw ended without a report (ended by signal 9, Killed)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first);
    Write(work_ + "/stop.fbt", std::string(c.first) + "\nflivoply never.fvo\n");
    fs::remove(root_ + "/standin.log");
    onStep = [&](int step, BatchPlayer&) {
      if (c.kill && step == 3) kill(wb_->lastChildPid, SIGKILL);
    };
    const auto start = std::chrono::steady_clock::now();
    wb_->RunCommand("", "stop");
    // However slow the machine, far sooner than the killed tool would have ended.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(120));
    WaitForChildren();
    for (const auto& run : Runs()) EXPECT_NE(run.program, "flivoplw");
    EXPECT_EQ(HistoryIndex("never.fvo"), -1);
    EXPECT_EQ(wb_->batchDepth, 0);
    EXPECT_EQ(HistoryCount(c.said), 1u);
  }
}

TEST_F(BatchTest, CancelStopsAfterTheRunningLineAndItsReportStillArrives) {
  // The tool runs until the batch has stopped.
  const std::string go = root_ + "/go";
  Write(work_ + "/long.fbt", "flivoc first.gif standin:waitfor=" + go + "\nflivoply never.fvo\n");
  onStep = [&](int step, BatchPlayer& player) {
    if (step == 2) player.Cancel();
  };
  wb_->RunCommand("", "long");
  EXPECT_EQ(HistoryIndex("never.fvo"), -1);
  EXPECT_EQ(HistoryIndex("Recorded"), -1);
  Write(go, "");
  // The report comes later, through the listener the workbench kept.
  ASSERT_TRUE(WaitForHistory("Recorded 3 arguments."));
  WaitForChildren();
  ASSERT_EQ(Runs().size(), 1u);
}

TEST_F(BatchTest, SelfCallingBatchStopsAtTheLimit) {
  Write(work_ + "/self.fbt", "rem level\nself\n");
  wb_->RunCommand("", "self");
  EXPECT_EQ(host_.errors, std::vector<std::string>{"Error, couldn't load " + work_ +
                                                   "/self.fbt (batch files call each other too deeply)"});
  EXPECT_EQ(HistoryCount("rem level"), size_t(kMaxBatchDepth));
  EXPECT_EQ(wb_->batchDepth, 0);
}

TEST_F(BatchTest, BatchFilesNestWithTheirOwnArguments) {
  Write(work_ + "/outer.fbt", "inner %2\nrem outer %1\n");
  Write(work_ + "/inner.fbt", "rem inner %1 [%2]\n");
  wb_->RunCommand("", "outer A B");
  EXPECT_GE(HistoryIndex("rem inner B []"), 0);
  EXPECT_GT(HistoryIndex("rem outer A"), HistoryIndex("rem inner B"));
}

TEST_F(BatchTest, ExitIsRefusedWhileABatchRuns) {
  Write(work_ + "/ex.fbt", "exit\n");
  bool closeAllowed = true;
  host_.onBatch = [&](BatchPlayer& player) {
    TestBatchWindow window(*wb_, player);
    player.Run(window);
    closeAllowed = wb_->CloseQuery(true);
  };
  wb_->RunCommand("", "ex");
  EXPECT_FALSE(closeAllowed);
  // Refused when the line was read, and by the window while the batch runs.
  EXPECT_EQ(host_.errors, std::vector<std::string>(2, "Error, cannot close now."));
  EXPECT_TRUE(wb_->CloseQuery(true));
}

// The batch window's event loop with the main window's timer in it: the
// timer ticks at the tick-th pass (0: not while the batch runs).
class TickingBatchWindow : public TestBatchWindow {
 public:
  TickingBatchWindow(Workbench& wb, BatchPlayer& player, int tick) : TestBatchWindow(wb, player), wb_(wb), tick_(tick) {}
  void ProcessMessages() override {
    TestBatchWindow::ProcessMessages();
    if (++passes_ == tick_) wb_.TimerTick();
  }

 private:
  Workbench& wb_;
  int tick_, passes_ = 0;
};

// "exit" in a batch is refused when the line is read, whenever the timer
// ticks: while the batch runs, just after it ended, or only later. Every
// order of the two is taken many times, each with its own verdict.
TEST_F(BatchTest, ExitInABatchNeverClosesTheWorkbench) {
  Write(work_ + "/last.fbt", "rem first\nexit\n");
  Write(work_ + "/remark.fbt", "exit\nrem after the exit\n");
  Write(work_ + "/tool.fbt", "exit\nflivoc a.fvo b.fvo\n");
  int tick = 0;
  host_.onBatch = [&](BatchPlayer& player) {
    TickingBatchWindow window(*wb_, player, tick);
    player.Run(window);
  };
  size_t refusals = 0;
  for (int round = 0; round < 25; ++round) {
    for (const char* batch : {"last", "remark", "tool"}) {
      tick = round % 4;
      refusals += host_.errors.size();
      host_.errors.clear();
      wb_->RunCommand("", batch);
      wb_->TimerTick();
      wb_->TimerTick();
      EXPECT_EQ(host_.closes, 0) << batch << " round " << round;
      EXPECT_EQ(wb_->PendingAction(), kTagIdle) << batch << " round " << round;
      EXPECT_EQ(host_.errors, std::vector<std::string>{"Error, cannot close now."}) << batch << " round " << round;
    }
  }
  WaitForChildren();
  EXPECT_EQ(refusals + host_.errors.size(), 75u);
  EXPECT_GE(HistoryCount("  Error, cannot close now."), 1u);
  // Outside a batch the word still closes.
  wb_->RunCommand("", "exit");
  EXPECT_EQ(wb_->PendingAction(), kTagClose);
}

}  // namespace
