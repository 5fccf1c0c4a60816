// The status window's state machine, progress throttle and report, run in
// process on the plain back end with a notify listener standing in for the
// workbench.
#include <gtest/gtest.h>
#include <unistd.h>

#include <memory>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "clock/clock.h"
#include "framework.h"
#include "notify/notify.h"
#include "recording_listener.h"
#include "status/status.h"

namespace fs = std::filesystem;

namespace {

class FrameworkStatus : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/framework_status_XXXXXX";
    base_ = mkdtemp(templ);
    setenv("FLIVO_NOTIFY_DIR", (base_ + "/n").c_str(), 1);
    setenv("FLIVO_STATUS", "plain", 1);
    CancelFlag = false;
    listener_ = std::make_unique<RecordingListener>();
    ASSERT_TRUE(listener_->Start(static_cast<uint32_t>(getpid())));
  }
  void TearDown() override {
    listener_.reset();
    fs::remove_all(base_);
    unsetenv("FLIVO_NOTIFY_DIR");
    PlatformStatusScriptAnswers(nullptr);
    PlatformTestClockEnable(false);
    CancelFlag = false;
  }
  // Start-up as a tool started from the workbench with extra arguments.
  void Start(std::vector<std::string> args) {
    std::vector<char*> argv{const_cast<char*>("tool")};
    for (auto& a : args) argv.push_back(a.data());
    ASSERT_TRUE(ToolStartUp(static_cast<int>(argv.size()), argv.data(), line_, sizeof line_));
    ASSERT_TRUE(StatusOpen("Banner text", "Caption"));
  }
  std::vector<NotifyMessage> Messages() { return listener_->Messages(); }
  std::string id() const { return std::to_string(getpid()); }

  std::string base_;
  std::unique_ptr<RecordingListener> listener_;
  char line_[kMaxLine];
};

TEST_F(FrameworkStatus, StartUpTakesWindowThenNoWaitAndReportsOnClose) {
  Start({"/#" + id() + "/#", "in.flc"});
  EXPECT_EQ(StatusState().frontEnd, static_cast<uint32_t>(getpid()));
  EXPECT_TRUE(StatusState().noWait);
  EXPECT_STREQ(line_, "");  // the name is kept apart from the switches
  EXPECT_EQ(ToolNames(), std::vector<std::string>{"in.flc"});
  EXPECT_STREQ(StatusState().statusText, "Loading...");
  EXPECT_FALSE(PlatformStatusVisible());  // hidden until the first text
  StatusText("Working");
  EXPECT_TRUE(PlatformStatusVisible());
  StatusText("Flivoed in 2 seconds.");
  StatusClose(true);
  EXPECT_FALSE(StatusState().window);
  auto got = Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].kind, kNotifyCopyData);
  EXPECT_EQ(got[0].param, StatusReportId);
  std::string text = "Caption - Banner text\r\n  Flivoed in 2 seconds.";
  EXPECT_EQ(std::string(got[0].payload.begin(), got[0].payload.end()), text + '\0');
  EXPECT_EQ(ToolExitCode(true), kExitSuccess);
}

TEST_F(FrameworkStatus, ProgressThrottleAndErrors) {
  Start({});
  PlatformTestClockEnable(true, 1000);
  EXPECT_FALSE(ProgressReport(ProgressThrottled, "one"));
  EXPECT_STREQ(StatusState().statusText, "one");
  PlatformTestClockSet(1249);
  ProgressReport(ProgressThrottled, "two");
  EXPECT_STREQ(StatusState().statusText, "one");  // within 250 ms: dropped
  ProgressReport(ProgressNow, "now");
  EXPECT_STREQ(StatusState().statusText, "now");  // and the next 250 ms start again
  PlatformTestClockSet(1498);
  ProgressReport(ProgressThrottled, "three");
  EXPECT_STREQ(StatusState().statusText, "now");
  PlatformTestClockSet(1499);
  ProgressReport(ProgressThrottled, "four");
  EXPECT_STREQ(StatusState().statusText, "four");

  EXPECT_TRUE(ProgressReport(ProgressError, "Error: broken input"));
  EXPECT_TRUE(CancelFlag);
  EXPECT_FALSE(StatusState().cancelAgreed);
  EXPECT_EQ(ToolExitCode(true), kExitFailure);
  StatusClose(false);
}

TEST_F(FrameworkStatus, LongTextsAreCutForTheLine) {
  Start({});
  std::string longText(200, 'x');
  StatusText(longText.c_str());
  EXPECT_EQ(std::strlen(StatusState().statusText), kStatusChars);
  std::string utf8 = std::string(94, 'a') + "\xC3\xA9";  // the 2-byte character would pass byte 95
  StatusText(utf8.c_str());
  EXPECT_EQ(std::string(StatusState().statusText), std::string(94, 'a'));
  StatusClose(true);
}

TEST_F(FrameworkStatus, CloseBoxCancelStillSendsTheReport) {
  Start({"/#" + id()});
  StatusText("Frame 3");
  // "No" changes nothing but the counter.
  PlatformStatusScriptAnswers("no,yes");
  PlatformStatusInjectEvent(StatusEvent::Close);
  StatusWindowPump();
  EXPECT_EQ(StatusState().userActions, 1);
  EXPECT_FALSE(CancelFlag);
  EXPECT_TRUE(StatusState().window);
  EXPECT_STREQ(StatusState().statusText, "Do you want to cancel? No.");
  // "Yes" cancels and removes the window at once.
  PlatformStatusInjectEvent(StatusEvent::Close);
  StatusWindowPump();
  EXPECT_TRUE(CancelFlag);
  EXPECT_FALSE(StatusState().window);
  StatusText("not shown");  // no window: nothing happens
  StatusClose(!CancelFlag);
  auto got = Messages();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(std::string(got[0].payload.begin(), got[0].payload.end()),
            std::string("Caption - Banner text\r\n  Do you want to cancel? Yes.") + '\0');
  EXPECT_EQ(ToolExitCode(!CancelFlag), kExitCancelled);
}

TEST_F(FrameworkStatus, ButtonInterruptTerminateAndRestore) {
  Start({"/#" + id()});
  StatusText("Working");
  PlatformStatusScriptAnswers("no");
  PlatformStatusInjectEvent(StatusEvent::Button);
  PlatformStatusInjectEvent(StatusEvent::Restored);
  StatusWindowPump();
  EXPECT_FALSE(CancelFlag);
  EXPECT_EQ(StatusState().userActions, 1);
  // Nobody to ask: an agreed cancel, the window stays for the report.
  PlatformStatusInjectEvent(StatusEvent::Terminate);
  EXPECT_TRUE(ProgressReport(ProgressNow, "Frame 9"));
  EXPECT_TRUE(StatusState().cancelAgreed);
  EXPECT_TRUE(StatusState().window);
  // Once closing, further interrupts ask nothing.
  PlatformStatusScriptAnswers("no");
  PlatformStatusInjectEvent(StatusEvent::Interrupt);
  StatusWindowPump();
  EXPECT_STREQ(StatusState().statusText, "Frame 9");
  StatusClose(false);
  auto got = Messages();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].kind, kNotifyRestore);
  EXPECT_EQ(got[1].kind, kNotifyCopyData);
}

// A termination or interrupt that comes once the output replaced the old
// file no longer cancels: the run succeeded and says so; the same request a
// moment earlier is an agreed cancel.
TEST_F(FrameworkStatus, RequestsAfterTheOutputIsInPlaceDoNotCancel) {
  for (const StatusEvent event : {StatusEvent::Terminate, StatusEvent::Interrupt, StatusEvent::Close}) {
    for (const bool inPlace : {false, true}) {
      CancelFlag = false;
      Start({});
      PlatformStatusScriptAnswers("yes");
      if (inPlace) StatusOutputInPlace();
      PlatformStatusInjectEvent(event);
      StatusText("Created out.wav");
      StatusWindowPump();
      StatusClose(!CancelFlag);
      EXPECT_EQ(ToolExitCode(!CancelFlag), inPlace ? kExitSuccess : kExitCancelled)
          << int(event) << " in place " << inPlace;
    }
  }
}

TEST_F(FrameworkStatus, NoReportWithoutFrontEndOrForADeadNumber) {
  Start({});
  StatusClose(true);
  Start({"/#12345"});  // no listener under that number
  EXPECT_EQ(StatusState().frontEnd, 12345u);
  StatusClose(true);
  EXPECT_TRUE(Messages().empty());
}

}  // namespace
