// Test fixture of the script player's in-process tests: a scratch folder as
// the current one (scripts name their files relative to it), the virtual
// clock and the fake sound devices, all put back after each test.
#pragma once
#include <filesystem>

#include "audio/audio.h"
#include "clock/clock.h"
#include "tool_run.h"
#include "videowin.h"

namespace scripttest {

class ScratchScripts : public convtest::ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    old_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
    PlatformTestClockEnable(true, 1);
    AudioUseFakeDevices(true);
    FakeAudioClearPlayed();
  }
  void TearDown() override {
    VideoWindowClose();
    AudioUseFakeDevices(false);
    PlatformTestClockEnable(false);
    std::filesystem::current_path(old_);
    ToolTest::TearDown();
  }

  std::filesystem::path old_;
};

}  // namespace scripttest
