// A scratch set-up for the workbench core's tests: a private config and
// notify directory, a tool directory of recording stand-ins, a started
// Workbench with a scripted host, and a wait for tool reports.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "scripted_host.h"
#include "standin.h"
#include "flivo.h"
#include "workbench.h"

namespace fs = std::filesystem;

// The frame count a Flivoer file's header gives (0 when it does not open).
inline uint32_t MovieFrameCount(const std::string& name) {
  FlivoMovie* m = FlivoOpen(name.c_str(), FlivoOpenNoScale, -1);
  if (!m) return 0;
  const uint32_t n = m->FrameCount;
  FlivoClose(m);
  return n;
}

// df's size and available bytes for the file system that holds dir.
struct DfFigures {
  uint64_t size = 0, avail = 0;
};
inline DfFigures Df(const std::string& dir) {
  DfFigures f;
  FILE* p = popen(("df -B1 --output=size,avail '" + dir + "' | tail -1").c_str(), "r");
  if (p) {
    if (std::fscanf(p, "%lu %lu", &f.size, &f.avail) != 2) f = {};
    pclose(p);
  }
  return f;
}

// Whether an available-space figure taken between two df readings is
// df's: other programs write to the file system all the while (a loaded
// machine writes hundreds of megabytes a second), so it is held against
// the readings around it with a margin for what moved in between. The
// margin stays far below the blocks reserved for root, which a figure of
// free rather than available space would count in.
inline ::testing::AssertionResult AvailableAsDfCounts(uint64_t shown, const DfFigures& before, const DfFigures& after) {
  constexpr uint64_t kMargin = 1ull << 30;
  const uint64_t low = std::min(before.avail, after.avail), high = std::max(before.avail, after.avail);
  if (before.size == 0 || after.size == 0) return ::testing::AssertionFailure() << "df gave no figures";
  if (shown + kMargin >= low && shown <= high + kMargin) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << shown << " bytes available, df says " << before.avail << " before and "
                                       << after.avail << " after";
}

class WorkbenchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char templ[] = "/tmp/wb_XXXXXX";
    root_ = mkdtemp(templ);
    fs::create_directories(root_ + "/config");
    fs::create_directories(root_ + "/notify");
    chmod((root_ + "/notify").c_str(), 0700);
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
    setenv("FLIVO_NOTIFY_DIR", (root_ + "/notify").c_str(), 1);
    setenv("FLIVO_STANDIN_LOG", (root_ + "/standin.log").c_str(), 1);
    tools_ = root_ + "/tools";
    InstallStandIns(tools_, STANDIN_PROGRAM);
    work_ = root_ + "/work";
    fs::create_directories(work_);
  }
  void TearDown() override {
    wb_.reset();
    fs::remove_all(root_);
  }

  std::string Config(const std::string& name) const { return root_ + "/config/flivoer/" + name; }
  static void Write(const std::string& path, const std::string& text) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Starts a Workbench as the main window does, with these parameters.
  int Start(const std::vector<std::string>& args = {}) {
    wb_ = std::make_unique<Workbench>(host_);
    StartInfo info;
    info.args = args;
    info.programDir = tools_;
    info.startDir = work_;
    info.screenWidth = 1024;
    info.screenHeight = 768;
    info.windowWidth = 744;
    info.windowHeight = 417;
    const int tab = wb_->StartUp(info);
    wb_->FirstShow();
    return tab;
  }

  // Serves reports until the history holds a line containing text.
  bool WaitForHistory(const std::string& text, int timeoutMs = 120000) {  // a hang guard only
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      wb_->ServeReports();
      for (const auto& line : wb_->History())
        if (line.find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Waits until every started child has ended.
  void WaitForChildren() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (wb_->ReapChildren() > 0 && std::chrono::steady_clock::now() < end) {
      wb_->ServeReports();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }

  std::vector<StandInRun> Runs() const { return ReadStandInLog(root_ + "/standin.log"); }

  std::string root_, tools_, work_;
  ScriptedHost host_;
  std::unique_ptr<Workbench> wb_;
};

// The tool directory holds the real tools (compressor, graphics and sound
// processors, mixer and player); dir_ is a working folder named with a blank and ";".
class RealTools : public WorkbenchTest {
 protected:
  void SetUp() override {
    WorkbenchTest::SetUp();
    real_ = root_ + "/real tools";
    fs::create_directories(real_);
    fs::create_symlink(FLIVOCW_PROGRAM, real_ + "/flivocw");
    fs::create_symlink(PIXTOOLW_PROGRAM, real_ + "/pixtoolw");
    fs::create_symlink(WAVTOOLW_PROGRAM, real_ + "/wavtoolw");
    fs::create_symlink(FLIVOMIW_PROGRAM, real_ + "/flivomiw");
    fs::create_symlink(FLIVOPLW_PROGRAM, real_ + "/flivoplw");
    setenv("FLIVO_HEADLESS", "1", 1);
    dir_ = work_ + "/clips; one two";
    fs::create_directories(dir_);
  }
  // Starts the workbench on the real tools.
  void StartReal() {
    Write(Config("Flivoer.INI"), "[FlivoMain]\nDirectory=" + real_ + "\n");
    Start();
  }
  std::string real_, dir_;
};
