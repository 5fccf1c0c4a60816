#include "workbench.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>

#include "batch.h"
#include "filelist.h"
#include "fileops.h"
#include "framework.h"
#include "notify/notify.h"
#include "paths.h"
#include "scripttab.h"
#include "profile/profile.h"
#include "text.h"

namespace fs = std::filesystem;

const TabPage kTabPages[kTabCount] = {
    {"Main", "Main", 1107},         {"Flivo", "Flivo", 1085},
    {"Mix", "Mixer", 1077},         {"Player", "Player", 1078},
    {"Scriptor", "Scriptor", 1080}, {"Convert", "Graphics Processor", 1081},
    {"Multimedia", "Sound Processor", 1082}, {"Command", "Command", 1083},
};

namespace {

constexpr int kNoIniTab = 8888;

// The tool name table: typed words and the program file each one starts.
struct ToolName {
  const char* word;
  const char* program;
};
constexpr ToolName kToolNames[] = {
    {"flivoc", "flivocw"},       {"flivocw", "flivocw"},     {"flivomix", "flivomiw"},
    {"flivomiw", "flivomiw"},    {"flivoply", "flivoplw"},   {"flivoplw", "flivoplw"},
    {"flivoscr", "flivoscw"},    {"flivoscw", "flivoscw"},   {"picout", "pixtoolw"},
    {"picoutw", "pixtoolw"},     {"picoutw6", "pixtoolw"},   {"pixtoolw", "pixtoolw"},
    {"pixtool", "pixtoolw"},     {"sndout", "wavtoolw"},     {"sndoutw", "wavtoolw"},
    {"wavtoolw", "wavtoolw"},    {"wavtool", "wavtoolw"},    {"fvoexport", "fvoexportw"},
    {"fvoexportw", "fvoexportw"}, {"flivounm", "flivounw"},  {"flivounw", "flivounw"},
    {"fvoinfo", "fvoinfow"},     {"fvoinfow", "fvoinfow"},   {"avinfo", "fvoinfow"},
    {"avinfow", "fvoinfow"},     {"qorsi", "qorsiw"},        {"qorsiw", "qorsiw"},
    {"flivofr", "flivofrw"},     {"flivofrw", "flivofrw"},
};

}  // namespace

std::string FindHelpDir(const std::string& toolDir, const std::string& programDir) {
  const std::string beside = toolDir + "help/";
  const std::string installed = (fs::path(programDir) / FLIVO_INSTALLED_HELP).lexically_normal().string() + "/";
  std::error_code ec;
  for (const std::string& dir : {beside, installed})
    if (fs::is_regular_file(dir + "index.html", ec)) return dir;
  return beside;
}

int GetWindowsKind() { return 2; }

std::string ProgramDirectory() {
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : exe.parent_path().string();
}

std::string ProfilePath(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config && config[0] == '/') return std::string(config) + "/flivoer/" + name;
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') return std::string(home) + "/.config/flivoer/" + name;
  return name;
}

IniChoice ChooseIniFiles(const std::vector<std::string>& args) {
  IniChoice choice;
  for (const auto& arg : args) {
    if (LowerAscii(ExtensionPart(arg)) == ".fbt") {
      choice.batchFile = arg;
      continue;
    }
    choice.iniName = ExtensionPart(arg).empty() ? arg + ".INI" : arg;
    // Only a text file can hold settings; a video named by mistake is not read.
    const std::string path = ProfilePath(choice.iniName);
    Profile named;
    if (ProfileMayWrite(path, nullptr) && named.Load(path) &&
        ReadIniInteger(named, "FlivoMain", "CurrentTab", kNoIniTab) != kNoIniTab)
      choice.loadName = choice.iniName;
    break;
  }
  return choice;
}

Workbench::Workbench(WorkbenchHost& host) : host_(host), listener_(std::make_unique<NotifyListener>()) {
  InstallEditorHooks();
}

Workbench::~Workbench() {
  // Children keep running; only our descriptors of them are closed.
  for (auto& c : children_)
    if (c.pidfd >= 0) ReapChild(c, nullptr);
}

// ---- start-up and close

bool OpenNotifyListener(NotifyListener& listener) {
  std::random_device seed;
  std::mt19937 random(seed());
  std::uniform_int_distribution<uint32_t> number(1, 2147483647u);
  for (int attempt = 0; attempt < 64; ++attempt)
    if (listener.Open(number(random))) return true;
  return false;
}

bool Workbench::OpenListener() {
  if (OpenNotifyListener(*listener_)) {
    notifyWindow = listener_->id();
    return true;
  }
  // The shared folder is unusable (another user may have made it first): a
  // private one of our own, which the tools we start learn from the
  // environment.
  const std::string refused = listener_->error();
  const std::string own = NotifyUsePrivateDirectory();
  if (!own.empty() && OpenNotifyListener(*listener_)) {
    std::cerr << "flivoer: " << refused << "; tools report through " << own << " instead\n";
    notifyWindow = listener_->id();
    return true;
  }
  std::cerr << "flivoer: tools cannot report back: " << refused << "\n";
  notifyWindow = 0;
  return false;
}

int Workbench::StartUp(const StartInfo& info) {
  OpenListener();
  const IniChoice choice = ChooseIniFiles(info.args);
  loadName = choice.loadName;
  iniFileName = choice.iniName;
  // A batch file named on the command line is relative to where the
  // workbench was started, not to the stored command directory.
  startupBatch = choice.batchFile.empty() ? "" : FullName(info.startDir, choice.batchFile);
  ++tabChangeDepth;
  thousandsSeparator = info.thousandsSeparator.empty() ? "," : CutCharacters(info.thousandsSeparator, 16);

  Profile ini;
  const std::string loadPath = ProfilePath(loadName);
  if (!ProfileMayWrite(loadPath, nullptr) || !ini.Load(loadPath))
    std::cerr << "flivoer: settings not read from " << loadPath << ", defaults used\n";
  settings.FlivoMain.Directory = info.programDir;
  settings.FlivoMain.X = (info.screenWidth - info.windowWidth) / 2;
  settings.FlivoMain.Y = (info.screenHeight - info.windowHeight) / 2;
  ReadTabSettings(ini, settings);
  toolDir = AppendBackslash(settings.FlivoMain.Directory);
  if (!toolDir.empty() && toolDir[0] != '/') toolDir = AppendBackslash(info.startDir) + toolDir;
  helpDir = FindHelpDir(toolDir, info.programDir);
  ReadIniList(ini, frameSpecific, "FlivoFrameSpecific", 256, "Frame");
  keptScript = KeptScript{};

  // The stored command directory, normalised as the system names it; the
  // start directory when it cannot be entered.
  startDir = info.startDir;
  commandDir = startDir;
  const std::string stored = ini.ReadString("FlivoCommand", "Directory", startDir);
  std::error_code ec;
  const fs::path candidate = fs::path(startDir) / stored;
  if (!stored.empty() && fs::is_directory(candidate, ec)) {
    const fs::path real = fs::canonical(candidate, ec);
    if (!ec) commandDir = real.string();
  }
  historyTarget = &hiddenHistory;
  ReadIniList(ini, recentCommands, "FlivoRecentCommands", 30, "Recall");
  ReadIniList(ini, recentFiles, "FlivoRecentFiles", 30, "File");
  ReadIniList(ini, recentDirs, "FlivoRecentDirs", 30, "Dir");
  windowsKind = GetWindowsKind();

  // A stored tab outside the eight pages starts on the Main tab.
  int tab = settings.FlivoMain.CurrentTab;
  if (tab < 0 || tab >= kTabCount) tab = kTabMain;
  if (!startupBatch.empty()) tab = kTabCommand;
  settings.FlivoMain.CurrentTab = tab;
  return tab;
}

void Workbench::FirstShow() {
  if (!firstShow) return;
  firstShow = false;
  ShowPrompt();
}

bool Workbench::CloseQuery(bool mainWindowEnabled) {
  // A batch that runs keeps the workbench open ("exit" in a batch file).
  if (!mainWindowEnabled || batchDepth > 0) {
    host_.ShowError("Error, cannot close now.");
    return false;
  }
  // The script kept while another tab is shown: its unsaved changes are asked
  // for (the Scriptor tab's form asks for its own while it is shown).
  if (shownTab != kTabScriptor && keptScript.modified)
    return SaveScript(*this, keptScript.lines, keptScript.modified, false, "");
  return true;
}

bool Workbench::SaveSettings(int currentTab, int windowX, int windowY) {
  const std::string path = ProfilePath(iniFileName);
  std::string why;
  Profile ini;
  if (!ProfileMayWrite(path, &why) || !ini.Load(path)) {
    std::cerr << "flivoer: settings not saved: " << (why.empty() ? ini.error() : why) << "\n";
    return false;
  }
  settings.FlivoMain.X = windowX;
  settings.FlivoMain.Y = windowY;
  settings.FlivoMain.CurrentTab = currentTab;
  WriteTabSettings(ini, settings, 0);
  WriteIniList(ini, frameSpecific, "FlivoFrameSpecific", "Frame");
  WriteTabSettings(ini, settings, 1);
  ini.WriteString("FlivoCommand", "Directory", commandDir);
  WriteIniList(ini, recentCommands, "FlivoRecentCommands", "Recall");
  WriteIniList(ini, recentFiles, "FlivoRecentFiles", "File");
  WriteIniList(ini, recentDirs, "FlivoRecentDirs", "Dir");
  // The settings folder of a bare name is made when missing; a folder the
  // user named must exist.
  std::error_code ec;
  if (iniFileName.find('/') == std::string::npos && !DirectoryPart(path).empty())
    fs::create_directories(DirectoryPart(path), ec);
  if (!ini.Save(path)) {
    std::cerr << "flivoer: settings not saved: " << ini.error() << "\n";
    return false;
  }
  return true;
}

// ---- tabs, deferred actions, keys and help

void Workbench::TabShown(int index) {
  historyTarget = &hiddenHistory;
  shownTab = index;
  if (index >= 0 && index < kTabCount) helpContext = kTabPages[index].helpContext;
}

void Workbench::TabFormCreated() { frameRateRequest = false; }

bool Workbench::EnterTabChange() { return ++tabChangeDepth == 1; }

void Workbench::LeaveTabChange() { --tabChangeDepth; }

void Workbench::TimerTick() {
  TimerActions();
  RunStartupBatch();
}

void Workbench::TimerActions() {
  ServeKeptListeners();
  ReapChildren(false);
  while (!actions_.empty()) {
    // Taken off first: an action may open a modal window whose own event
    // loop ticks again.
    const int tag = actions_.front();
    actions_.pop_front();
    if (tag == kTagClose) host_.CloseMainWindow();
    else if (tag == kTagToolReported) host_.RefreshFileLists();
    else if (tag == kTagHelp) ShowCurrentHelp();
    else if (tag >= 0 && tag < kTabCount) host_.SelectTab(tag);
    // Any other value names no page and is ignored.
  }
}

void Workbench::RunStartupBatch() {
  if (startupBatch.empty()) return;
  std::string line;
  line.swap(startupBatch);
  // A name with blanks is one word of the line.
  if (line.find(' ') != std::string::npos) line = '"' + line + '"';
  RunCommand("", line);
}

void Workbench::RequestAction(int tag) {
  if (tag == kTagIdle) return;
  if (actions_.empty() || actions_.back() != tag) actions_.push_back(tag);
}

bool Workbench::FunctionKey(int n) {
  if (n == 1) RequestAction(kTagHelp);
  else if (n >= 2 && n <= 9) RequestAction(n - 2);
  else return false;
  return true;
}

void Workbench::ShowCurrentHelp() { host_.OpenHelp(helpDir + std::to_string(helpContext) + ".html"); }

void Workbench::ShowHowToHelp() { host_.OpenHelp(helpDir + std::to_string(kHowToHelpContext) + ".html"); }

std::string Workbench::HelpTopicPage(const std::string& keyword) const {
  const std::string key = LowerAscii(keyword);
  std::ifstream index(helpDir + "keywords.txt");
  std::string line;
  while (std::getline(index, line)) {
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) continue;
    if (LowerAscii(line.substr(0, tab)).compare(0, key.size(), key) == 0)
      return helpDir + line.substr(tab + 1);
  }
  return helpDir + "index.html";
}

void Workbench::ShowHelpTopic(const std::string& keyword) { host_.OpenHelp(HelpTopicPage(keyword)); }

// ---- command runner

bool Workbench::RunCommand(const std::string& directory, const std::string& text) {
  bool result = false;
  lastCommandStarted = false;
  host_.SetBusyCursor(true);
  try {
    std::string line = TrimText(SubstituteBatchArgs(text, batchArgs));
    if (host_.ShiftDown()) line = "Rem " + line;
    const std::string dir = directory.empty() ? commandDir : directory;
    bool entered = true;
    if (dir != commandDir) {
      entered = ChangeCommandDir(dir);
      ShowPrompt();
    }
    if (!batchFlag) AddRecentItem(recentCommands, line);
    if (!entered) {
      // The line's names belong to that directory: run anywhere else, it
      // would act on other files of the same names.
      RefuseOutsideDirectory(line, dir);
    } else if (RefuseOpenQuote(line)) {
      // Nothing runs: the rest of the line would be taken as one name.
    } else if (!RunInternalCommand(line)) {
      EchoCommand(line);
      std::string program;
      const std::string typed = line;
      result = MapToolCommand(line, &program);
      StartProgram(line, program, typed);
    }
    ShowPrompt();
  } catch (...) {
    // A failing command keeps what it wrote to the history so far.
  }
  host_.SetBusyCursor(false);
  return result;
}

void Workbench::RefuseOutsideDirectory(const std::string& line, const std::string& dir) {
  EchoCommand(line);
  AddHistoryLine("  Not run: the folder " + dir + " cannot be entered.");
  if (shownTab != kTabCommand)
    host_.ShowError("Error, the folder " + dir + " cannot be entered (renamed or removed?).\r\nNothing was run.");
  LeaveMissingDirectories();
}

bool Workbench::RefuseOpenQuote(const std::string& line) {
  const size_t quotes = static_cast<size_t>(std::count(line.begin(), line.end(), '"'));
  if (quotes % 2 == 0) return false;
  std::string word, rest = line;
  SplitFirstWord(word, rest);
  word = LowerAscii(word);
  if (word == "rem" || word == "echo" || word == "@rem" || word == "@echo") return false;
  EchoCommand(line);
  const std::string after = TrimText(line.substr(line.rfind('"') + 1));
  ReportCommandError(after.empty() ? "The double quote at the end of the line is not closed."
                                   : "The double quote before " + after + " is not closed.");
  return true;
}

bool Workbench::NamesFitOnLine(const std::vector<std::string>& names) {
  for (const auto& name : names)
    if (!NameFitsOnLine(name)) {
      host_.ShowError("Error, a file name cannot hold a double quote: " + name);
      return false;
    }
  return true;
}

bool Workbench::MapToolCommand(std::string& line, std::string* program) const {
  std::string first, rest = line;
  SplitFirstWord(first, rest);
  // The file name of the first word; batch files from the original platform may use "\".
  const size_t slash = first.find_last_of("/\\");
  std::string word = slash == std::string::npos ? first : first.substr(slash + 1);
  if (word.size() >= 4 && word.compare(word.size() - 4, 4, ".exe") == 0) word.resize(word.size() - 4);
  word = LowerAscii(word);
  for (const auto& t : kToolNames) {
    if (word != t.word) continue;
    line = std::string(t.program) + " " + rest + " /#" + std::to_string(notifyWindow);
    if (batchFlag || commandTabFlag) line += "/#";
    if (program) *program = t.program;
    return true;
  }
  return false;
}

void Workbench::StartProgram(const std::string& line, const std::string& program, const std::string& typed) {
  lastChildPid = -1;
  std::vector<std::string> args;
  if (!SplitCommandLine(line, &args)) {
    host_.ShowError("Error, a file name cannot hold a double quote: " + typed);
    return;
  }
  // The tool set's programs by absolute path from the tool directory,
  // anything else as named (through PATH for a bare name).
  if (!program.empty()) args[0] = toolDir + program;
  SpawnedChild child;
  std::string error;
  if (args.empty() || !SpawnProgram(args, commandDir, program.empty(), &child, &error)) {
    AddHistoryLine("  Command not found.");
    // Off the Command tab the history is not in sight: say so where the
    // user asked for the program (a batch goes on with its next line).
    if (!args.empty() && shownTab != kTabCommand && !batchFlag) host_.ShowError("Error, could not start " + error);
    return;
  }
  lastChildPid = child.pid;
  children_.push_back(child);
  if (!program.empty()) toolChildren_[child.pid] = program;
  lastCommandStarted = true;
  if (child.pidfd >= 0) host_.WatchChild(child.pidfd);
}

// ---- history and recent lists

void Workbench::EchoCommand(const std::string& text) {
  auto& h = History();
  if (h.empty()) h.push_back(text);
  else h.back() += text;
  host_.HistoryChanged();
}

void Workbench::AddHistoryLine(const std::string& line) {
  History().push_back(line);
  host_.HistoryChanged();
}

void Workbench::ShowPrompt() {
  auto& h = History();
  if (!h.empty() && h.back() == Prompt()) return;
  TrimHistory();
  AddHistoryLine(Prompt());
}

bool Workbench::TrimHistory() {
  auto& h = History();
  size_t total = 0;
  for (const auto& line : h) total += line.size() + 2;
  if (total < 2 || total - 2 <= kHistoryMaxChars) return false;
  size_t deleted = 0, count = 0;
  while (count < h.size() && deleted < kHistoryTrimChars) deleted += h[count++].size() + 2;
  h.erase(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(count));
  host_.HistoryChanged();
  return true;
}

void Workbench::AddRecentItem(std::vector<std::string>& list, const std::string& text) {
  const std::string item = TrimText(text);
  if (item.empty()) return;
  const auto old = std::find(list.begin(), list.end(), item);
  if (old != list.end()) list.erase(old);
  list.insert(list.begin(), item);
  if (list.size() > kRecentMax) list.resize(kRecentMax);
}

void Workbench::AddRecentFile(const std::string& name) {
  AddRecentItem(recentFiles, name.find('/') == std::string::npos ? AppendBackslash(commandDir) + name : name);
}

// ---- tool reports and children

int Workbench::ReportDescriptor() const { return listener_->fd(); }

bool Workbench::ServeReports() {
  ServeKeptListeners();
  return listener_->HandleReady([this](const NotifyMessage& m) { return HandleNotify(m); }) > 0;
}

NotifyReply Workbench::HandleNotify(const NotifyMessage& msg) {
  NotifyReply reply;
  switch (msg.kind) {
    case kNotifyCaption:
      reply.payload = kMainCaption;
      break;
    case kNotifyCopyData:
      if (msg.param == 0x1234) NoteReportFrom(msg.sender);
      reply.param = WMCopyData(msg.param, msg.payload);
      break;
    case kNotifyRestore:
      WMStatusRestored();
      break;
    default:  // the hello is answered 0: the tool keeps this window
      break;
  }
  return reply;
}

uint32_t Workbench::WMCopyData(uint32_t dataId, const std::vector<uint8_t>& data) {
  if (dataId != 0x1234) return 0;
  RequestAction(kTagToolReported);
  const auto nul = std::find(data.begin(), data.end(), uint8_t{0});
  const std::string text = ValidUtf8(std::string(data.begin(), nul));
  if (text.empty()) return 1;
  std::vector<std::string> lines = SplitLines(text);
  if (!lines.empty()) lines[0] = "  " + lines[0];
  // A long report is trimmed as it goes, like a long listing, and the
  // history is back within its size when the report is in.
  size_t added = 0;
  for (auto& l : lines) {
    History().push_back(std::move(l));
    if (++added % kLinesPerUpdate == 0) TrimHistory();
  }
  host_.HistoryChanged();
  ShowPrompt();
  while (TrimHistory()) {
  }
  return 1;
}

void Workbench::WMStatusRestored() { host_.RestoreFromMinimised(); }

void Workbench::ChildEnded(int pidfd) {
  ReapWhere([pidfd](const SpawnedChild& c) { return c.pidfd == pidfd; });
}

size_t Workbench::ReapChildren(bool all) {
  ReapWhere([all](const SpawnedChild& c) { return all || c.pidfd < 0; });
  return children_.size();
}

void Workbench::ReapChildPid(int pid) {
  ReapWhere([pid](const SpawnedChild& c) { return c.pid == pid; });
}

void Workbench::NoteReportFrom(uint32_t pid) {
  if (toolChildren_.count(static_cast<int>(pid))) reportedPids_.insert(static_cast<int>(pid));
}

void Workbench::ReapWhere(const std::function<bool(const SpawnedChild&)>& which) {
  std::vector<std::pair<int, int>> ended;  // pid, exit code
  std::erase_if(children_, [&](SpawnedChild& c) {
    const int pid = c.pid;
    int code = 0;
    if (!which(c) || !ReapChild(c, &code)) return false;
    ended.emplace_back(pid, code);
    return true;
  });
  for (const auto& [pid, code] : ended) ToolEnded(pid, code);
}

void Workbench::ToolEnded(int pid, int exitCode) {
  const auto tool = toolChildren_.find(pid);
  if (tool == toolChildren_.end()) return;
  const std::string program = tool->second;
  toolChildren_.erase(tool);
  if (reportedPids_.erase(pid)) {
    // The report holds the status line, which an error box leaves as it
    // was ("Loading..."): how the tool ended is told after it.
    if (exitCode == 0) return;
    AddHistoryLine("  " + program + (exitCode == kExitCancelled ? " was cancelled" : " ended with an error") +
                   " (exit status " + std::to_string(exitCode) + ").");
    ShowPrompt();
    return;
  }
  // A tool that crashed, was killed or failed before it could report says
  // nothing itself: the history tells how it ended.
  std::string how = "exit status " + std::to_string(exitCode);
  if (exitCode > 128) {
    const char* name = strsignal(exitCode - 128);
    how = "ended by signal " + std::to_string(exitCode - 128) + (name ? std::string(", ") + name : "");
  }
  AddHistoryLine("  " + program + " ended without a report (" + how + ").");
  ShowPrompt();
}
