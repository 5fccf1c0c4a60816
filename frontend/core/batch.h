// Batch files: the batch-file word, argument substitution and the batch
// player that runs a file's lines one by one, waiting for each started
// tool's report.
//
// While a batch runs, its player is the window the tools report to: it has
// a notify listener of its own, answers the caption "Flivoer for Windows
// Batch Player: " + name and hands every report to the main window's
// handler. A tool that could not be started, or that ended without a
// report, stops the batch as its Cancel would; a report that arrives after a
// cancel still reaches the history (the workbench keeps the listener until
// the tool has ended).
#pragma once
#include <memory>
#include <string>
#include <vector>

class NotifyListener;
class Workbench;

// Batch files calling batch files stop at this depth.
constexpr int kMaxBatchDepth = 16;
constexpr const char* kBatchCaption = "Flivoer for Windows Batch Player: ";

// The line with "%1" to "%9" replaced by the words of args (quoted words
// keep their quotes, missing words are empty). Text a replacement inserts
// is not scanned again for the same number.
std::string SubstituteBatchArgs(const std::string& line, const std::string& args);

// The batch file a command word names: the word unquoted, ".fbt" added when
// it has no extension, taken in commandDir; a bare word missing there is
// tried once in toolDir. Empty when the word is no batch file (wildcards,
// another extension, no such file).
std::string FindBatchFile(std::string word, const std::string& commandDir, const std::string& toolDir);

// The window side of a running batch (the Qt form, or a test).
class BatchWindow {
 public:
  virtual ~BatchWindow() = default;
  // Shows text in place of line index of the contents.
  virtual void SetLine(size_t index, const std::string& text) = 0;
  // Runs the event loop for about ms milliseconds (reports, timers, paint).
  virtual void WaitStep(int ms) = 0;
  // Handles the events already pending.
  virtual void ProcessMessages() = 0;
};

// A report listener of a batch window: forwards reports to the workbench.
class BatchListener {
 public:
  BatchListener(Workbench& wb, std::string caption);
  ~BatchListener();
  // False when no listener could be opened (tools then cannot report).
  bool Open();
  uint32_t id() const;
  int fd() const;
  // Serves what waits; true when a report came in since the last call.
  bool Serve();
  // The tool whose report is awaited (kept listeners).
  int pid = -1;

 private:
  Workbench& wb_;
  std::string caption_;
  std::unique_ptr<NotifyListener> listener_;
  bool reported_ = false;
};

class BatchPlayer {
 public:
  BatchPlayer(Workbench& wb, std::string name, std::vector<std::string> lines);
  ~BatchPlayer();

  const std::string& name() const { return name_; }
  const std::vector<std::string>& lines() const { return lines_; }
  // "Flivoer for Windows Batch Player: " + the file name without directory.
  std::string Caption() const;
  // The listener's descriptor (readable when a report waits), -1 without.
  int ReportDescriptor() const;
  // Serves the listener; the awaited report ends the wait.
  void ServeReports();

  // Runs the lines (first timer tick of the window).
  void Run(BatchWindow& window);
  // The Cancel button's Yes: no further line runs, the wait ends.
  void Cancel() { cancelled_ = true; }
  bool cancelled() const { return cancelled_; }
  bool waiting() const { return waiting_; }

 private:
  void WaitForReport(BatchWindow& window);

  Workbench& wb_;
  std::string name_;
  std::vector<std::string> lines_;
  std::unique_ptr<BatchListener> listener_;
  bool cancelled_ = false, waiting_ = false;
};
