// The workbench console's listing and find on large trees, beside ls and
// find in the same run: "dir" over a directory of 20000 files and "find"
// over a tree of 50000 files, median of five runs each, as ratios; and the
// longest stretch without a chance for the window to handle its events.
//
//   bench_console [scratch-dir]     (bench/console.sh builds and runs it)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host.h"
#include "workbench.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Records the gaps between the moments the window could handle events.
class BenchHost : public WorkbenchHost {
 public:
  void ShowError(const std::string&) override {}
  void ShowInfo(const std::string&) override {}
  bool AskYesNo(const std::string&, int) override { return false; }
  int AskYesNoCancel(const std::string&, int) override { return 0; }
  bool ShiftDown() override { return false; }
  void SetBusyCursor(bool) override {}
  void HistoryChanged() override {}
  void WatchChild(int) override {}
  void SelectTab(int) override {}
  void CloseMainWindow() override {}
  void RefreshFileLists() override {}
  void RestoreFromMinimised() override {}
  void OpenHelp(const std::string&) override {}
  bool FindStep(const FindStatus&) override {
    Tick();
    return true;
  }
  void ProcessEvents() override { Tick(); }

  void Start() {
    last = Clock::now();
    maxGap = 0;
    ticks = 0;
  }
  void Tick() {
    const auto now = Clock::now();
    maxGap = std::max(maxGap, std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
    ++ticks;
  }
  Clock::time_point last;
  double maxGap = 0;
  long ticks = 0;
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <class F>
double Seconds(F f) {
  const auto start = Clock::now();
  f();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void Touch(const std::string& name) { std::ofstream(name) << "x"; }

}  // namespace

int main(int argc, char** argv) {
  const std::string root = argc > 1 ? argv[1] : "/tmp";
  char templ[4096];
  std::snprintf(templ, sizeof templ, "%s/flivo_console_bench_XXXXXX", root.c_str());
  const std::string work = mkdtemp(templ);
  const std::string flat = work + "/flat", tree = work + "/tree";
  fs::create_directories(flat);
  for (int i = 0; i < 20000; ++i) Touch(flat + "/file" + std::to_string(i) + ".dat");
  // 50000 files: 50 directories of 10 subdirectories of 100 files.
  for (int a = 0; a < 50; ++a)
    for (int b = 0; b < 10; ++b) {
      const std::string d = tree + "/d" + std::to_string(a) + "/s" + std::to_string(b);
      fs::create_directories(d);
      for (int c = 0; c < 100; ++c) Touch(d + "/f" + std::to_string(c) + (c % 10 ? ".dat" : ".txt"));
    }

  BenchHost host;
  Workbench wb(host);
  wb.commandDir = flat;
  std::vector<double> ours, ls, gaps;
  for (int run = 0; run < 5; ++run) {
    wb.hiddenHistory.clear();
    host.Start();
    ours.push_back(Seconds([&] { wb.RunInternalCommand("dir"); }));
    gaps.push_back(host.maxGap);
    ls.push_back(Seconds([&] { std::system(("ls -la '" + flat + "' >/dev/null").c_str()); }));
  }
  std::printf("dir of 20000 files: %.3f s (ls -la %.3f s, ratio %.2f); longest stretch without events %.1f ms\n",
              Median(ours), Median(ls), Median(ours) / Median(ls), Median(gaps));

  wb.commandDir = tree;
  std::vector<double> oursFind, find, findGaps;
  long found = 0;
  for (int run = 0; run < 5; ++run) {
    wb.hiddenHistory.clear();
    host.Start();
    oursFind.push_back(Seconds([&] { wb.FindFiles(tree + "/*.txt", true); }));
    findGaps.push_back(host.maxGap);
    found = host.ticks;
    find.push_back(Seconds([&] { std::system(("find '" + tree + "' -name '*.txt' >/dev/null").c_str()); }));
  }
  std::printf("find over 50000 files: %.3f s (find -name %.3f s, ratio %.2f); %ld event chances, "
              "longest stretch without events %.2f ms\n",
              Median(oursFind), Median(find), Median(oursFind) / Median(find), found, Median(findGaps));
  fs::remove_all(work);
  return 0;
}
