/*
 * Finds batch files and plays them line by line, one started tool at a time. The batch hook
 * resolves a word with FindBatchFile, and RunBatchFile loads the lines into a BatchPlayer that the
 * host's window drives. Run points the workbench's notifyWindow at the player's own listener for
 * each command, then WaitForReport turns the event loop until a report, a cancel or the end of the
 * tool. A listener whose tool outlives a cancel moves to the workbench, where ServeKeptListeners
 * serves it.
 */
#include "batch.h"

#include <algorithm>
#include <filesystem>

#include "textfile.h"

#include "notify/notify.h"
#include "paths.h"
#include "settings.h"
#include "text.h"
#include "workbench.h"

namespace fs = std::filesystem;

namespace {

constexpr int kWaitStepMs = 100;

// The error_code form makes a path that cannot be examined count as no file instead of throwing.
bool IsFile(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

}  // namespace

std::string SubstituteBatchArgs(const std::string& line, const std::string& args) {
  std::string words[10], rest = args;
  for (int i = 1; i <= 9; ++i) SplitFirstWord(words[i], rest);
  std::string result = line;
  for (int i = 1; i <= 9; ++i) {
    const std::string mark = "%" + std::to_string(i);
    size_t at = 0;
    while ((at = result.find(mark, at)) != std::string::npos) {
      result.replace(at, mark.size(), words[i]);
      // Steps over the inserted word, so a word that itself holds "%1" cannot loop forever. A
      // later pass does see it: with args "%2 b", the line "%1" becomes "%2" and then "b".
      at += words[i].size();
    }
  }
  return result;
}

std::string FindBatchFile(std::string word, const std::string& commandDir, const std::string& toolDir) {
  Unquote(word);
  std::replace(word.begin(), word.end(), '\\', '/');
  if (word.empty() || word.find_first_of("*?") != std::string::npos) return {};
  if (ExtensionPart(word).empty()) word += ".fbt";
  if (ExtensionPart(word) != ".fbt") return {};
  const std::string inCommandDir = word[0] == '/' ? word : AppendBackslash(commandDir) + word;
  if (IsFile(inCommandDir)) return inCommandDir;
  // Only a bare word goes on to toolDir: "intro" is tried in both places, "sub/intro" in
  // commandDir alone. Backslashes were turned into "/" above, so they count here too.
  if (word.find('/') != std::string::npos || toolDir.empty()) return {};
  const std::string inToolDir = AppendBackslash(toolDir) + word;
  return IsFile(inToolDir) ? inToolDir : std::string();
}

// ---- listener

BatchListener::BatchListener(Workbench& wb, std::string caption)
    : wb_(wb), caption_(std::move(caption)), listener_(std::make_unique<NotifyListener>()) {}

// Defined here because the header only declares NotifyListener, and unique_ptr needs the complete
// type to delete it.
BatchListener::~BatchListener() = default;

bool BatchListener::Open() { return OpenNotifyListener(*listener_); }
uint32_t BatchListener::id() const { return listener_->id(); }
int BatchListener::fd() const { return listener_->fd(); }

bool BatchListener::Serve() {
  listener_->HandleReady([this](const NotifyMessage& msg) {
    NotifyReply reply;
    if (msg.kind == kNotifyCaption) {
      reply.payload = caption_;
    } else if (msg.kind == kNotifyCopyData) {
      // Whatever its id, the message goes on to the main window's handler,
      // and it ends the wait for the running tool.
      if (msg.param == 0x1234) wb_.NoteReportFrom(msg.sender);
      reply.param = wb_.WMCopyData(msg.param, msg.payload);
      reported_ = true;
    }
    return reply;
  });
  // Read and cleared together, so a report makes just one call return true.
  const bool reported = reported_;
  reported_ = false;
  return reported;
}

// ---- player

BatchPlayer::BatchPlayer(Workbench& wb, std::string name, std::vector<std::string> lines)
    : wb_(wb), name_(std::move(name)), lines_(std::move(lines)) {
  listener_ = std::make_unique<BatchListener>(wb_, Caption());
  // A null listener_ marks a player without reports: the descriptor is then -1, tools get notify
  // id 0, and the first wait stops the batch.
  if (!listener_->Open()) listener_.reset();
}

BatchPlayer::~BatchPlayer() = default;

std::string BatchPlayer::Caption() const { return kBatchCaption + FilePart(name_); }

int BatchPlayer::ReportDescriptor() const { return listener_ ? listener_->fd() : -1; }

void BatchPlayer::ServeReports() {
  if (listener_ && listener_->Serve()) waiting_ = false;
}

void BatchPlayer::Run(BatchWindow& window) {
  for (size_t i = 0; i < lines_.size() && !cancelled_; ++i) {
    std::string line = TrimText(lines_[i]);
    if (line.empty()) continue;
    window.SetLine(i, "Current ==> " + line);
    // Saved for each line and put back after the wait, since a command may itself play a batch
    // that sets both.
    const uint32_t notify = wb_.notifyWindow;
    const bool batchFlag = wb_.batchFlag;
    wb_.notifyWindow = listener_ ? listener_->id() : 0;
    wb_.batchFlag = true;
    // Batch files from the original platform may write "\" in names.
    std::replace(line.begin(), line.end(), '\\', '/');
    if (wb_.RunCommand("", line)) WaitForReport(window);
    wb_.batchFlag = batchFlag;
    wb_.notifyWindow = notify;
    window.SetLine(i, TrimText(lines_[i]));
    // Lets a pending Cancel take effect before the loop condition is tested for the next line.
    window.ProcessMessages();
  }
}

void BatchPlayer::WaitForReport(BatchWindow& window) {
  const int pid = wb_.lastChildPid;
  // Set before the loop, because the event loop may call ServeReports itself during WaitStep and
  // end the wait there.
  waiting_ = true;
  // A tool that could not be started never reports: the batch stops.
  if (pid < 0 || !listener_) {
    waiting_ = false;
    cancelled_ = true;
    return;
  }
  while (waiting_ && !cancelled_) {
    window.WaitStep(kWaitStepMs);
    ServeReports();
    if (waiting_ && !wb_.ChildRunning(pid)) {
      // Ended: a report it sent before has been served by now, else none comes.
      ServeReports();
      if (waiting_) {
        // The history says how it ended; the batch stops.
        wb_.ReapChildPid(pid);
        cancelled_ = true;
      }
    }
  }
  // Cancelled while the tool runs: its report still goes to the history.
  if (waiting_ && wb_.ChildRunning(pid)) {
    listener_->pid = pid;
    // listener_ is null from here on; cancelled_ is already set, so no further line needs it.
    wb_.KeepBatchListener(std::move(listener_));
  }
  waiting_ = false;
}

// ---- the workbench's side

void Workbench::InstallEditorHooks() {
  hooks.edit = [this](const std::string& argument) { EditFile(argument); };
  hooks.listEdit = [this](const std::string& argument) { EditListFile(argument); };
  hooks.batch = [this](const std::string& word, const std::string& rest) {
    const std::string batch = FindBatchFile(word, commandDir, toolDir);
    // False tells the caller that the word names no batch file. A file that is found but cannot be
    // loaded still gives true, as RunBatchFile shows that error itself.
    if (batch.empty()) return false;
    RunBatchFile(batch, rest);
    return true;
  };
}

void Workbench::RunBatchFile(const std::string& name, const std::string& args) {
  const std::string savedArgs = batchArgs;
  batchArgs = args;
  EchoCommand(name);
  ShowPrompt();
  std::vector<std::string> lines;
  std::string why = "batch files call each other too deeply";
  // At the depth limit the file is not read at all, so the text preset in why is the one shown.
  if (batchDepth >= kMaxBatchDepth || !ReadTextLines(name, lines, &why)) {
    host_.ShowError("Error, couldn't load " + name + " (" + why + ")");
  } else {
    // The player lives only for this block, so the host must be done with it when RunBatchWindow
    // returns.
    BatchPlayer player(*this, name, std::move(lines));
    ++batchDepth;
    host_.RunBatchWindow(player);
    --batchDepth;
  }
  batchArgs = savedArgs;
}

bool Workbench::ChildRunning(int pid) const {
  for (const auto& c : children_)
    if (c.pid == pid) return !HasChildEnded(c);
  // A pid not among the children counts as ended, so no wait hangs on it.
  return false;
}

void Workbench::KeepBatchListener(std::unique_ptr<BatchListener> listener) {
  keptListeners_.push_back(std::move(listener));
}

void Workbench::ServeKeptListeners() {
  std::erase_if(keptListeners_, [this](std::unique_ptr<BatchListener>& kept) {
    // Taken before Serve: asked afterwards, a tool that reported and ended in between would lose
    // its report with the listener.
    const bool running = ChildRunning(kept->pid);
    // One more turn after the end: a report sent just before it is served.
    return kept->Serve() || !running;
  });
}
